/*
 * Searches a repository that is reached through a WorkspaceHost instead of the local disk. search
 * lists the tracked files with the host's git, copies pages, the readme and the icons the pages
 * link to into a Mirror, then ranks the candidates and draws them until one is good enough. The
 * mirror repeats the repository's relative paths, so the helpers that read a local folder work on
 * the copy as they stand. The order matters: pages have to be copied before their links can be
 * read, and both come before the ranking.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/Async/MainTask.h"
#include "Platform/Async/Background.h"
#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TemporaryDirectory.h"
#include "Platform/Files/TreeRemoval.h"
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
    // result() needs a result to be there, so a cancelled or empty future is answered first.
    if (future.isCanceled() || future.resultCount() == 0) return std::nullopt;
    return future.result();
}

// The files of one search: copied from the other machine into a folder of this user's
// own, only ever below it, and each at most once.
class Mirror {
public:
    Mirror(std::shared_ptr<WorkspaceHost> host, QString repository)
        : host_(std::move(host)), repository_(std::move(repository)) {
        // Without a temporary directory folder_ stays empty, and fetching a path returns before it
        // asks the host.
        if (const auto temporary = Platform::userTemporaryDirectory())
            folder_ = QDir(*temporary)
                          .filePath(QStringLiteral("tolva-icon-") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }
    ~Mirror() {
        // created_ is true only when this object made the folder, so a folder that was there
        // before is not removed.
        if (created_) Platform::removeTree(Platform::encodedFileName(folder_));
    }
    // A copy would delete the folder in its destructor while the first mirror still uses it.
    Mirror(const Mirror&) = delete;
    Mirror& operator=(const Mirror&) = delete;

    const QString& folder() const { return folder_; }
    WorkspaceHost& host() const { return *host_; }
    QString remote(const QString& path) const { return QDir(repository_).filePath(path); }

    Platform::Task<> fetch(QString path, qint64 limit);
    Platform::Task<> fetch(Candidate candidate);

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

// Judges the text of the path alone: "/a" and "a/../b" are refused, "a//b" passes because empty
// parts are dropped, and an empty path fails for having no parts.
bool staysInside(const QString& path) {
    if (path.startsWith(u'/')) return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(u".") && !parts.contains(u"..");
}

Platform::Task<> Mirror::fetch(QString path, qint64 limit) {
    if (!staysInside(path) || folder_.isEmpty()) co_return;
    const QString local = QDir(folder_).filePath(path);
    // Pages, links and candidates may name the same file; a copy already here spares the host
    // another read.
    if (QFileInfo::exists(local)) co_return;
    QFuture<std::optional<FileRead>> reading = host_->read(remote(path), limit);
    co_await Platform::awaitedOrDropped(reading);
    const auto read = settled(reading);
    // A file bigger than its limit is never copied in part.
    if (!read || read->data.size() < read->size || !makeFolder()) co_return;
    QDir().mkpath(QFileInfo(local).path());
    QFile file(local);
    // NewOnly makes the open fail on an existing file, so an earlier copy is not overwritten.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) file.write(read->data);
}

// Copies what drawing the candidate needs, chosen by the extension of its folder:
// "App.icon/icon.json" gives "App.icon" and takes the bundle branch, while "logo.png" has an empty
// folder and is copied by itself.
Platform::Task<> Mirror::fetch(Candidate candidate) {
    const QString folder = candidate.path.section(u'/', 0, -2);
    const QString extension = QFileInfo(folder).suffix().toLower();
    if (extension == u"icon") {
        co_await fetch(folder + QStringLiteral("/icon.json"), manifestLimit);
        QFuture<std::optional<std::vector<DirectoryEntry>>> listing =
            host_->list(remote(folder + QStringLiteral("/Assets")));
        co_await Platform::awaitedOrDropped(listing);
        // A failed listing counts as an empty one, and the bundle is then drawn from what was
        // copied.
        for (const DirectoryEntry& entry : settled(listing).value_or(std::vector<DirectoryEntry>())) {
            if (entry.isDirectory) continue;
            co_await fetch(folder + QStringLiteral("/Assets/") + entry.name, imageLimit);
        }
    } else if (extension == u"appiconset") {
        co_await fetch(folder + QStringLiteral("/Contents.json"), manifestLimit);
        // The catalog is examined in the local copy, so its manifest must be fetched first. Only
        // the file name of the answer is used, which keeps the image in the set's own folder.
        if (const auto image = assetCatalogIcon(QDir(folder_).filePath(folder))) {
            co_await fetch(folder + u'/' + QFileInfo(*image).fileName(), imageLimit);
        }
    } else {
        co_await fetch(candidate.path, imageLimit);
        if (candidate.darkPath) {
            co_await fetch(*candidate.darkPath, imageLimit);
        }
    }
}

Platform::Task<std::optional<RenderedArtwork>> search(QString repository, std::shared_ptr<WorkspaceHost> host) {
    QFuture<std::optional<QByteArray>> listing =
        host->runGit(QStringList{"ls-files", "-z", "--"} + listingPathspecs(), repository, listingTimeout);
    co_await Platform::awaitedOrDropped(listing);
    const auto output = settled(listing);
    if (!output) co_return std::nullopt;
    const QStringList files = listedPaths(*output);
    // The drawings are returned as bytes in memory, so the folder may go away with the mirror when
    // the search ends.
    auto mirror = std::make_shared<Mirror>(host, repository);

    const QStringList pages = indexPages(files);
    for (const QString& page : pages) {
        co_await mirror->fetch(page, pageLimit);
    }
    if (const auto readme = readmeFile(files)) {
        co_await mirror->fetch(*readme, readmeLimit);
    }
    QStringList referenced;
    for (const QString& page : pages) {
        const auto text = readText(QDir(mirror->folder()).filePath(page), mirror->folder(), pageLimit);
        if (!text) continue;
        const QString folder = page.section(u'/', 0, -2);
        for (const LinkIcon& icon : htmlLinkIcons(*text)) referenced << publicPathAlternatives(icon.href, folder);
    }
    // Without a path after "--", git ls-files would list every tracked file, so an empty list must
    // not reach it.
    if (!referenced.isEmpty()) {
        referenced.removeDuplicates();
        referenced.sort();
        QStringList arguments{"ls-files", "-z", "--"};
        // The literal prefix makes characters such as * and [ in a linked name stand for
        // themselves instead of forming a pattern.
        for (const QString& path : referenced) arguments << QStringLiteral(":(literal)") + path;
        QFuture<std::optional<QByteArray>> tracked = mirror->host().runGit(arguments, repository, listingTimeout);
        co_await Platform::awaitedOrDropped(tracked);
        // The alternatives are guesses at where a link points; git answers with the tracked ones,
        // and only those are fetched.
        for (const QString& path : listedPaths(settled(tracked).value_or(QByteArray()))) {
            co_await mirror->fetch(path, imageLimit);
        }
    }

    const QList<Candidate> ranked = rankedCandidates(iconFilePaths(files), htmlIconCandidates(files, mirror->folder()),
                                                     readmeImageCandidates(files, mirror->folder()));
    QSet<QString> visited;
    ArtworkChoice choice;
    // Each candidate is copied just before its drawing, so those after a good one cost no
    // transfer.
    for (const Candidate& candidate : ranked.mid(0, ArtworkChoice::maxAttempts)) {
        co_await mirror->fetch(candidate);
        const QString root = mirror->folder();
        QFuture<std::optional<Attempt>> drawing =
            Platform::inBackground([candidate, root, &visited] { return render(candidate, root, visited); });
        co_await Platform::awaitedOrDropped(drawing);
        // A drawing without a result is offered as an empty attempt, which leaves the choice as it
        // was.
        if (choice.offer(settled(drawing))) break;
    }
    co_return choice.result();
}

}  // namespace

Platform::Task<std::optional<RenderedArtwork>> find(QString repository, std::shared_ptr<WorkspaceHost> host) {
    return search(std::move(repository), std::move(host));
}

}  // namespace ProjectArtworkFinder::RemoteFiles
