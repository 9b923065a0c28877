/*
 * Works out the paths of tasks and sessions and converts the whole library to and from JSON. Path
 * questions are answered on the text alone, except in canonical, which asks the file system. The
 * library's JSON is built from the conversions of its projects, sessions and tasks, so a change in
 * one of those changes the saved library. Sessions tolerate damage in their agent and task
 * members.
 */
#include "TolvaCore/ProjectLibrary.h"

#include <QDir>

#include <climits>
#include <cstdlib>

QString ProjectTask::workingDirectory() const {
    if (subdirectory.isEmpty()) return path;
    QString joined = path;
    if (!joined.endsWith(u'/')) joined += u'/';
    // One slash joins the parts whichever side brings it: "/w/t" with "src" or "/src" gives
    // "/w/t/src".
    return joined + (subdirectory.startsWith(u'/') ? subdirectory.mid(1) : subdirectory);
}

bool ProjectTask::contains(const QString& other) const {
    if (other == path) return true;
    // The added "/" keeps siblings apart: "/w/t" contains "/w/t/src" but not "/w/t2". Nothing is
    // resolved, so both paths have to be written in the same form.
    return other.startsWith(path.endsWith(u'/') ? path : path + u'/');
}

Project ProjectTask::project(const Project& parent) const {
    // Shows the task as a git project of its own, with the parent's icon and machine and never
    // closed. The values go by position and have to follow the field order of Project.
    return Project{id, name, path, Project::Kind::git, createdAt, parent.icon, parent.machine, std::nullopt};
}

QUrl Session::directoryURL() const { return folderURL(directory); }

QString Session::directoryName(const QString& path) {
    // "/" has no last part and would come out empty, so it stands for itself; "/w/t/" gives "t".
    if (path == u'/') return path;
    QString trimmed = path;
    if (trimmed.endsWith(u'/')) trimmed.chop(1);
    return trimmed.section(u'/', -1);
}

QString FolderPath::canonical(const QUrl& folder) {
    // cleanPath resolves "." and ".." textually and drops a trailing "/", except for "/" itself.
    const QString standardized = QDir::cleanPath(folder.isLocalFile() ? folder.toLocalFile() : folder.path());
    char resolved[PATH_MAX];
    // realpath also follows symbolic links, but fails for a path that does not exist; then the
    // cleaned text is the answer, so "/w/a/../b/" still becomes "/w/b".
    if (::realpath(QFile::encodeName(standardized).constData(), resolved)) return QFile::decodeName(resolved);
    return standardized;
}

size_t qHash(const ProjectTask& t, size_t seed) {
    return qHashMulti(seed, t.id, t.projectID, t.name, t.branch, t.path, t.base, t.subdirectory, t.createdAt);
}

size_t qHash(const Session& s, size_t seed) {
    // has_value is hashed beside the value so that a session without a name differs from one with
    // an empty name.
    seed =
        qHashMulti(seed, s.id, s.projectID, s.directory, s.createdAt, s.name.has_value(), s.name.value_or(QString()));
    seed = qHashMulti(seed, s.agent.has_value(), s.agent ? qHash(*s.agent) : 0);
    return qHashMulti(seed, s.task.has_value(), s.task.value_or(QUuid()));
}

void to_json(nlohmann::json& json, const ProjectTask& task) {
    json = nlohmann::json{{"id", task.id},
                          {"projectID", task.projectID},
                          {"name", task.name},
                          {"branch", task.branch},
                          {"path", task.path},
                          {"base", task.base},
                          {"subdirectory", task.subdirectory},
                          {"createdAt", task.createdAt}};
}

void from_json(const nlohmann::json& json, ProjectTask& task) {
    using namespace JsonCoding;
    expectObject(json, "a task");
    // Built whole before it is assigned, so a throw leaves the old task untouched. The order must
    // match the fields: several neighbours are strings, and a swap would compile.
    task = ProjectTask{required<QUuid>(json, "id"),
                       required<QUuid>(json, "projectID"),
                       required<QString>(json, "name"),
                       required<QString>(json, "branch"),
                       required<QString>(json, "path"),
                       required<QString>(json, "base"),
                       required<QString>(json, "subdirectory"),
                       required<QDateTime>(json, "createdAt")};
}

void to_json(nlohmann::json& json, const Session& session) {
    json = nlohmann::json{{"id", session.id},
                          {"projectID", session.projectID},
                          {"directory", session.directory},
                          {"createdAt", session.createdAt}};
    JsonCoding::setOptional(json, "name", session.name);
    JsonCoding::setOptional(json, "agent", session.agent);
    JsonCoding::setOptional(json, "task", session.task);
}

void from_json(const nlohmann::json& json, Session& session) {
    using namespace JsonCoding;
    expectObject(json, "a session");
    // Unlike a task, a session is filled field by field, and a throw leaves the earlier fields
    // already changed.
    session.id = required<QUuid>(json, "id");
    session.projectID = required<QUuid>(json, "projectID");
    session.directory = required<QString>(json, "directory");
    session.createdAt = required<QDateTime>(json, "createdAt");
    session.name = optional<QString>(json, "name");
    // A build that knows another agent, or a damaged task reference, must not cost the session.
    session.agent = lenient<AgentConversation>(json, "agent");
    session.task = lenient<QUuid>(json, "task");
}

void to_json(nlohmann::json& json, const ProjectLibrary& library) {
    // The three lists are written even when empty, because from_json reads each of them as
    // required.
    json = nlohmann::json{{"projects", library.projects}, {"sessions", library.sessions}, {"tasks", library.tasks}};
}

void from_json(const nlohmann::json& json, ProjectLibrary& library) {
    using namespace JsonCoding;
    expectObject(json, "a project library");
    library.projects = required<QList<Project>>(json, "projects");
    library.sessions = required<QList<Session>>(json, "sessions");
    library.tasks = required<QList<ProjectTask>>(json, "tasks");
}
