#pragma once

#include "Platform/Async/MainTask.h"
#include "Projects/Artwork/ProjectArtworkFinder.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// The avatar of a repository's GitHub owner, as a project's icon: the owner from the remotes,
// the avatar through a cache folder on disk, and the pictures icon views show.
namespace GitHubAvatar {

inline const QString host = QStringLiteral("github.com");

// Its source is "github.com/<owner>".
using ProjectArtworkFinder::RenderedArtwork;

struct Result {
    enum class Kind { found, unavailable };
    Kind kind = Kind::unavailable;
    RenderedArtwork artwork;  // found
};

struct Remote {
    QString owner;
    QString repository;
    bool operator==(const Remote&) const = default;
};

// Remote names and their URLs; empty when git gives nothing. With no host, this machine's git.
QFuture<QHash<QString, QString>> remoteURLs(const QString& folder, WorkspaceGit* host);
// The remote names and URLs in `git config --get-regexp` output.
QHash<QString, QString> remoteTable(const QString& output);
std::optional<Remote> parseRemote(const QString& url);
// origin or upstream (the upstream of a fork of the same name), else the first GitHub remote by name.
std::optional<QString> owner(const QHash<QString, QString>& remotes);
// Seconds since the file last changed; none when it cannot be read.
std::optional<double> fileAge(const QString& path);

// Downloads avatars over one connection manager that keeps nothing: no cache, no cookies.
class Downloader {
public:
    struct Outcome {
        enum class Kind { image, noAvatar, failed };
        Kind kind = Kind::failed;
        QByteArray bytes;  // image
    };
    // `base` is where avatars are asked for: base + "<owner>.png?size=128".
    explicit Downloader(QUrl base = QUrl(QStringLiteral("https://github.com/")));
    ~Downloader();

    // On the calling thread's event loop.
    QFuture<Outcome> download(const QString& owner);
    // The avatar from the cache folder, downloading it when the cache holds nothing fresh.
    Platform::Task<std::optional<QByteArray>> cachedAvatar(QString owner, QString cacheFolder);

    static constexpr qint64 byteLimit = 1'048'576;

private:
    QUrl base_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

// Decodes and renders the avatar away from the calling thread; `completion` runs once, there.
void runInBackground(const QByteArray& bytes, const QString& owner, std::function<void(Result)> completion);

}  // namespace GitHubAvatar
