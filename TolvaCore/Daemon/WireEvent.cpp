/*
 * Decodes one line of the control connection into an event, in two steps: the text is parsed as
 * JSON, then the shared members and this client's own are read from the document. The nested
 * layout records are read by the from_json overloads, which the JSON library finds through the
 * namespace of their types. An exception from any of them ends in decodeWireEvent, so one
 * malformed nested record loses the whole event.
 */
#include "TolvaCore/Daemon/WireEvent.h"

#include "TolvaCore/Json/JsonCoding.h"

using JsonCoding::optional;
using JsonCoding::required;

void from_json(const nlohmann::json& in, WireEvent::LayoutProject::Session::Resume& resume) {
    JsonCoding::expectObject(in, "a resume");
    resume.agent = required<QString>(in, "agent");
    resume.title = optional<QString>(in, "title");
    resume.directory = optional<QString>(in, "directory");
}

void from_json(const nlohmann::json& in, WireEvent::LayoutProject::Session& session) {
    JsonCoding::expectObject(in, "a layout session");
    session.id = required<QString>(in, "id");
    session.name = optional<QString>(in, "name");
    session.resume = optional<WireEvent::LayoutProject::Session::Resume>(in, "resume");
    session.task = optional<QString>(in, "task");
}

// A task without "branch" fails the line, while one whose "id" is a text but no UUID passes here
// and is dropped later by projectInfo.
void from_json(const nlohmann::json& in, WireEvent::LayoutProject::TaskEntry& task) {
    JsonCoding::expectObject(in, "a layout task");
    task.id = required<QString>(in, "id");
    task.name = required<QString>(in, "name");
    task.branch = required<QString>(in, "branch");
    task.path = required<QString>(in, "path");
    task.state = optional<QString>(in, "state");
}

void from_json(const nlohmann::json& in, WireEvent::LayoutProject& project) {
    JsonCoding::expectObject(in, "a layout project");
    project.id = required<QString>(in, "id");
    project.name = required<QString>(in, "name");
    project.path = required<QString>(in, "path");
    // Absent and empty lists stay distinct here; projectInfo treats them alike.
    project.sessions = optional<std::vector<WireEvent::LayoutProject::Session>>(in, "sessions");
    project.icon = optional<QString>(in, "icon");
    project.tasks = optional<std::vector<WireEvent::LayoutProject::TaskEntry>>(in, "tasks");
    project.iconDark = optional<QString>(in, "icon_dark");
}

namespace {

void readOwnMembers(const nlohmann::json& in, WireEvent& event) {
    event.addresses = optional<QStringList>(in, "addresses");
    // The 16-bit type sets the range: a port of 70000 fails the line instead of being cut down.
    event.port = optional<quint16>(in, "port");
    event.hash = optional<QString>(in, "hash");
    event.at = optional<quint64>(in, "at");
    event.projects = optional<std::vector<WireEvent::LayoutProject>>(in, "projects");
    event.device = optional<QString>(in, "device");
    event.devices = optional<std::vector<PendingDevice>>(in, "devices");
}

}  // namespace

std::optional<WireEvent> WireEvent::decode(QByteArrayView line) {
    const auto json = JsonCoding::parse(line);
    if (!json) return std::nullopt;
    // The parse above reports failure by an empty result, the member readers by throwing; both
    // come out as none.
    return decodeWireEvent<WireEvent>(*json, readOwnMembers);
}
