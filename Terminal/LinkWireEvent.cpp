/*
 * Turns one JSON line from the daemon into a typed event in two steps. decode() parses the text
 * and copies the known members into a flat record, keeping the document beside it; translate()
 * then picks the event by type and checks that the members it needs are there. The from_json
 * overloads serve the first step and the helpers in the unnamed namespace mostly the second.
 * Strictness differs between them: a bad member in decode() loses the whole line, while
 * translate() fills many missing members with defaults and returns none where an event can't do
 * without one.
 */
#include "Terminal/LinkWireEvent.h"

using JsonCoding::optional;
using JsonCoding::required;
using namespace TerminalDaemonRecords;

namespace {

// Keeps a missing member apart from an empty list, so that each user can choose its own default.
std::optional<QStringList> optionalStrings(const Json& object, const char* key) {
    const auto strings = optional<std::vector<QString>>(object, key);
    if (!strings) return std::nullopt;
    return QStringList(strings->begin(), strings->end());
}

// A missing text and one that is not a UUID give the same result, so callers can't tell a
// malformed id from an absent one.
std::optional<QUuid> uuid(const std::optional<QString>& text) {
    return text ? JsonCoding::parseUuid(*text) : std::nullopt;
}

ProcessCommandLine commandLine(const LinkWireEvent::WireProcess& process) {
    return {process.name, process.executable, process.arguments.value_or(QStringList())};
}

std::optional<ProcessCommandLine> commandLine(const std::optional<LinkWireEvent::WireProcess>& process) {
    if (!process) return std::nullopt;
    return commandLine(*process);
}

// An entry whose id does not parse is skipped and the rest of the table still loads. If two
// entries share an id, the later one replaces the earlier.
QHash<QUuid, LiveSession> sessionTable(const std::vector<LinkWireEvent::Entry>& entries) {
    QHash<QUuid, LiveSession> table;
    for (const auto& entry : entries) {
        const auto id = JsonCoding::parseUuid(entry.id);
        if (!id) continue;
        LiveSession session{entry.foreground, commandLine(entry.process), entry.directory, entry.title,
                            uuid(entry.project), std::nullopt};
        // driver_kept counts only beside a driver; without one the session has no driver, whatever
        // the flag says.
        if (entry.driver) session.driver = PhoneDriver{*entry.driver, entry.driverKept.value_or(false)};
        table.insert(*id, std::move(session));
    }
    return table;
}

// Only the kind is essential: a missing or unknown one yields no batch. Without the other members,
// the batch has epoch 0, start 0, no rows and nothing more to come.
std::optional<TranscriptBatch> batch(const LinkWireEvent& event) {
    const auto kind = event.kind ? TranscriptBatch::kindNamed(*event.kind) : std::nullopt;
    if (!kind) return std::nullopt;
    TranscriptBatch batch{*kind, event.epoch.value_or(0), {}, event.start.value_or(0), event.more.value_or(false)};
    for (const auto& row : event.rows.value_or(std::vector<LinkWireEvent::WireRow>()))
        batch.rows.push_back(TranscriptRow{row.at, row.row});
    return batch;
}

// The pointer leads into the event itself, so it must not outlive it. It is null both without a
// device and when the device is a plain name.
const PairedDevice* pairedDevice(const LinkWireEvent& event) {
    return event.device ? std::get_if<PairedDevice>(&event.device->value) : nullptr;
}

}  // namespace

void from_json(const Json& json, LinkWireEvent::WireProcess& process) {
    JsonCoding::expectObject(json, "process");
    process.name = required<QString>(json, "name");
    process.executable = optional<QString>(json, "executable");
    process.arguments = optionalStrings(json, "arguments");
}

void from_json(const Json& json, LinkWireEvent::Entry& entry) {
    JsonCoding::expectObject(json, "session entry");
    entry.id = required<QString>(json, "id");
    entry.foreground = optional<qint32>(json, "foreground");
    entry.process = optional<LinkWireEvent::WireProcess>(json, "process");
    entry.directory = optional<QString>(json, "directory");
    entry.title = optional<QString>(json, "title");
    entry.project = optional<QString>(json, "project");
    entry.driver = optional<QString>(json, "driver");
    entry.driverKept = optional<bool>(json, "driver_kept");
}

