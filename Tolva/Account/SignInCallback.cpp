/*
 * Accepts a command line with exactly one argument after the program name, a strictly valid URL
 * whose scheme matches in any letter case.
 */
#include "Tolva/Account/SignInCallback.h"

#include "Platform/Bundle.h"
#include "TolvaCore/AppInfo.h"

#include <QUrl>

namespace SignInCallback {

bool isCallback(const QStringList& arguments) {
    if (arguments.size() != 2) return false;
    const QUrl url(arguments[1], QUrl::StrictMode);
    return url.isValid() &&
           url.scheme().compare(AppInfo(Platform::Bundle::main()).urlScheme(), Qt::CaseInsensitive) == 0;
}

}  // namespace SignInCallback
