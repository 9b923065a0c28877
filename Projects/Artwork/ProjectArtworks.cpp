/*
 * Finds, remembers and hands out the pictures shown for projects without making the caller wait
 * for a search. request turns a new combination of project and settings into a Job, one worker
 * coroutine takes the jobs in turn, and store keeps the outcome and emits changed, after which
 * artwork can return it. Custom images and icons linked from another machine skip that queue and
 * have tables of their own. sharedIcon joins the request, the answer and the PNG encoding.
 * configure belongs before the first request, since an avatar job without a cache folder is
 * remembered as failed.
 */
#include "Projects/Artwork/ProjectArtworks.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FolderIcon.h"
#include "Platform/Files/RegularFile.h"
#include "Platform/UserDefaults.h"
#include "Projects/Sidebar/GitHubAvatar.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/TolvaLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPromise>
#include <QUrl>

namespace {

using Lookup = ProjectArtworks::Lookup;

Lookup foundOrFailed(const std::optional<ProjectArtwork>& artwork) {
    if (!artwork) return Lookup{Lookup::Kind::failed, std::nullopt};
    return Lookup{Lookup::Kind::found, artwork};
}

// An icon it rendered, a PNG far below the bound; anything else in its place reads as none.
QImage storedIcon(const QString& path) {
    // 8 << 20 is 8,388,608 bytes.
    constexpr std::size_t largestIcon = 8 << 20;
    const auto bytes = Platform::readRegularFile(path, {largestIcon});
    return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
}

// The owner from the remotes, the avatar from the cache folder or GitHub, drawn away from here.
Platform::Task<std::optional<Lookup>> gitHubAvatar(QString path, std::shared_ptr<WorkspaceHost> host, QString folder,
                                                   std::shared_ptr<GitHubAvatar::Downloader> downloader) {
    // The host is passed as a bare pointer; the shared_ptr parameter lives in the coroutine and
    // keeps it alive across the wait.
    QFuture<QHash<QString, QString>> remotes = GitHubAvatar::remoteURLs(path, host.get());
    co_await Platform::awaitedOrDropped(remotes);
    const auto owner = GitHubAvatar::owner(remotes.result());
    // No owner in the remotes is reported as missing; an avatar that could not be fetched or drawn
    // is reported as failed.
    if (!owner) co_return Lookup{Lookup::Kind::missing, std::nullopt};
    const std::optional<QByteArray> image = co_await downloader->cachedAvatar(*owner, folder);
    if (!image) co_return Lookup{Lookup::Kind::failed, std::nullopt};
    // Turns the callback into a future that can be awaited. QPromise cannot be copied, so the
    // callback holds it through a shared_ptr, which also keeps it alive until the drawing answers.
    auto promise = std::make_shared<QPromise<GitHubAvatar::Result>>();
    promise->start();
    QFuture<GitHubAvatar::Result> drawn = promise->future();
    GitHubAvatar::runInBackground(*image, *owner, [promise](GitHubAvatar::Result result) {
        promise->addResult(std::move(result));
        // Finishing is what completes the wait below, so the result has to be added first.
        promise->finish();
    });
    const GitHubAvatar::Result result = co_await Platform::awaitedOrDropped(drawn);
    if (result.kind != GitHubAvatar::Result::Kind::found) co_return Lookup{Lookup::Kind::failed, std::nullopt};
    co_return foundOrFailed(result.artwork.artwork());
}

}  // namespace

ProjectArtworks::ProjectArtworks(AvatarLookup avatarLookup) : avatarLookup_(std::move(avatarLookup)) {
    if (!avatarLookup_) {
        // The default lookup captures one downloader and uses it for all its avatars; a lookup
        // passed to the constructor is left in place.
        auto downloader = std::make_shared<GitHubAvatar::Downloader>();
        avatarLookup_ = [this, downloader](const QString& path, std::shared_ptr<WorkspaceHost> host,
                                           const QString& folder) {
            return Platform::launch(this, gitHubAvatar(path, std::move(host), folder, downloader));
        };
    }
}

ProjectArtworks::~ProjectArtworks() = default;

ProjectArtworks& ProjectArtworks::shared() {
    // Created on first use and never deleted, so no destructor runs while the program is shutting
    // down.
    static ProjectArtworks* const instance = new ProjectArtworks;
    return *instance;
}

