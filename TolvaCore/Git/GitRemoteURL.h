#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The web pages of a repository's hosting service.
namespace GitRemoteURL {

// The https address of the repository a remote URL (URL or scp-like form) names; none for
// local paths, other schemes and addresses without an owner and a name.
std::optional<QUrl> webURL(const QString& remote);
// The page of one commit: GitLab's, Bitbucket's or the common form.
QUrl commitURL(const QUrl& repository, const QString& hash);

}  // namespace GitRemoteURL
