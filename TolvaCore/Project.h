#pragma once

#include "TolvaCore/Json/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The icon the user chose for a project; none means the automatic choice.
enum class ProjectIconChoice { projectIcon, gitHubAvatar, folder, image };

QString text(ProjectIconChoice choice);
std::optional<ProjectIconChoice> projectIconChoice(const QString& text);

// One project: a folder on this machine, or on a remote machine when `machine` is set.
struct Project {
    enum class Kind { git, folder };

    QUuid id;
    QString name;
    QString path;
    Kind kind = Kind::folder;
    QDateTime addedAt;
    std::optional<ProjectIconChoice> icon;
    std::optional<QUuid> machine;
    std::optional<QDateTime> closedAt;

    bool operator==(const Project&) const = default;

    bool isRemote() const { return machine.has_value(); }
    bool isTerminal() const { return id == terminalID(); }
    // A folder URL of `path` (on the remote machine for a remote project).
    QUrl url() const;

    // The built-in Terminals project, which holds the terminals of no project.
    static const QUuid& terminalID();
    // Two sample projects for previews and the sample-data mode, made once.
    static const QList<Project>& samples();
};

QString text(Project::Kind kind);
std::optional<Project::Kind> projectKind(const QString& text);

// A file URL naming a folder (ending in "/").
QUrl folderURL(const QString& path);

size_t qHash(const Project& project, size_t seed = 0);

void to_json(nlohmann::json& json, const Project& project);
void from_json(const nlohmann::json& json, Project& project);

// A PNG icon named by the SHA-256 digest of its bytes (64 lower-case hexadecimal digits).
struct ProjectIconImage {
    QByteArray png;
    QString hash;

    explicit ProjectIconImage(QByteArray png);
    // The digest text of any bytes, as `hash` holds it.
    static QString digest(const QByteArray& bytes);

    bool operator==(const ProjectIconImage& other) const { return hash == other.hash; }
};
