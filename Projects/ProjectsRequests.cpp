/*
 * Turns a presented sheet into an identity string, and the kind of an alert into the title and
 * text the user reads.
 */
#include "Projects/ProjectsRequests.h"

#include "TolvaCore/Json/JsonCoding.h"

namespace {
QString optionalUuidText(const std::optional<QUuid>& uuid) { return uuid ? JsonCoding::uuidText(*uuid) : QString(); }
}  // namespace

QString ProjectsSheet::id() const {
    switch (kind) {
    case Kind::launcher: return QStringLiteral("launcher");
    case Kind::newTask: return QStringLiteral("new-task:") + optionalUuidText(project);
    case Kind::addProject:
        // A part that is absent stays empty but keeps its colon, so a sheet with no machine,
        // session or folder gives "add-project:::". The folder comes last because a path may hold
        // colons itself, while a UUID cannot.
        return QStringLiteral("add-project:") + optionalUuidText(machine) + u':' + optionalUuidText(moving) + u':' +
               directory.value_or(QString());
    }
    // Reached only by a value outside the enum. Without a default label, the compiler can warn
    // when a new kind has no case.
    return {};
}

QString ProjectsError::title() const {
    switch (kind) {
    case Kind::taskFailed: return QStringLiteral("Couldn't Create the Task");
    case Kind::taskDeletionFailed: return QStringLiteral("Couldn't Delete the Task");
    case Kind::dataFromNewerVersion: return QStringLiteral("Your Project List Is From a Newer Version of Tolva");
    case Kind::loadFailed: return QStringLiteral("Unable to Read Your Project List");
    case Kind::saveFailed: return QStringLiteral("Unable to Save Your Project List");
    }
    return {};
}

QString ProjectsError::text() const {
    switch (kind) {
    case Kind::taskFailed:
    case Kind::taskDeletionFailed: return message;
    case Kind::dataFromNewerVersion: return QStringLiteral("Update Tolva to see and change your projects.");
    case Kind::loadFailed:
        return QStringLiteral("Changes will not be saved until this is fixed, so the file is not overwritten.");
    case Kind::saveFailed: return QStringLiteral("Check that the data folder is writable.");
    }
    return {};
}
