#pragma once

#include <QString>
#include <QUrl>

// Every file and folder the application keeps in its own folder under the user's
// application-support folder. Nothing here touches the disk.
struct AppPaths {
    QUrl supportDirectory;

    // The application-support folder with the bundle identifier as one folder.
    explicit AppPaths(const QString& bundleID);
    explicit AppPaths(QUrl supportDirectory) : supportDirectory(std::move(supportDirectory)) {}

    bool operator==(const AppPaths&) const = default;

    // The support folder with one component appended, as a folder (trailing "/") or a file.
    QUrl location(const QString& component, bool directory) const;

    QUrl projectsFile() const { return location(QStringLiteral("projects.json"), false); }
    QUrl machinesFile() const { return location(QStringLiteral("machines.json"), false); }
    QUrl reviewNotesFile() const { return location(QStringLiteral("review-notes.json"), false); }
    QUrl themesDirectory() const { return location(QStringLiteral("themes"), true); }
    QUrl projectIconsDirectory() const { return location(QStringLiteral("project-icons"), true); }
    // Icons of linked Macs' projects, by digest.
    QUrl linkedProjectIconsDirectory() const { return location(QStringLiteral("linked-project-icons"), true); }
    QUrl gitHubAvatarsDirectory() const { return location(QStringLiteral("github-avatars"), true); }
    QUrl remoteDirectory() const { return location(QStringLiteral("remote"), true); }
    // A file location: the symbolic link to the running bundle.
    QUrl appLink() const { return location(QStringLiteral("app"), false); }
    QUrl daemonDirectory() const { return location(QStringLiteral("tolvad"), true); }
};
