/*
 * Turns a git remote into an https page address and extends such an address to one commit. webURL
 * splits the remote into host and path, as a URL with a scheme or as host:path, and puts both
 * forms through the same cleanup; commitURL appends to its result a segment picked by the host.
 */
#include "TolvaCore/Git/GitRemoteURL.h"

#include <QStringList>

namespace GitRemoteURL {

std::optional<QUrl> webURL(const QString& remote) {
    const QString text = remote.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QString host, path;
    const qsizetype separator = text.indexOf(QStringLiteral("://"));
    if (separator >= 0) {
        const QString scheme = text.left(separator).toLower();
        if (!QStringList{"https", "http", "ssh", "git", "git+ssh"}.contains(scheme)) return std::nullopt;
        const QString rest = text.mid(separator + 3);
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) return std::nullopt;
        host = rest.left(slash);
        path = rest.mid(slash + 1);
        // The user part is cut before the port: in name:word@host:22 the first colon belongs to
        // the user part, and cutting there first would lose the host.
        host = host.mid(host.lastIndexOf(u'@') + 1);
        if (const qsizetype colon = host.indexOf(u':'); colon >= 0) host = host.left(colon);
    } else {
        const qsizetype colon = text.indexOf(u':');
        // A slash before the first colon means a local path such as ./a:b, not a host.
        if (colon < 0 || text.left(colon).contains(u'/')) return std::nullopt;
        host = text.left(colon);
        path = text.mid(colon + 1);
        host = host.mid(host.lastIndexOf(u'@') + 1);
    }
    if (path.endsWith(QStringLiteral(".git"))) path.chop(4);
    while (path.startsWith(u'/')) path.remove(0, 1);
    while (path.endsWith(u'/')) path.chop(1);
    // The slash must survive the trimming, so host:/repo/ shrinks to repo and is refused.
    if (host.isEmpty() || path.isEmpty() || !path.contains(u'/')) return std::nullopt;
    const QUrl url(QStringLiteral("https://") + host + u'/' + path, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QUrl commitURL(const QUrl& repository, const QString& hash) {
    const QString host = repository.host(QUrl::FullyEncoded);
    // Matched anywhere in the host, so gitlab.example.org gets -/commit as well.
    const QString segment = host.contains(QStringLiteral("gitlab"))      ? QStringLiteral("-/commit")
                            : host.contains(QStringLiteral("bitbucket")) ? QStringLiteral("commits")
                                                                         : QStringLiteral("commit");
    QUrl url = repository;
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + segment + u'/' + hash);
    return url;
}

}  // namespace GitRemoteURL
