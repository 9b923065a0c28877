/*
 * Finds the GitHub owner behind a folder's git remotes and gets that owner's picture through a
 * folder of cached files. The output of git config becomes a table of remote names and URLs, and
 * one owner is picked from it. A Downloader then takes the picture from disk or from the network,
 * and a background step renders the bytes for the views. For an owner the cache holds a picture or
 * an empty marker that records a 404, and the file's modification time decides when the network is
 * asked again. Failures come back as empty values or a failed kind, not as exceptions.
 */
#include "Projects/Sidebar/GitHubAvatar.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Files/RegularFile.h"
#include "Projects/LocalGit.h"
#include "TolvaCore/TolvaLog.h"
#include "TolvaUI/Pictures/PictureData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace GitHubAvatar {

namespace {

constexpr double freshImage = 604'800;  // 7 days
constexpr double freshMarker = 86'400;  // 1 day
// The pattern lets through "remote.origin.url" but not "remote.origin.fetch" or
// "remote.origin.pushurl", since a dot must stand right before "url".
const QStringList remoteArguments{QStringLiteral("config"), QStringLiteral("--get-regexp"),
                                  QStringLiteral("^remote\\..*\\.url$")};

// An avatar kept is one downloaded within the limit; anything else in its place is not ours.
std::optional<QByteArray> readFile(const QString& path) {
    auto bytes = Platform::readRegularFile(path, {std::size_t(Downloader::byteLimit)});
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace

// Each line is a key, a space and a URL; lines of another shape are skipped. A remote listed with
// several URLs keeps the last one, because insert replaces the earlier value.
QHash<QString, QString> remoteTable(const QString& output) {
    QHash<QString, QString> remotes;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        while (start < line.size() && line[start] == u' ') ++start;
        const qsizetype space = line.indexOf(u' ', start);
        if (space < 0) continue;
        const QString key = line.mid(start, space - start);
        const QString value = line.mid(space + 1);
        if (key.isEmpty() || value.isEmpty()) continue;
        if (!key.startsWith(QStringLiteral("remote.")) || !key.endsWith(QStringLiteral(".url"))) continue;
        // Cuts the 7 characters of "remote." and the 4 of ".url": "remote.origin.url" has 17, so
        // mid(7, 6) gives "origin". "remote.url" passes both tests by sharing its dot, and at 10
        // characters it gets the empty name.
        remotes.insert(key.size() > 11 ? key.mid(7, key.size() - 11) : QString(), value);
    }
    return remotes;
}

QFuture<QHash<QString, QString>> remoteURLs(const QString& folder, WorkspaceGit* host) {
    if (host) {
        return Platform::mapped(host->runGit(remoteArguments, folder, 15), [](const std::optional<QByteArray>& output) {
            return output ? remoteTable(QString::fromUtf8(*output)) : QHash<QString, QString>();
        });
    }
    return Platform::mapped(LocalGit::git(remoteArguments, folder, 5), [](const LocalGit::Outcome& output) {
        return output ? remoteTable(*output) : QHash<QString, QString>();
    });
}

std::optional<Remote> parseRemote(const QString& url) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:https|http|ssh|git)://(?:[^@/]+@)?(?:www\\.)?github\\.com(?::[0-9]+)?/"
                       "|(?:[^@/:]+@)?github\\.com:)"
                       "([A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)/([A-Za-z0-9._-]+?)(?:\\.git)?/?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(url.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    return Remote{match.captured(1), match.captured(2)};
}

std::optional<QString> owner(const QHash<QString, QString>& remotes) {
    const auto parsed = [&](const QString& name) -> std::optional<Remote> {
        const auto found = remotes.constFind(name);
        return found == remotes.cend() ? std::nullopt : parseRemote(*found);
    };
    const auto origin = parsed(QStringLiteral("origin"));
    const auto upstream = parsed(QStringLiteral("upstream"));
    // Equal repository names mark origin as a fork: with origin "me/tool" and upstream "team/Tool"
    // the owner is "team", with upstream "team/other" it is "me".
    if (origin && upstream)
        return origin->repository.toLower() == upstream->repository.toLower() ? upstream->owner : origin->owner;
    if (origin) return origin->owner;
    if (upstream) return upstream->owner;
    // A QHash has no stable order, so the names are sorted to give the same owner on each run.
    QStringList names = remotes.keys();
    std::sort(names.begin(), names.end());
    for (const QString& name : names)
        if (const auto remote = parseRemote(remotes.value(name))) return remote->owner;
    return std::nullopt;
}