void from_json(const Json& json, LinkWireEvent::WireRow& row) {
    JsonCoding::expectObject(json, "row");
    row.at = required<quint64>(json, "at");
    row.row = required<JSON>(json, "row");
}

// The JSON type picks the alternative: a string is kept as a name, and anything else has to read
// as a PairedDevice.
void from_json(const Json& json, LinkWireEvent::Device& device) {
    if (json.is_string()) {
        device.value = json.get<QString>();
        return;
    }
    device.value = json.get<PairedDevice>();
}

namespace TerminalDaemonRecords {

void from_json(const Json& json, Completion& completion) {
    JsonCoding::expectObject(json, "completion");
    completion.text = required<QString>(json, "text");
    completion.detail = optional<QString>(json, "detail");
}

}  // namespace TerminalDaemonRecords

// The readers report a bad member by throwing, so the single catch turns broken JSON, a missing
// type and a bad nested record alike into none.
std::optional<LinkWireEvent::Line> LinkWireEvent::decode(QByteArrayView bytes) {
    try {
        Line line{{}, Json::parse(bytes.begin(), bytes.end())};
        // Refers to the document already stored in the line, so the members are read from the same
        // copy that translate() later uses.
        const Json& json = line.document;
        JsonCoding::expectObject(json, "event");
        LinkWireEvent& event = line.event;
        event.type = required<QString>(json, "type");
        event.protocol = optional<qint64>(json, "protocol");
        event.version = optional<QString>(json, "version");
        event.sessions = optional<std::vector<Entry>>(json, "sessions");
        event.session = optional<QString>(json, "session");
        event.pid = optional<qint32>(json, "pid");
        event.startup = optional<bool>(json, "startup");
        event.data = optional<QString>(json, "data");
        event.process = optional<WireProcess>(json, "process");
        event.path = optional<QString>(json, "path");
        event.conversation = optional<QString>(json, "conversation");
        event.title = optional<QString>(json, "title");
        event.features = optionalStrings(json, "features");
        event.id = optional<QString>(json, "id");
        event.ok = optional<bool>(json, "ok");
        event.error = optional<QString>(json, "error");
        event.build = optional<QString>(json, "build");
        event.kind = optional<QString>(json, "kind");
        event.epoch = optional<quint32>(json, "epoch");
        event.rows = optional<std::vector<WireRow>>(json, "rows");
        event.start = optional<quint64>(json, "start");
        event.more = optional<bool>(json, "more");
        event.text = optional<QString>(json, "text");
        event.items = optional<std::vector<Completion>>(json, "items");
        event.device = optional<Device>(json, "device");
        event.platform = optional<QString>(json, "platform");
        event.pending = optional<bool>(json, "pending");
        event.change = optional<QString>(json, "change");
        event.name = optional<QString>(json, "name");
        event.kept = optional<bool>(json, "kept");
        event.project = optional<QString>(json, "project");
        event.progress = optional<bool>(json, "progress");
        event.key = optional<QString>(json, "key");
        return line;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The checks run from the least demanding events to the most: those needing neither session nor
// id, those with a paired device, those with a session, and last those with an id. A type whose
// needs aren't met falls through the later checks and ends as none.
std::optional<DaemonEvent> LinkWireEvent::translate(const Line& line) {
    using namespace DaemonEvents;
    const LinkWireEvent& event = line.event;
    const QString& type = event.type;
    // A session id that does not parse counts as absent here, so the events that need one are
    // dropped instead of carrying a null id.
    const auto session = uuid(event.session);

    // A welcome always yields an event: without its members it reports version "?", protocol 0 and
    // no features. The login session comes from the document because the flat record does not hold
    // it.
    if (type == u"welcome")
        return DaemonEvent{Welcome{event.version.value_or(QStringLiteral("?")), event.protocol.value_or(0),
                                   event.features.value_or(QStringList()),
                                   JsonCoding::lenient<qint32>(line.document, "login_session")}};
    if (type == u"sessions")
        return DaemonEvent{Sessions{sessionTable(event.sessions.value_or(std::vector<Entry>()))}};
    if (type == u"replayed") return DaemonEvent{Replayed{}};
    // The envelopes are read on their own; one that does not read drops its event.
    if (type == u"network") {
        if (auto status = JsonCoding::lenient<MachineNetworkStatus>(line.document, "status"))
            return DaemonEvent{Network{std::move(*status)}};
        return std::nullopt;
    }
    if (type == u"devices_pending") {
        if (auto devices = JsonCoding::lenient<std::vector<PendingDevice>>(line.document, "devices"))
            return DaemonEvent{DevicesPending{std::move(*devices)}};
        return std::nullopt;
    }
    // Tested before the type, since "device" may also hold a name; a device_paired line with only
    // a name matches nothing further down and gives none.
    if (const auto* device = pairedDevice(event)) {
        if (type == u"device_paired") return DaemonEvent{DevicePaired{*device}};
        if (type == u"account_device_added")
            return DaemonEvent{AccountDeviceAdded{*device, event.platform, event.pending.value_or(false)}};
    }

    if (session) {
        if (type == u"created")
            return DaemonEvent{Created{*session, event.startup.value_or(false), uuid(event.project)}};
        // Without a device the event still goes out, with an empty driver, so a line such as
        // {"type":"driver","session":…} clears the driver rather than being dropped.
        if (type == u"driver") {
            std::optional<PhoneDriver> driver;
            if (event.device)
                if (const auto* name = std::get_if<QString>(&event.device->value))
                    driver = PhoneDriver{*name, event.kept.value_or(false)};
            return DaemonEvent{Driver{*session, driver}};
        }
        if (type == u"foreground") return DaemonEvent{Foreground{*session, event.pid, commandLine(event.process)}};
        // A directory event needs its path, whereas the title event below passes a missing title
        // on as none.
        if (type == u"directory" && event.path) return DaemonEvent{Directory{*session, *event.path}};
        if (type == u"title") return DaemonEvent{TerminalTitle{*session, event.title}};
        if (type == u"agent_title" && event.conversation && event.title)
            return DaemonEvent{AgentTitle{*session, *event.conversation, *event.title}};
        if (type == u"signal") return DaemonEvent{Signal{*session, event.progress, event.key}};
        if (type == u"exited") return DaemonEvent{Exited{*session}};
    }

    // From here on each event carries the id, passed along as the text it came in, without
    // parsing.
    if (!event.id) return std::nullopt;
    const QString& id = *event.id;
    // A missing "ok" counts as failure, here and for "keyed".
    if (type == u"prompted") return DaemonEvent{Prompted{id, event.ok.value_or(false), event.error}};
    if (type == u"transcript") {
        auto rows = batch(event);
        // Rows without a usable kind drop the event, even when the id is good.
        if (!rows) return std::nullopt;
        return DaemonEvent{Transcript{id, std::move(*rows)}};
    }
    if (type == u"transcript_error")
        return DaemonEvent{TranscriptError{id, event.error.value_or(QStringLiteral("unknown"))}};
    if (type == u"keyed") return DaemonEvent{Keyed{id, event.ok.value_or(false), event.error}};
    if (type == u"screen") return DaemonEvent{Screen{id, event.text}};
    if (type == u"dropped") return DaemonEvent{Dropped{id, event.path, event.error}};
    if (type == u"completions") return DaemonEvent{Completions{id, event.items.value_or(std::vector<Completion>())}};
    if (type == u"transcript_image") return DaemonEvent{TranscriptImage{id, event.data}};
    // Stands after the id check because an edit needs both an id and a session. A rename without a
    // name is passed on with none, while a missing or unknown change gives no event.
    if (type == u"session_edit" && session) {
        if (event.change == u"rename") return DaemonEvent{SessionEdited{id, *session, SessionEdit::rename(event.name)}};
        if (event.change == u"close") return DaemonEvent{SessionEdited{id, *session, SessionEdit::close()}};
    }
    return std::nullopt;
}