void ProjectArtworks::configure(QString customIconsDirectory, QString avatarCacheDirectory, RemoteHost remoteHost) {
    customIconsDirectory_ = std::move(customIconsDirectory);
    avatarCacheDirectory_ = std::move(avatarCacheDirectory);
    remoteHost_ = std::move(remoteHost);
}

void ProjectArtworks::configureLinkedIcons(LinkedIcons icons, std::optional<QString> directory) {
    linkedIcons_ = std::move(icons);
    // Pictures from the former source go away together with its cache. Replacing the cache object
    // also ends its signal connection.
    linkedImages_.clear();
    linkedIconCache_ = std::make_unique<ProjectIconCache>(std::move(directory));
    connect(linkedIconCache_.get(), &ProjectIconCache::imageAdded, this, [this](const QString& hash) {
        QImage image;
        // Data that is absent or not a PNG is left out, and no change is announced.
        if (!image.loadFromData(linkedIconCache_->images().value(hash), "PNG")) return;
        linkedImages_.insert(hash, image);
        emit changed();
    });
}

void ProjectArtworks::loadLinkedIcon(const Project& project) {
    // linkedIconCache_ is set in the same call as linkedIcons_, so this test covers the use of the
    // cache below.
    if (!project.machine || !linkedIcons_) return;
    const std::optional<LinkedIcon> icon = linkedIcons_(project);
    if (!icon) return;
    // Light and dark are loaded separately by hash. The lambda copies fetch and hash, because the
    // local icon is gone once this method returns.
    for (const QString& hash : {icon->light, icon->dark})
        linkedIconCache_->load(hash, [fetch = icon->fetch, hash] { return fetch(hash); });
}

std::optional<ProjectArtwork> ProjectArtworks::linkedArtwork(const Project& project) const {
    if (!project.machine || !linkedIcons_) return std::nullopt;
    const std::optional<LinkedIcon> icon = linkedIcons_(project);
    if (!icon) return std::nullopt;
    const QImage light = linkedImages_.value(icon->light);
    // Nothing is shown until the light picture has arrived; a dark one still on its way is
    // replaced by the light.
    if (light.isNull()) return std::nullopt;
    const QImage dark = linkedImages_.value(icon->dark);
    return ProjectArtwork{light, dark.isNull() ? light : dark, QString()};
}

void ProjectArtworks::machineConnected(const QUuid& machine) {
    // take also removes the jobs from the parked list, so one connection queues them once. If the
    // host is still not available, runQueue parks them again.
    const QList<Job> parked = waitingForMachine_.take(machine);
    if (parked.isEmpty()) return;
    pending_ << parked;
    startWorker();
}

// Prefixing the machine's id keeps equal paths on two machines apart; a local project uses its
// bare path.
QString ProjectArtworks::cacheKey(const Project& project) {
    if (!project.machine) return project.path;
    return project.machine->toString(QUuid::WithoutBraces).toUpper() + u':' + project.path;
}

void ProjectArtworks::load(const Project& project, bool usesProjectIcons, bool usesAvatars) {
    if (!project.icon) {
        // With no choice made for the project, the settings decide: avatars off gives never, both
        // on gives ifNoProjectIcon, and avatars alone gives always.
        const AvatarNeed avatar = !usesAvatars       ? AvatarNeed::never
                                  : usesProjectIcons ? AvatarNeed::ifNoProjectIcon
                                                     : AvatarNeed::always;
        enqueue(project, usesProjectIcons, avatar);
        return;
    }
    // A choice made for the project overrides both settings.
    switch (*project.icon) {
    case ProjectIconChoice::projectIcon: enqueue(project, true, AvatarNeed::never); break;
    case ProjectIconChoice::gitHubAvatar: enqueue(project, false, AvatarNeed::always); break;
    case ProjectIconChoice::folder: break;
    case ProjectIconChoice::image: loadCustomIcon(project); break;
    }
}

void ProjectArtworks::enqueue(const Project& project, bool projectIcon, AvatarNeed avatar) {
    // A plain folder on this machine gets no lookup, while one on another machine is still queued.
    if (project.kind == Project::Kind::folder && !project.machine) return;
    // Such a job would have nothing to do.
    if (!projectIcon && avatar == AvatarNeed::never) return;
    pending_ << Job{cacheKey(project), project.path, project.machine, projectIcon, avatar};
    startWorker();
}