std::optional<double> fileAge(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) return std::nullopt;
    // Milliseconds become seconds, the unit of the freshness limits: 90,000 ms gives 90.
    return double(modified.msecsTo(QDateTime::currentDateTime())) / 1000.0;
}

Downloader::Downloader(QUrl base) : base_(std::move(base)), network_(std::make_unique<QNetworkAccessManager>()) {}

Downloader::~Downloader() = default;

// Sorts the reply into three outcomes. Only a 404 counts as noAvatar, which cachedAvatar records
// on disk; a network error, another status, too many bytes or data that is no picture are failed
// and leave the cache as it is.
QFuture<Downloader::Outcome> Downloader::download(const QString& owner) {
    // Encoding keeps a slash or question mark in the owner from changing the path. A base path
    // must end in a slash, or resolving replaces its last segment.
    const QUrl address = base_.resolved(QUrl(QUrl::toPercentEncoding(owner) + QStringLiteral(".png?size=128")));
    if (!address.isValid()) return Platform::finished(Outcome{});
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(15'000);
    QNetworkReply* reply = network_->get(request);
    auto [future, fulfil] = Platform::promised<Outcome>();
    // More than the limit is a failure: stop reading as soon as it is passed.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > byteLimit) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, fulfil = std::move(fulfil)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports an error for HTTP statuses such as 404 too, so only a reply without any
        // status is logged and ended here.
        if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
            qCInfo(TolvaLog::projects()).noquote()
                << QStringLiteral("下载 GitHub 头像失败：%1").arg(reply->errorString());
            fulfil(Outcome{});
            return;
        }
        if (status.toInt() == 404) {
            fulfil(Outcome{Outcome::Kind::noAvatar, {}});
            return;
        }
        const QByteArray bytes = reply->readAll();
        // Decoding before accepting keeps a body that is no picture, such as an HTML page, out of
        // the cache.
        if (status.toInt() != 200 || reply->error() != QNetworkReply::NoError || bytes.size() > byteLimit ||
            PictureData::decode(bytes).isNull()) {
            fulfil(Outcome{});
            return;
        }
        fulfil(Outcome{Outcome::Kind::image, bytes});
    });
    return future;
}

// Tries a fresh picture, then a fresh marker, then the network: a picture 3 days old is served
// from disk, one 8 days old is asked for again. The parameters are values because the coroutine
// suspends, and a caller's temporaries may be gone when it resumes.
Platform::Task<std::optional<QByteArray>> Downloader::cachedAvatar(QString owner, QString cacheFolder) {
    // GitHub ignores case in owner names, so "Owner" and "owner" share one cache entry.
    const QString key = owner.toLower();
    const QString image = QDir(cacheFolder).filePath(key + QStringLiteral(".image"));
    const QString marker = QDir(cacheFolder).filePath(key + QStringLiteral(".missing"));
    if (const auto age = fileAge(image); age && *age < freshImage) {
        if (auto bytes = readFile(image)) co_return bytes;
    }
    if (const auto age = fileAge(marker); age && *age < freshMarker) co_return std::nullopt;
    QFuture<Outcome> downloading = download(owner);
    const Outcome outcome = co_await Platform::awaitedOrDropped(downloading);
    switch (outcome.kind) {
    case Outcome::Kind::image: {
        QDir().mkpath(cacheFolder);
        // QSaveFile replaces the old picture only on commit, so an interrupted write leaves it
        // whole. The bytes are returned even when the cache cannot be written.
        QSaveFile file(image);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(outcome.bytes);
            file.commit();
        }
        // The marker goes once a picture is there, and the picture goes when a marker is written,
        // so the two do not contradict each other.
        QFile::remove(marker);
        co_return outcome.bytes;
    }
    case Outcome::Kind::noAvatar: {
        QDir().mkpath(cacheFolder);
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Truncating an empty file leaves its date; the marker's age starts again now.
            file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            file.close();
        }
        QFile::remove(image);
        co_return std::nullopt;
    }
    // An outdated picture is still served when the download fails; without one the result is
    // empty.
    case Outcome::Kind::failed: co_return readFile(image);
    }
    co_return std::nullopt;
}

void runInBackground(const QByteArray& bytes, const QString& owner, std::function<void(Result)> completion) {
    Platform::inBackground([bytes, owner, completion = std::move(completion)] {
        const auto rendered = ProjectArtworkFinder::renderImage(PictureData::decode(bytes));
        if (!rendered) {
            completion(Result{});
            return;
        }
        completion(Result{Result::Kind::found, RenderedArtwork{rendered->light, rendered->dark, host + u'/' + owner}});
    });
}

}  // namespace GitHubAvatar
