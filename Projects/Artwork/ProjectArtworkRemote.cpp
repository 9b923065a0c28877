#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/MainTask.h"
#include "Platform/Background.h"
#include "Platform/TemporaryDirectory.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

namespace ProjectArtworkFinder::RemoteFiles {

namespace {

constexpr double listingTimeout = 20;
constexpr qint64 imageLimit = 4'194'304;
constexpr qint64 manifestLimit = 1'048'576;

// A value a host operation answered; none when it answered nothing or went away.
template <class T>
std::optional<T> settled(const QFuture<std::optional<T>>& future) {
    if (future.isCanceled() || future.resultCount() == 0) return std::nullopt;
    return future.result();
}

// The files of one search: copied from the other machine into a folder of this user's
// own, only ever below it, and each at most once.
class Mirror {
public:
    Mirror(std::shared_ptr<WorkspaceHost> host, QString repository)
        : host_(std::move(host)), repository_(std::move(repository)) {
        if (const auto temporary = Platform::userTemporaryDirectory())
            folder_ = QDir(*temporary).filePath(QStringLiteral("tolva-icon-") +
                                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
    ~Mirror() {
        if (created_) QDir(folder_).removeRecursively();
    }
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    const QString& folder() const { return folder_; }
    WorkspaceHost& host() const { return *host_; }
    QString remote(const QString& path) const { return QDir(repository_).filePath(path); }

    Platform::Async<> fetch(QString path, qint64 limit);
    Platform::Async<> fetch(Candidate candidate);

private:
    bool makeFolder() {
        // Made on the first copy, ours alone; an existing folder of that name is not used.
        if (!created_ && !folder_.isEmpty()) created_ = ::mkdir(QFile::encodeName(folder_).constData(), 0700) == 0;
        return created_;
    }

    std::shared_ptr<WorkspaceHost> host_;
    QString repository_;
    QString folder_;
    bool created_ = false;
};

bool staysInside(const QString& path) {
    if (path.startsWith(u'/')) return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(u".") && !parts.contains(u"..");
}

Platform::Async<> Mirror::fetch(QString path, qint64 limit) {
    if (!staysInside(path) || folder_.isEmpty()) co_return;
    const QString local = QDir(folder_).filePath(path);
    if (QFileInfo::exists(local)) co_return;
    QFuture<std::optional<FileRead>> reading = host_->read(remote(path), limit);
    co_await reading;
    const auto read = settled(reading);
    // A file bigger than its limit is never copied in part.
    if (!read || read->data.size() < read->size || !makeFolder()) co_return;
    QDir().mkpath(QFileInfo(local).path());
    QFile file(local);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.write(read->data);
}

Platform::Async<> Mirror::fetch(Candidate candidate) {
    const QString folder = candidate.path.section(u'/', 0, -2);
    const QString extension = QFileInfo(folder).suffix().toLower();
    if (extension == u"icon") {
        Platform::Async<> manifest = fetch(folder + QStringLiteral("/icon.json"), manifestLimit);
        co_await manifest;
        QFuture<std::optional<std::vector<DirectoryEntry>>> listing = host_->list(remote(folder + QStringLiteral("/Assets")));
        co_await listing;
        for (const DirectoryEntry& entry : settled(listing).value_or(std::vector<DirectoryEntry>())) {
            if (entry.isDirectory) continue;
            Platform::Async<> asset = fetch(folder + QStringLiteral("/Assets/") + entry.name, imageLimit);
            co_await asset;
        }
    } else if (extension == u"appiconset") {
        Platform::Async<> manifest = fetch(folder + QStringLiteral("/Contents.json"), manifestLimit);
        co_await manifest;
        if (const auto image = assetCatalogIcon(QDir(folder_).filePath(folder))) {
            Platform::Async<> chosen = fetch(folder + u'/' + QFileInfo(*image).fileName(), imageLimit);
            co_await chosen;
        }
    } else {
        Platform::Async<> image = fetch(candidate.path, imageLimit);
        co_await image;
        if (candidate.darkPath) {
            Platform::Async<> dark = fetch(*candidate.darkPath, imageLimit);
            co_await dark;
        }
    }
}

Platform::Async<std::optional<RenderedArtwork>> search(QString repository, std::shared_ptr<WorkspaceHost> host) {
    QFuture<std::optional<QByteArray>> listing =
        host->runGit(QStringList{"ls-files", "-z", "--"} + listingPathspecs(), repository, listingTimeout);
    co_await listing;
    const auto output = settled(listing);
    if (!output) co_return std::nullopt;
    const QStringList files = listedPaths(*output);
    auto mirror = std::make_shared<Mirror>(host, repository);

    const QStringList pages = indexPages(files);
    for (const QString& page : pages) {
        Platform::Async<> copy = mirror->fetch(page, pageLimit);
        co_await copy;
    }
    if (const auto readme = readmeFile(files)) {
        Platform::Async<> copy = mirror->fetch(*readme, readmeLimit);
        co_await copy;
    }
    QStringList referenced;
    for (const QString& page : pages) {
        const auto text = readText(QDir(mirror->folder()).filePath(page), mirror->folder(), pageLimit);
        if (!text) continue;
        const QString folder = page.section(u'/', 0, -2);
        for (const LinkIcon& icon : htmlLinkIcons(*text)) referenced << publicPathAlternatives(icon.href, folder);
    }
    if (!referenced.isEmpty()) {
        referenced.removeDuplicates();
        referenced.sort();
        QStringList arguments{"ls-files", "-z", "--"};
        for (const QString& path : referenced) arguments << QStringLiteral(":(literal)") + path;
        QFuture<std::optional<QByteArray>> tracked = mirror->host().runGit(arguments, repository, listingTimeout);
        co_await tracked;
        for (const QString& path : listedPaths(settled(tracked).value_or(QByteArray()))) {
            Platform::Async<> copy = mirror->fetch(path, imageLimit);
            co_await copy;
        }
    }

    const QList<Candidate> ranked = rankedCandidates(iconFilePaths(files), htmlIconCandidates(files, mirror->folder()),
                                                     readmeImageCandidates(files, mirror->folder()));
    QSet<QString> visited;
    ArtworkChoice choice;
    for (const Candidate& candidate : ranked.mid(0, ArtworkChoice::maxAttempts)) {
        Platform::Async<> copy = mirror->fetch(candidate);
        co_await copy;
        const QString root = mirror->folder();
        QFuture<std::optional<Attempt>> drawing =
            Platform::inBackground([candidate, root, &visited] { return render(candidate, root, visited); });
        co_await drawing;
        if (choice.offer(settled(drawing))) break;
    }
    co_return choice.result();
}

}  // namespace

QFuture<std::optional<RenderedArtwork>> find(const QString& repository, std::shared_ptr<WorkspaceHost> host) {
    return search(repository, std::move(host)).future();
}

}  // namespace ProjectArtworkFinder::RemoteFiles