void ProjectArtworks::request(const Project& project, bool usesProjectIcons, bool usesAvatars) {
    // Asked at each request: the machine may name another icon at any time.
    loadLinkedIcon(project);
    // Holds all that decides what load does, so a changed path, choice or setting makes a new
    // request. The end reads "auto/10" for no choice, project icons on and avatars off.
    const QString request = project.id.toString(QUuid::WithoutBraces) + u'/' + cacheKey(project) + u'/' +
                            (project.icon ? text(*project.icon) : QStringLiteral("auto")) + u'/' +
                            QString::number(usesProjectIcons) + QString::number(usesAvatars);
    // A combination seen before does nothing more, whatever came of it, which makes it cheap to
    // call this on each drawing.
    if (requests_.contains(request)) return;
    requests_.insert(request);
    load(project, usesProjectIcons, usesAvatars);
}

void ProjectArtworks::startWorker() {
    if (working_) return;
    // Set here and not when the coroutine starts, so that a second call before the event loop runs
    // does not launch another worker.
    working_ = true;
    // The worker starts from the event loop, never inside the caller (a view drawing).
    QMetaObject::invokeMethod(this, [this] { Platform::launch(this, runQueue()); }, Qt::QueuedConnection);
}

Platform::Task<> ProjectArtworks::runQueue() {
    // Checked again after each job, as new ones may have been added during a wait.
    while (!pending_.isEmpty()) {
        const Job job = pending_.takeFirst();
        std::shared_ptr<WorkspaceHost> host;
        if (job.machine) {
            host = remoteHost_ ? remoteHost_(*job.machine) : nullptr;
            if (!host) {
                // Parked until machineConnected is called for this machine; the jobs behind it go
                // on meanwhile.
                waitingForMachine_[*job.machine] << job;
                continue;
            }
        }
        // Projects with the same key share one search, so a second job for that key goes straight
        // to the avatar question.
        if (job.projectIcon && !projectIcons_.contains(job.key)) {
            QFuture<std::optional<ProjectArtworkFinder::RenderedArtwork>> search =
                host ? Platform::launch(this, ProjectArtworkFinder::RemoteFiles::find(job.path, host))
                     : ProjectArtworkFinder::find(job.path);
            co_await Platform::awaitedOrDropped(search);
            const auto rendered = search.result();
            const auto artwork = rendered ? rendered->artwork() : std::nullopt;
            // A search that found nothing is stored as well; the key then counts as looked up and
            // is not searched again.
            store(projectIcons_, job.key, artwork ? Lookup{Lookup::Kind::found, artwork} : Lookup{});
        }
        // Has to follow the project icon step, because ifNoProjectIcon depends on what was just
        // stored. If an icon was found there, no avatar is asked for.
        const bool wantsAvatar =
            job.avatar == AvatarNeed::always ||
            (job.avatar == AvatarNeed::ifNoProjectIcon && projectIcons_.value(job.key).kind != Lookup::Kind::found);
        if (!wantsAvatar || avatars_.contains(job.key)) continue;
        if (avatarCacheDirectory_.isEmpty()) {
            // Storing the failure keeps later jobs for this key from trying again.
            store(avatars_, job.key, Lookup{Lookup::Kind::failed, std::nullopt});
            continue;
        }
        QFuture<std::optional<Lookup>> avatar = avatarLookup_(job.path, host, avatarCacheDirectory_);
        co_await Platform::awaitedOrDropped(avatar);
        store(avatars_, job.key, avatar.result().value_or(Lookup{Lookup::Kind::failed, std::nullopt}));
    }
    // Nothing is awaited between the last look at the queue and this line, so a job cannot be
    // added in between and be left without a worker.
    working_ = false;
}

// Both tables are filled through here, so a new outcome is always announced, including one without
// a picture.
void ProjectArtworks::store(QHash<QString, Lookup>& table, const QString& key, Lookup lookup) {
    table.insert(key, std::move(lookup));
    emit changed();
}

