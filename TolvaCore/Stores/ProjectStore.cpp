/*
 * Translates between the JSON of the projects file and a ProjectLibrary. Decoding switches on the
 * version that was read beforehand and brings every older layout straight to the current in-memory
 * form; encoding writes the current version. The helpers throw on malformed data, so each is
 * called through JsonStoreFile::decoding, which makes the exception a DecodingError.
 */
#include "TolvaCore/Stores/ProjectStore.h"

#include <QSet>

namespace {

using namespace JsonCoding;

// Version 1 knew only these four members and only git repositories.
Project projectV1(const nlohmann::json& json) {
    expectObject(json, "a project");
    return Project{required<QUuid>(json, "id"),
                   required<QString>(json, "name"),
                   required<QString>(json, "path"),
                   Project::Kind::git,
                   required<QDateTime>(json, "addedAt"),
                   {},
                   {},
                   {}};
}

// Versions 3 and 4; a missing or null "tasks" is no tasks.
ProjectLibrary snapshot(const nlohmann::json& json) {
    return ProjectLibrary{required<QList<Project>>(json, "projects"), required<QList<Session>>(json, "sessions"),
                          optional<QList<ProjectTask>>(json, "tasks").value_or(QList<ProjectTask>{})};
}

// Version 2 kept every folder ever opened and marked favourites. The favourites
// stay, with the git projects some session used; the sessions of dropped projects
// move to the Terminals project.
ProjectLibrary migrateFavorites(const nlohmann::json& json) {
    // Decoding the whole library first also proves that "projects" is an array of valid projects
    // before the raw JSON is walked below.
    const ProjectLibrary library = snapshot(json);
    QSet<QUuid> favorites;
    // The favourite flag is read from the raw JSON and matched to the decoded projects by id.
    for (const nlohmann::json& project : required<nlohmann::json>(json, "projects")) {
        expectObject(project, "a project");
        if (required<bool>(project, "isFavorite")) favorites.insert(required<QUuid>(project, "id"));
    }
    QSet<QUuid> used;
    for (const Session& session : library.sessions) used.insert(session.projectID);

    ProjectLibrary migrated;
    QSet<QUuid> kept;
    for (const Project& project : library.projects) {
        // A favourite stays whatever its kind, but use by a session saves a git project and not a
        // plain folder: a folder with three sessions and no favourite mark is dropped.
        if (favorites.contains(project.id) || (project.kind == Project::Kind::git && used.contains(project.id))) {
            migrated.projects.append(project);
            kept.insert(project.id);
        }
    }
    for (Session session : library.sessions) {
        // Without this the session would point at a project that is no longer in the library. One
        // already under the Terminals id keeps it.
        if (!kept.contains(session.projectID)) session.projectID = Project::terminalID();
        migrated.sessions.append(session);
    }
    return migrated;
}

}  // namespace

StoreResult<ProjectLibrary> ProjectsFileFormat::decode(const JsonStoreFile::Document& document) {
    switch (document.version) {
    case 1:
        return JsonStoreFile::decoding([&] {
            // Held in a local because the loop below iterates over a reference into it. get_ref
            // throws when the value is not an array, which ends as a DecodingError too.
            const nlohmann::json projects = required<nlohmann::json>(document.json, "projects");
            ProjectLibrary library;
            for (const nlohmann::json& project : projects.get_ref<const nlohmann::json::array_t&>())
                library.projects.append(projectV1(project));
            return library;
        });
    case 2: return JsonStoreFile::decoding([&] { return migrateFavorites(document.json); });
    case 3:
    case 4: return JsonStoreFile::decoding([&] { return snapshot(document.json); });
    // Any other number, such as 5, is returned in the error without looking at the rest of the
    // document.
    default: return std::unexpected(ProjectStoreError{document.version});
    }
}

nlohmann::json ProjectsFileFormat::encode(const ProjectLibrary& library) {
    nlohmann::json json{{"version", currentVersion}, {"projects", library.projects}, {"sessions", library.sessions}};
    // An empty task list leaves the member out; snapshot() reads its absence as no tasks, so the
    // value survives a round trip.
    if (!library.tasks.isEmpty()) json["tasks"] = library.tasks;
    return json;
}
