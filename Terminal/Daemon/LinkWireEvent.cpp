/*
 * Turns one JSON line from the daemon into a typed event in two steps. decode() parses the line
 * and reads its flat members, keeping the whole document; translate() then picks the event by
 * "type" and checks that the members it needs are there. Some nested records are read from the
 * document only in translate(), so a bad one costs that event and not the decoding of the line.
 * The link looks at the decoded members between the two steps, for the welcome, hooks and
 * upgrades.
 */
#include "Terminal/Daemon/LinkWireEvent.h"

#include "TolvaCore/Daemon/WireConversions.h"

using JsonCoding::optional;
using JsonCoding::required;
using namespace TerminalDaemonRecords;
using WireConversions::commandLine;
using WireConversions::uuid;

namespace {

// Null both when there is no "device" and when it is a phone's name.
const PairedDevice* pairedDevice(const LinkWireEvent& event) {
    return event.device ? std::get_if<PairedDevice>(&event.device->value) : nullptr;
}

}  // namespace

// The JSON type decides: a string is a driving phone's name, anything else is read as a paired
// device.
void from_json(const nlohmann::json& json, LinkWireEvent::Device& device) {
    if (json.is_string()) {
        device.value = json.get<QString>();
        return;
    }
    device.value = json.get<PairedDevice>();
}

namespace {

void readOwnMembers(const nlohmann::json& json, LinkWireEvent& event) {
    event.protocol = optional<qint64>(json, "protocol");
    event.version = optional<QString>(json, "version");
    event.startup = optional<bool>(json, "startup");
    event.build = optional<QString>(json, "build");
    event.device = optional<LinkWireEvent::Device>(json, "device");
    event.platform = optional<QString>(json, "platform");
    event.pending = optional<bool>(json, "pending");
    event.change = optional<QString>(json, "change");
    event.name = optional<QString>(json, "name");
    event.kept = optional<bool>(json, "kept");
}

}  // namespace

// The document moves into the result beside the event, since translate() reads further records
// from it.
std::optional<LinkWireEvent::Line> LinkWireEvent::decode(QByteArrayView bytes) {
    auto document = JsonCoding::parse(bytes);
    if (!document) return std::nullopt;
    auto event = decodeWireEvent<LinkWireEvent>(*document, readOwnMembers);
    if (!event) return std::nullopt;
    return Line{std::move(*event), std::move(*document)};
}

// The checks run from types that need neither a session nor a request id, through device and
// session events, to answers that carry an id. A type whose members are missing falls through the
// later checks and ends as none.
std::optional<DaemonEvent> LinkWireEvent::translate(const Line& line) {
    using namespace DaemonEvents;
    const LinkWireEvent& event = line.event;
    const QString& type = event.type;
    const auto session = uuid(event.session);

    // A welcome without a protocol number counts as 0, which TerminalDaemon turns away because it
    // accepts 1.
    if (type == u"welcome")
        return DaemonEvent{Welcome{event.version.value_or(QStringLiteral("?")), event.protocol.value_or(0),
                                   event.features.value_or(QStringList()),
                                   JsonCoding::lenient<qint32>(line.document, "login_session")}};
    if (type == u"sessions")
        return DaemonEvent{
            Sessions{WireConversions::liveSessions(event.sessions.value_or(std::vector<WireSessionEntry>()))}};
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
    // Entered for a paired device record; a "driver" event, whose device is a name, passes on to
    // the session events.
    if (const auto* device = pairedDevice(event)) {
        if (type == u"device_paired") return DaemonEvent{DevicePaired{*device}};
        if (type == u"account_device_added")
            return DaemonEvent{AccountDeviceAdded{*device, event.platform, event.pending.value_or(false)}};
    }

    // "session_edit" has a session too, but matches nothing in this block and is handled among the
    // ids below.
    if (session) {
        if (type == u"created")
            return DaemonEvent{Created{*session, event.startup.value_or(false), uuid(event.project)}};
        if (type == u"driver") {
            // Stays empty when no name was sent, which tells the owner that no phone drives the
            // session any more.
            std::optional<PhoneDriver> driver;
            if (event.device)
                if (const auto* name = std::get_if<QString>(&event.device->value))
                    driver = PhoneDriver{*name, event.kept.value_or(false)};
            return DaemonEvent{Driver{*session, driver}};
        }
        if (type == u"foreground") return DaemonEvent{Foreground{*session, event.pid, commandLine(event.process)}};
        if (type == u"directory" && event.path) return DaemonEvent{Directory{*session, *event.path}};
        if (type == u"title") return DaemonEvent{TerminalTitle{*session, event.title}};
        if (type == u"agent_title" && event.conversation && event.title)
            return DaemonEvent{AgentTitle{*session, *event.conversation, *event.title}};
        if (type == u"signal") return DaemonEvent{Signal{*session, event.progress, event.key}};
        if (type == u"exited") return DaemonEvent{Exited{*session}};
    }

    // From here on the id ties the event to the request or subscription it answers; without one it
    // could not be matched.
    if (!event.id) return std::nullopt;
    const QString& id = *event.id;
    // A subscription's refusal ends it; any other answer refused "busy" asks again.
    if (event.error == u"busy" && type != u"transcript_error") return DaemonEvent{Busy{id}};
    if (type == u"prompted") return DaemonEvent{Prompted{id, event.ok.value_or(false), event.error}};
    if (type == u"transcript") {
        auto rows = WireConversions::transcriptBatch(event);
        // A batch that does not convert is dropped, and the subscription stays open.
        if (!rows) return std::nullopt;
        return DaemonEvent{Transcript{id, std::move(*rows)}};
    }
    if (type == u"transcript_error")
        return DaemonEvent{TranscriptError{id, event.error.value_or(QStringLiteral("unknown"))}};
    if (type == u"keyed") return DaemonEvent{Keyed{id, event.ok.value_or(false), event.error}};
    if (type == u"screen") return DaemonEvent{Screen{id, event.text}};
    if (type == u"dropped") return DaemonEvent{Dropped{id, event.path, event.error}};
    if (type == u"completions")
        return DaemonEvent{Completions{id, event.items.value_or(std::vector<WireCompletion>())}};
    if (type == u"transcript_image") return DaemonEvent{TranscriptImage{id, event.data}};
    if (type == u"session_edit" && session) {
        // Another "change" value matches neither line and gives none.
        if (event.change == u"rename") return DaemonEvent{SessionEdited{id, *session, SessionEdit::rename(event.name)}};
        if (event.change == u"close") return DaemonEvent{SessionEdited{id, *session, SessionEdit::close()}};
    }
    return std::nullopt;
}