std::optional<ProjectArtwork> ProjectArtworks::artwork(const Project& project, bool usesProjectIcons,
                                                       bool usesAvatars) const {
    // No lookup yet, missing and failed look the same to the caller: no artwork.
    const auto found = [](const std::optional<Lookup>& lookup) {
        return lookup && lookup->kind == Lookup::Kind::found ? lookup->artwork : std::nullopt;
    };
    if (!project.icon) {
        // The same preference as in load: the project's own icon first, the avatar only when there
        // is none.
        if (usesProjectIcons)
            if (auto icon = found(projectIconLookup(project))) return icon;
        if (usesAvatars) return found(avatarLookup(project));
        return std::nullopt;
    }
    switch (*project.icon) {
    case ProjectIconChoice::projectIcon: return found(projectIconLookup(project));
    case ProjectIconChoice::gitHubAvatar: return found(avatarLookup(project));
    case ProjectIconChoice::folder: return std::nullopt;
    case ProjectIconChoice::image:
        if (const auto custom = customIcons_.constFind(project.id); custom != customIcons_.cend()) return *custom;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Lookup> ProjectArtworks::projectIconLookup(const Project& project) const {
    // A linked project's own icon is the one its machine shows.
    if (auto linked = linkedArtwork(project)) return Lookup{Lookup::Kind::found, std::move(linked)};
    const auto entry = projectIcons_.constFind(cacheKey(project));
    // nullopt means not looked up yet, as opposed to a stored Lookup of a kind other than found.
    if (entry == projectIcons_.cend()) return std::nullopt;
    return *entry;
}

std::optional<Lookup> ProjectArtworks::avatarLookup(const Project& project) const {
    const auto entry = avatars_.constFind(cacheKey(project));
    if (entry == avatars_.cend()) return std::nullopt;
    return *entry;
}

// Names both files after the project's id in capitals, "ID.png" and "ID-dark.png". Loading and
// saving rely on this same pair.
std::optional<std::pair<QString, QString>> ProjectArtworks::customIconFiles(const QUuid& project) const {
    if (customIconsDirectory_.isEmpty()) return std::nullopt;
    const QString id = project.toString(QUuid::WithoutBraces).toUpper();
    const QDir folder(customIconsDirectory_);
    return std::pair(folder.filePath(id + QStringLiteral(".png")), folder.filePath(id + QStringLiteral("-dark.png")));
}

void ProjectArtworks::loadCustomIcon(const Project& project) {
    if (checkedCustomIcons_.contains(project.id)) return;
    // Marked before the disk is read, so a project without a stored icon costs one look and not
    // one per request. The icon folder must therefore be configured by then.
    checkedCustomIcons_.insert(project.id);
    const auto files = customIconFiles(project.id);
    if (!files) return;
    const QImage light = storedIcon(files->first);
    if (light.isNull()) return;
    // No dark file means that the light picture serves for both, which is how saveCustomIcon
    // stores equal ones.
    const QImage dark = storedIcon(files->second);
    customIcons_.insert(project.id,
                        ProjectArtwork{light, dark.isNull() ? light : dark, QFileInfo(files->first).fileName()});
    emit changed();
}

bool ProjectArtworks::saveCustomIcon(const QString& file, const QUuid& project) {
    const auto files = customIconFiles(project);
    if (!files) return false;
    const auto rendered = ProjectArtworkFinder::renderChosenFile(file);
    if (!rendered) return false;
    const ProjectArtworkFinder::RenderedArtwork chosen{rendered->light, rendered->dark, QFileInfo(file).fileName()};
    // Decoded before anything is written, so a picture that cannot be shown leaves the stored icon
    // untouched.
    const auto artwork = chosen.artwork();
    if (!artwork) return false;
    const auto failed = [](const QString& reason) {
        qCCritical(TolvaLog::projects()).noquote() << QStringLiteral("存项目图标失败：%1").arg(reason);
        return false;
    };
    if (!QDir().mkpath(QFileInfo(files->first).path())) return failed(QStringLiteral("cannot create the icon folder"));
    if (const auto written = Platform::AtomicFile::write(files->first, chosen.light); !written)
        return failed(written.error());
    // Equal pictures are stored once. A dark file left from an earlier icon has to go, or
    // loadCustomIcon would pair it with the new light one.
    if (chosen.dark == chosen.light) {
        QFile::remove(files->second);
    } else if (const auto written = Platform::AtomicFile::write(files->second, chosen.dark); !written) {
        return failed(written.error());
    }
    // Memory changes only after the files are written. The mark keeps a later loadCustomIcon from
    // reading them back.
    checkedCustomIcons_.insert(project);
    customIcons_.insert(project, *artwork);
    emit changed();
    return true;
}

// Answers from memory: an icon on disk counts once it has been loaded or saved here.
bool ProjectArtworks::hasCustomIcon(const QUuid& project) const { return customIcons_.contains(project); }

bool ProjectArtworks::isHomeFolder(const Project& project) {
    return !project.machine && project.path == FolderPath::canonical(QUrl::fromLocalFile(QDir::homePath()));
}

std::optional<QImage> ProjectArtworks::customFolderIcon(const Project& project) {
    // Another machine's folder is not looked at, nor remembered: a folder of the same path
    // here keeps its own icon.
    if (project.machine) return std::nullopt;
    // The stored value is itself optional, so a folder found to have no icon is remembered too and
    // not looked at again.
    if (const auto known = customFolderIcons_.constFind(project.path); known != customFolderIcons_.cend())
        return *known;
    std::optional<QImage> icon;
    // Only the light drawing is used, as a folder icon has no dark counterpart here.
    if (const auto file = Platform::folderCustomIconFile(project.path))
        if (const auto rendered = ProjectArtworkFinder::renderChosenFile(*file))
            if (QImage image = QImage::fromData(rendered->light, "PNG"); !image.isNull()) icon = std::move(image);
    customFolderIcons_.insert(project.path, icon);
    return icon;
}

std::optional<SharedProjectIcon> ProjectArtworks::sharedIcon(const Project& project,
                                                             const Platform::UserDefaults& defaults) {
    return shared().sharedIcon(project, defaults.boolValue(ProjectIconSettings::fromProjectKey, true),
                               defaults.boolValue(ProjectIconSettings::gitHubAvatarsKey, true));
}

std::optional<SharedProjectIcon> ProjectArtworks::sharedIcon(const Project& project, bool usesProjectIcons,
                                                             bool usesAvatars) {
    // Queued lookups finish later, so the first call may return nothing and a call after changed
    // the picture. A custom image is loaded at once and can be returned right away.
    request(project, usesProjectIcons, usesAvatars);
    QImage light;
    QImage dark;
    if (const auto shown = artwork(project, usesProjectIcons, usesAvatars)) {
        light = shown->light;
        dark = shown->dark;
    } else if (const auto folderIcon = customFolderIcon(project)) {
        // Both copies share one cacheKey, so no dark thumbnail is made below.
        light = dark = *folderIcon;
    } else {
        // Forgets the thumbnail of a picture that is no longer shown.
        sharedIcons_.remove(project.id);
        return std::nullopt;
    }
    // The same pictures as last time: nothing is encoded again.
    if (const auto last = sharedIcons_.constFind(project.id); last != sharedIcons_.cend() &&
                                                              last->light.cacheKey() == light.cacheKey() &&
                                                              last->dark.cacheKey() == dark.cacheKey())
        return last->icon;
    // Reached when a cacheKey differs from last time. Copies of a QImage keep the key until one is
    // modified, so the test above needs no look at the pixels.
    const auto lightPNG = ProjectArtworkFinder::thumbnailPNG(light);
    if (!lightPNG) return std::nullopt;
    SharedProjectIcon icon{ProjectIconImage(*lightPNG), std::nullopt};
    // Different keys do not prove different pictures: RenderedArtwork::artwork decodes light and
    // dark separately even when their bytes are equal. The hashes of the encoded thumbnails settle
    // it, and a dark one is added only when they differ.
    if (dark.cacheKey() != light.cacheKey())
        if (const auto darkPNG = ProjectArtworkFinder::thumbnailPNG(dark))
            if (ProjectIconImage darkIcon(*darkPNG); darkIcon.hash != icon.light.hash) icon.dark = std::move(darkIcon);
    // The source images are kept beside the encoded icon, because their keys are what the next
    // call compares.
    sharedIcons_.insert(project.id, Shared{light, dark, icon});
    return icon;
}
