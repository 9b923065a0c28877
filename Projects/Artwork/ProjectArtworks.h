#pragma once

#include "Platform/Async/MainTask.h"
#include "Projects/Artwork/ProjectArtworkFinder.h"
#include "TolvaCore/Project.h"
#include "TolvaCore/ProjectIconCache.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

using ProjectArtworkFinder::ProjectArtwork;

namespace Platform {
class UserDefaults;
}

// A project's icon as handed to paired phones: small PNGs with their hashes; no dark part
// when the dark picture is the light one.
struct SharedProjectIcon {
    ProjectIconImage light;
    std::optional<ProjectIconImage> dark;
    bool operator==(const SharedProjectIcon&) const = default;
};

// The one cache behind every project icon: views ask it what to show and to load what a
// project's icon choice needs; a single worker runs the searches and avatar lookups one at a
// time, and every result stays for the run. Main thread only; `changed` tells views to redraw.
class ProjectArtworks final : public QObject {
    Q_OBJECT
public:
    enum class AvatarNeed { never, ifNoProjectIcon, always };
    struct Lookup {
        enum class Kind { found, missing, failed };
        Kind kind = Kind::missing;
        std::optional<ProjectArtwork> artwork;  // found
    };
    struct Job {
        QString key;
        QString path;
        std::optional<QUuid> machine;
        bool projectIcon = false;
        AvatarNeed avatar = AvatarNeed::never;
    };
    // The host of a remote machine while it can be reached, else none.
    using RemoteHost = std::function<std::shared_ptr<WorkspaceHost>(const QUuid& machine)>;
    // The avatar of a repository's GitHub owner through the avatar folder.
    using AvatarLookup = std::function<QFuture<std::optional<Lookup>>(
        const QString& path, std::shared_ptr<WorkspaceHost> host, const QString& cacheFolder)>;

    // The icons a project of a linked machine shows there, by digest, and how to ask that
    // machine for one; none for other projects.
    struct LinkedIcon {
        QString light;
        QString dark;  // the light one where it has no dark one
        std::function<QFuture<std::optional<QByteArray>>(const QString& hash)> fetch;
    };
    using LinkedIcons = std::function<std::optional<LinkedIcon>(const Project&)>;

    // `avatarLookup` stands in for GitHub in tests; by default the owner's avatar from GitHub.
    explicit ProjectArtworks(AvatarLookup avatarLookup = {});
    ~ProjectArtworks() override;
    static ProjectArtworks& shared();

    // Replaces the folders and the provider; creates no folder and leaves the queue alone.
    void configure(QString customIconsDirectory, QString avatarCacheDirectory, RemoteHost remoteHost);
    // Linked projects' icons, kept by digest in `directory` (none: in memory only).
    void configureLinkedIcons(LinkedIcons icons, std::optional<QString> directory);
    // The jobs parked for the machine go back to the end of the queue.
    void machineConnected(const QUuid& machine);

    // Settings are "projectIcons.fromProject" and "projectIcons.gitHubAvatars" as the caller read them.
    void load(const Project& project, bool usesProjectIcons, bool usesAvatars);
    void enqueue(const Project& project, bool projectIcon, AvatarNeed avatar);
    // `load` once for each request of the run: a change of folder, choice or setting asks again.
    void request(const Project& project, bool usesProjectIcons, bool usesAvatars);
    std::optional<ProjectArtwork> artwork(const Project& project, bool usesProjectIcons, bool usesAvatars) const;
    std::optional<Lookup> projectIconLookup(const Project& project) const;
    std::optional<Lookup> avatarLookup(const Project& project) const;
    static QString cacheKey(const Project& project);

    // The icon the user chose, read from its files once per project and run.
    void loadCustomIcon(const Project& project);
    bool hasCustomIcon(const QUuid& project) const;
    // Draws the chosen file and writes it as the project's icon files; whether all of it worked.
    // The project's choice is the caller's to set.
    bool saveCustomIcon(const QString& file, const QUuid& project);
    // "<id>.png" and "<id>-dark.png" in the custom icon folder; none while it is unset.
    std::optional<std::pair<QString, QString>> customIconFiles(const QUuid& project) const;
    // A project of this machine whose folder is the user's home folder.
    static bool isHomeFolder(const Project& project);
    // The picture the file manager shows as the project folder's own icon, read once per
    // folder and run; folders of other machines have none.
    std::optional<QImage> customFolderIcon(const Project& project);

    // The phone's icon for what the project shows here (its artwork, else its folder's own
    // icon), with the settings read from `defaults` (true unless stored as false).
    static std::optional<SharedProjectIcon> sharedIcon(const Project& project, const Platform::UserDefaults& defaults);
    // Made again only when the pictures behind it changed; asks once per request for what
    // the project's choice needs.
    std::optional<SharedProjectIcon> sharedIcon(const Project& project, bool usesProjectIcons, bool usesAvatars);

signals:
    void changed();

private:
    void startWorker();
    Platform::Task<> runQueue();
    void store(QHash<QString, Lookup>& table, const QString& key, Lookup lookup);
    void loadLinkedIcon(const Project& project);
    std::optional<ProjectArtwork> linkedArtwork(const Project& project) const;

    QString customIconsDirectory_;
    QString avatarCacheDirectory_;
    RemoteHost remoteHost_;
    AvatarLookup avatarLookup_;
    QHash<QString, Lookup> projectIcons_;
    QHash<QString, Lookup> avatars_;
    QHash<QUuid, ProjectArtwork> customIcons_;
    QSet<QUuid> checkedCustomIcons_;
    QSet<QString> requests_;
    QHash<QString, std::optional<QImage>> customFolderIcons_;
    struct Shared {
        QImage light;
        QImage dark;
        SharedProjectIcon icon;
    };
    QHash<QUuid, Shared> sharedIcons_;
    QList<Job> pending_;
    QHash<QUuid, QList<Job>> waitingForMachine_;
    bool working_ = false;
    LinkedIcons linkedIcons_;
    std::unique_ptr<ProjectIconCache> linkedIconCache_;
    QHash<QString, QImage> linkedImages_;
};
