/*
 * Derives the legal pages from the build's site address; each address is computed on first use and
 * kept in a function-local static, so the returned references stay valid for the run.
 */
#include "TolvaCore/Account/TolvaLinks.h"

#include "TolvaCore/AppInfo.h"

namespace TolvaLinks {

const QUrl& site() {
    static const QUrl address(AppInfo(Platform::Bundle::main()).site);
    return address;
}

const QUrl& privacy() {
    static const QUrl address = appending(site(), QStringLiteral("legal/privacy"));
    return address;
}

const QUrl& terms() {
    static const QUrl address = appending(site(), QStringLiteral("legal/terms"));
    return address;
}

QUrl appending(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString joined = url.path();
    // "/app/" with "legal/terms" gives "/app/legal/terms"; an empty base path gives
    // "/legal/terms".
    if (joined.endsWith('/')) joined.chop(1);
    url.setPath(joined + '/' + path);
    return url;
}

}  // namespace TolvaLinks
