/*
 * Turns projects into JSON and back, and supplies their URLs, hashes and fixed instances. The
 * enums are stored as words from the two tables below, which serve both directions. Reading is
 * strict about what a project cannot do without and forgiving about its icon and closing time.
 * Icon images get their digest here too, the same one that names them in the icon cache.
 */
#include "TolvaCore/Project.h"

#include "TolvaCore/Json/WordTable.h"

#include <QCryptographicHash>

#include <array>
#include <utility>

namespace {

// These words are in saved data. Reading an icon under a word that is not in the table gives none,
// the automatic choice.
constexpr std::array kIconChoices{
    std::pair{ProjectIconChoice::projectIcon, "projectIcon"},
    std::pair{ProjectIconChoice::gitHubAvatar, "gitHubAvatar"},
    std::pair{ProjectIconChoice::folder, "folder"},
    std::pair{ProjectIconChoice::image, "image"},
};

// Renaming a word here is costlier than for icons: from_json throws on a kind it does not find.
constexpr std::array kKinds{
    std::pair{Project::Kind::git, "git"},
    std::pair{Project::Kind::folder, "folder"},
};

}  // namespace

using WordTable::textIn;
using WordTable::valueIn;

QString text(ProjectIconChoice choice) { return textIn(kIconChoices, choice); }
std::optional<ProjectIconChoice> projectIconChoice(const QString& text) {
    return valueIn<ProjectIconChoice>(kIconChoices, text);
}

QString text(Project::Kind kind) { return textIn(kKinds, kind); }
std::optional<Project::Kind> projectKind(const QString& text) { return valueIn<Project::Kind>(kKinds, text); }

QUrl folderURL(const QString& path) {
    QUrl url = QUrl::fromLocalFile(path);
    // Without the final "/", resolving a relative name against the URL would replace the last
    // folder instead of going into it. "/a/b" becomes "/a/b/", and "/" stays as it is.
    if (!url.path().endsWith(u'/')) url.setPath(url.path() + u'/');
    return url;
}

QUrl Project::url() const { return folderURL(path); }

const QUuid& Project::terminalID() {
    // A constant, not a created id, so that isTerminal still holds for a project saved by an
    // earlier run.
    static const QUuid id = *JsonCoding::parseUuid(QStringLiteral("00000000-0000-4000-8000-7465726D6E6C"));
    return id;
}

const QList<Project>& Project::samples() {
    static const QList<Project> samples = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The ids are new in each run but stay the same within one, as the list is built once.
        return QList<Project>{
            Project{QUuid::createUuid(),
                    QStringLiteral("tolva"),
                    QStringLiteral("/Users/me/code/tolva"),
                    Project::Kind::git,
                    now,
                    {},
                    {},
                    {}},
            Project{QUuid::createUuid(),
                    QStringLiteral("weather-app"),
                    QStringLiteral("/Users/me/code/weather-app"),
                    Project::Kind::git,
                    now,
                    {},
                    {},
                    {}},
        };
    }();
    return samples;
}

size_t qHash(const Project& p, size_t seed) {
    // Covers the fields that operator== compares, so equal projects hash alike. has_value goes in
    // beside each fallback; otherwise no icon would hash like a chosen projectIcon.
    return qHashMulti(seed, p.id, p.name, p.path, int(p.kind), p.addedAt, p.icon.has_value(),
                      int(p.icon.value_or(ProjectIconChoice::projectIcon)), p.machine.value_or(QUuid()),
                      p.machine.has_value(), p.closedAt.value_or(QDateTime()), p.closedAt.has_value());
}

void to_json(nlohmann::json& json, const Project& project) {
    json = nlohmann::json::object();
    json["id"] = project.id;
    json["name"] = project.name;
    json["path"] = project.path;
    json["kind"] = text(project.kind);
    json["addedAt"] = project.addedAt;
    if (project.icon) json["icon"] = text(*project.icon);
    JsonCoding::setOptional(json, "machine", project.machine);
    JsonCoding::setOptional(json, "closedAt", project.closedAt);
}

void from_json(const nlohmann::json& json, Project& project) {
    using namespace JsonCoding;
    expectObject(json, "a project");
    // Fields are filled one after another, so a throw, such as the one for an unknown kind, leaves
    // the project half read.
    project.id = required<QUuid>(json, "id");
    project.name = required<QString>(json, "name");
    project.path = required<QString>(json, "path");
    const auto kind = projectKind(required<QString>(json, "kind"));
    if (!kind) throw Failure("member \"kind\": not \"git\" or \"folder\"");
    project.kind = *kind;
    project.addedAt = required<QDateTime>(json, "addedAt");
    const auto icon = lenient<QString>(json, "icon");
    project.icon = icon ? projectIconChoice(*icon) : std::nullopt;
    // Not read leniently like closedAt: a project that lost its machine would no longer be remote,
    // and its path would pass for a local one.
    project.machine = optional<QUuid>(json, "machine");
    project.closedAt = lenient<QDateTime>(json, "closedAt");
}

// png is declared before hash and so is set first; the digest has to come from png, as bytes has
// been moved from by then.
ProjectIconImage::ProjectIconImage(QByteArray bytes) : png(std::move(bytes)), hash(digest(png)) {}

QString ProjectIconImage::digest(const QByteArray& bytes) {
    // The 32 digest bytes become 64 lower-case digits, the form ProjectIconCache::isValidDigest
    // accepts.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
