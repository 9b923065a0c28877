#include "Tolva/Account/SignInCallback.h"

#include "Platform/Bundle.h"
#include "Platform/WebSignIn.h"
#include "TolvaCore/AppInfo.h"

#include <QUrl>

namespace SignInCallback {

std::optional<int> handOver(const QStringList& arguments) {
    if (arguments.size() != 2) return std::nullopt;
    const AppInfo info(Platform::Bundle::main());
    const QUrl url(arguments[1], QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(info.urlScheme(), Qt::CaseInsensitive) != 0) return std::nullopt;
    const auto path = Platform::CallbackHandOver::socketPath(info.bundleID);
    // Nobody to hand it to: no sign-in waits for it either.
    if (!path || !Platform::CallbackHandOver::send(*path, url)) return 1;
    return 0;
}

}  // namespace SignInCallback
