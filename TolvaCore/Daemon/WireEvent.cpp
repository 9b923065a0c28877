#include "TolvaCore/Daemon/WireEvent.h"

#include "TolvaCore/JsonCoding.h"

using JsonCoding::optional;
using JsonCoding::required;

void from_json(const Json& in, WireEvent::Process& process) {
    JsonCoding::expectObject(in, "a process");
    process.name = required<QString>(in, "name");
    process.executable = optional<QString>(in, "executable");
    process.arguments = optional<QStringList>(in, "arguments");
}

void from_json(const Json& in, WireEvent::Entry& entry) {
    JsonCoding::expectObject(in, "a session entry");
    entry.id = required<QString>(in, "id");
    entry.foreground = optional<qint32>(in, "foreground");
    entry.process = optional<WireEvent::Process>(in, "process");
    entry.directory = optional<QString>(in, "directory");
    entry.title = optional<QString>(in, "title");
    entry.project = optional<QString>(in, "project");
    entry.driver = optional<QString>(in, "driver");
}

void from_json(const Json& in, WireEvent::Item& item) {
    JsonCoding::expectObject(in, "a completion");
    item.text = required<QString>(in, "text");
    item.detail = optional<QString>(in, "detail");
}

void from_json(const Json& in, WireEvent::Row& row) {
    JsonCoding::expectObject(in, "a row");
    row.at = required<quint64>(in, "at");
    row.row = required<JSON>(in, "row");
}

void from_json(const Json& in, WireEvent::LayoutProject::Session::Resume& resume) {
    JsonCoding::expectObject(in, "a resume");
    resume.agent = required<QString>(in, "agent");
    resume.title = optional<QString>(in, "title");
    resume.directory = optional<QString>(in, "directory");
}

void from_json(const Json& in, WireEvent::LayoutProject::Session& session) {
    JsonCoding::expectObject(in, "a layout session");
    session.id = required<QString>(in, "id");
    session.name = optional<QString>(in, "name");
    session.resume = optional<WireEvent::LayoutProject::Session::Resume>(in, "resume");
    session.task = optional<QString>(in, "task");
}

void from_json(const Json& in, WireEvent::LayoutProject::TaskEntry& task) {
    JsonCoding::expectObject(in, "a layout task");
    task.id = required<QString>(in, "id");
    task.name = required<QString>(in, "name");
    task.branch = required<QString>(in, "branch");
    task.path = required<QString>(in, "path");
    task.state = optional<QString>(in, "state");
}

void from_json(const Json& in, WireEvent::LayoutProject& project) {
    JsonCoding::expectObject(in, "a layout project");
    project.id = required<QString>(in, "id");
    project.name = required<QString>(in, "name");
    project.path = required<QString>(in, "path");
    project.sessions = optional<std::vector<WireEvent::LayoutProject::Session>>(in, "sessions");
    project.icon = optional<QString>(in, "icon");
    project.tasks = optional<std::vector<WireEvent::LayoutProject::TaskEntry>>(in, "tasks");
    project.iconDark = optional<QString>(in, "icon_dark");
}

void from_json(const Json& in, WireEvent& event) {
    JsonCoding::expectObject(in, "an event");
    event.type = required<QString>(in, "type");
    event.features = optional<QStringList>(in, "features");
    event.addresses = optional<QStringList>(in, "addresses");
    event.port = optional<quint16>(in, "port");
    event.items = optional<std::vector<WireEvent::Item>>(in, "items");
    event.session = optional<QString>(in, "session");
    event.conversation = optional<QString>(in, "conversation");
    event.title = optional<QString>(in, "title");
    event.sessions = optional<std::vector<WireEvent::Entry>>(in, "sessions");
    event.pid = optional<qint32>(in, "pid");
    event.process = optional<WireEvent::Process>(in, "process");
    event.path = optional<QString>(in, "path");
    event.data = optional<QString>(in, "data");
    event.hash = optional<QString>(in, "hash");
    event.at = optional<quint64>(in, "at");
    event.id = optional<QString>(in, "id");
    event.ok = optional<bool>(in, "ok");
    event.error = optional<QString>(in, "error");
    event.text = optional<QString>(in, "text");
    event.kind = optional<QString>(in, "kind");
    event.epoch = optional<quint32>(in, "epoch");
    event.rows = optional<std::vector<WireEvent::Row>>(in, "rows");
    event.start = optional<quint64>(in, "start");
    event.more = optional<bool>(in, "more");
    event.progress = optional<bool>(in, "progress");
    event.key = optional<QString>(in, "key");
    event.projects = optional<std::vector<WireEvent::LayoutProject>>(in, "projects");
    event.project = optional<QString>(in, "project");
    event.device = optional<QString>(in, "device");
    event.devices = optional<std::vector<PendingDevice>>(in, "devices");
}

std::optional<WireEvent> WireEvent::decode(QByteArrayView line) {
    const auto json = JsonCoding::parse(line);
    if (!json) return std::nullopt;
    auto event = JsonCoding::decode<WireEvent>(*json);
    if (!event) return std::nullopt;
    return std::move(*event);
}
