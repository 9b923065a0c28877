/*
 * Reads the event members that both daemon clients share, along with the process, session, row and
 * completion records nested in them. Each reader first checks that it has an object, then fills
 * its record member by member, and a failure throws through the enclosing readers up to
 * decodeWireEvent. Ids and kinds remain plain texts at this stage, and their meaning is checked in
 * the later conversions.
 */
#include "TolvaCore/Daemon/WireEventMembers.h"

using JsonCoding::optional;
using JsonCoding::required;

void from_json(const nlohmann::json& in, WireProcess& process) {
    JsonCoding::expectObject(in, "a process");
    process.name = required<QString>(in, "name");
    process.executable = optional<QString>(in, "executable");
    process.arguments = optional<QStringList>(in, "arguments");
}

// An "id" of "abc" is accepted here and its entry skipped when the session tables are built; a
// numeric "id" fails the whole line.
void from_json(const nlohmann::json& in, WireSessionEntry& entry) {
    JsonCoding::expectObject(in, "a session entry");
    entry.id = required<QString>(in, "id");
    entry.foreground = optional<qint32>(in, "foreground");
    entry.process = optional<WireProcess>(in, "process");
    entry.directory = optional<QString>(in, "directory");
    entry.title = optional<QString>(in, "title");
    entry.project = optional<QString>(in, "project");
    entry.driver = optional<QString>(in, "driver");
    entry.driverKept = optional<bool>(in, "driver_kept");
}

void from_json(const nlohmann::json& in, WireRow& row) {
    JsonCoding::expectObject(in, "a row");
    row.at = required<quint64>(in, "at");
    // The row's content stays as JSON, so its inner shape is not checked here.
    row.row = required<JSON>(in, "row");
}

void from_json(const nlohmann::json& in, WireCompletion& completion) {
    JsonCoding::expectObject(in, "a completion");
    completion.text = required<QString>(in, "text");
    completion.detail = optional<QString>(in, "detail");
}

// Does not check that the members suit the type: a line with nothing but a "type" is valid and
// leaves the others empty. On a throw the event is left partly filled, and decodeWireEvent
// discards it.
void readWireMembers(const nlohmann::json& in, WireEventMembers& event) {
    JsonCoding::expectObject(in, "an event");
    event.type = required<QString>(in, "type");
    event.session = optional<QString>(in, "session");
    event.sessions = optional<std::vector<WireSessionEntry>>(in, "sessions");
    event.pid = optional<qint32>(in, "pid");
    event.process = optional<WireProcess>(in, "process");
    event.path = optional<QString>(in, "path");
    event.data = optional<QString>(in, "data");
    event.conversation = optional<QString>(in, "conversation");
    event.title = optional<QString>(in, "title");
    event.features = optional<QStringList>(in, "features");
    event.id = optional<QString>(in, "id");
    event.ok = optional<bool>(in, "ok");
    event.error = optional<QString>(in, "error");
    event.text = optional<QString>(in, "text");
    event.items = optional<std::vector<WireCompletion>>(in, "items");
    event.kind = optional<QString>(in, "kind");
    // Epochs have 32 bits, unlike the 64-bit "start" and row "at": an epoch of 4294967296 is out
    // of range and fails the line.
    event.epoch = optional<quint32>(in, "epoch");
    event.rows = optional<std::vector<WireRow>>(in, "rows");
    event.start = optional<quint64>(in, "start");
    event.more = optional<bool>(in, "more");
    event.progress = optional<bool>(in, "progress");
    event.key = optional<QString>(in, "key");
    event.project = optional<QString>(in, "project");
}
