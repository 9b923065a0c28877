#include "Tolva/Account/SignInCallback.h"

#include "Platform/Bundle.h"
#include "Platform/Desktop/WebSignIn.h"
#include "TolvaCore/AppInfo.h"

#include <QUrl>

namespace SignInCallback {

bool handOver(const QStringList& arguments) {
    if (arguments.size() != 2) return false;
    const AppInfo info(Platform::Bundle::main());
    const QUrl url(arguments[1], QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(info.urlScheme(), Qt::CaseInsensitive) != 0) return false;
    // Nobody to hand it to: no sign-in waits for it either, and the address is done with.
    if (const auto path = Platform::CallbackHandOver::socketPath(info.bundleID))
        Platform::CallbackHandOver::send(*path, url);
    return true;
}

}  // namespace SignInCallback
