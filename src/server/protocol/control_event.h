/*
 * Defines the events of the control connection as plain structs, and `ControlEvent`, a variant
 * that reads and writes them as tagged JSON. Each struct here lists its members once in
 * `fields()`, and the codec templates derive both directions from that tuple. To write, the
 * variant's index picks the word put under "type", and the active struct's members follow in tuple
 * order. To read, the tag's position in `tags` picks the decoder and the alternative that receives
 * the result. The order of `tags` must therefore follow that of `Value`, and tuple order matters
 * too, because an event may also arrive as an array.
 */
#pragma once

// What the daemon sends on a control connection, one line each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/protocol/codec.h"
#include "server/protocol/layout_records.h"
#include "server/protocol/network_records.h"
#include "server/protocol/records.h"

namespace protocol {

// The words of the welcome's "features", in the order sent.
inline constexpr std::array<std::string_view, 26> kWelcomeFeatures = {"prompt",
                                                                      "upgrade",
                                                                      "transcript",
                                                                      "keys",
                                                                      "network",
                                                                      "titles",
                                                                      "drop",
                                                                      "complete",
                                                                      "transcript_image",
                                                                      "signals",
                                                                      "terminal_titles",
                                                                      "watch_size",
                                                                      "layout",
                                                                      "create",
                                                                      "network_select",
                                                                      "phone_settings",
                                                                      "network_interface",
                                                                      "workspace",
                                                                      "pairing_cancel",
                                                                      "account_device_added",
                                                                      "project_icons",
                                                                      "resume",
                                                                      "session_edits",
                                                                      "device_approval",
                                                                      "layout_tasks",
                                                                      "create_directory"};

// Which page of a transcript an event carries.
enum class TranscriptKind { backlog, older, append };

// This specialization is what makes `TranscriptKind` a `UnitType`, so that `AutoKind` reads and
// writes it as a string. It must stay ahead of `Transcript::fields()`, where that kind is first
// looked up.
template <>
struct UnitNames<TranscriptKind> {
    // Indexed by the enumerator's numeric value in both directions: `older` is 1 and is written as
    // `names[1]`, "older", and a word found at index 1 is cast back to `older`. A new enumerator
    // needs its word at the same position, or writing it would index the wrong entry or run past
    // the end.
    static constexpr std::array<std::string_view, 3> names = {"backlog", "older", "append"};
};

// The alternatives of `ControlEvent`, complete before the variant that holds them.
namespace control_event {

// In the array form only the three required members must be there: `["welcome",1,"x",7]` reads
// with no features, no build and no login session. A new member belongs at the end of the tuple
// and should not be required, or shorter lines would be refused and later elements would shift.
struct Welcome {
    // The initial 1 is only what a newly built event holds. "protocol" is required, so a line
    // without it is refused, not read as 1.
    std::uint32_t protocol = 1;
    std::string version{};
    std::uint32_t pid = 0;
    // Absence reads as an empty list, but an explicit null is refused because the member is not a
    // `std::optional`. It is written even when empty, as `[]`.
    std::vector<std::string> features{};
    std::optional<std::string> build{};
    std::optional<std::int32_t> login_session{};
    static constexpr auto fields() {
        return std::tuple{schema::required("protocol", &Welcome::protocol),
                          schema::required("version", &Welcome::version),
                          schema::required("pid", &Welcome::pid),
                          schema::defaulted("features", &Welcome::features),
                          schema::optional("build", &Welcome::build),
                          schema::optional("login_session", &Welcome::login_session)};
    }
    bool operator==(const Welcome&) const = default;
};
// The list is required, so having no sessions is written as `"sessions":[]`, and leaving the
// member out is an error. Elements are decoded in order and the first bad one fails the whole
// event; no partial list is returned.
struct Sessions {
    std::vector<SessionInfo> sessions{};
    static constexpr auto fields() { return std::tuple{schema::required("sessions", &Sessions::sessions)}; }
    bool operator==(const Sessions&) const = default;
};
struct Created {
    std::string session{};
    bool startup = false;
    std::optional<std::string> project{};
    // "project" is the only member that may be missing. `startup` is required and always written,
    // so false appears on the wire, unlike the flags marked `only_if_true()` further down.
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Created::session),
                          schema::required("startup", &Created::startup),
                          schema::optional("project", &Created::project)};
    }
    bool operator==(const Created&) const = default;
};
struct Foreground {
    std::string session{};
    std::optional<std::int32_t> pid{};
    std::optional<ProcessInfo> process{};
    static constexpr auto fields() {
        // The two optional members differ on the wire. Without a pid the line still carries
        // `"pid":null`, while an absent `process` is left out. In the array form the pid's place
        // must be filled: `["foreground","s1",null]` reads, but `["foreground","s1"]` ends at a
        // needed element and gives a length error. When reading the object form, a missing pid and
        // a null one both give none.
        return std::tuple{schema::required("session", &Foreground::session),
                          schema::optional("pid", &Foreground::pid).written_null().needs_element(),
                          schema::optional("process", &Foreground::process)};
    }
    bool operator==(const Foreground&) const = default;
};
struct Directory {
    std::string session{};
    std::string path{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Directory::session), schema::required("path", &Directory::path)};
    }
    bool operator==(const Directory&) const = default;
};
struct Exited {
    std::string session{};
    std::optional<std::int32_t> status{};
    static constexpr auto fields() {
        // A missing status is written as `"status":null`, so the key is there in every line
        // written. `needs_element()` asks the same of the array form, where `["exited","s1"]` is
        // refused and `["exited","s1",null]` is read.
        return std::tuple{schema::required("session", &Exited::session),
                          schema::optional("status", &Exited::status).written_null().needs_element()};
    }
    bool operator==(const Exited&) const = default;
};
struct Hook {
    std::string session{};
    // The codec handles this as an ordinary string: it neither encodes nor checks the base64, so
    // whoever fills the member encodes it and whoever reads it decodes it.
    std::string data{};                 // the hook message, base64
    std::optional<std::uint64_t> at{};  // milliseconds since the Unix epoch
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Hook::session), schema::required("data", &Hook::data),
                          schema::optional("at", &Hook::at)};
    }
    bool operator==(const Hook&) const = default;
};
// All three members are required strings, so this event cannot say that there is no title; an
// empty string is the nearest it can carry. `Title` below has a null for that.
struct AgentTitle {
    std::string session{};
    std::string conversation{};
    std::string title{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &AgentTitle::session),
                          schema::required("conversation", &AgentTitle::conversation),
                          schema::required("title", &AgentTitle::title)};
    }
    bool operator==(const AgentTitle&) const = default;
};
struct Title {
    std::string session{};
    // None and an empty string stay distinct: none is written as `"title":null`, an empty title as
    // `"title":""`.
    std::optional<std::string> title{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Title::session),
                          schema::optional("title", &Title::title).written_null().needs_element()};
    }
    bool operator==(const Title&) const = default;
};
struct Signal {
    std::string session{};
    // Three states: none leaves the key out, while true and false are both written. The writer
    // tests whether the optional holds a value, not the value itself, so `"progress":false` does
    // reach the reader.
    std::optional<bool> progress{};
    std::optional<std::string> key{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Signal::session),
                          schema::optional("progress", &Signal::progress), schema::optional("key", &Signal::key)};
    }
    bool operator==(const Signal&) const = default;
};
struct Replayed {
    // With no members, the written line is just `{"type":"replayed"}`. The struct still needs
    // `fields()`, since the codec takes the tuple's size and loops over it, here zero times. In
    // the array form any element after the tag is surplus and is refused.
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const Replayed&) const = default;
};
struct Prompted {
    std::string id{};
    bool ok = false;
    std::optional<std::string> error{};
    // `ok` and `error` are independent to the codec: a line with `"ok":true` and an error reads
    // without complaint, as does a false one without a text. Keeping them consistent is up to the
    // code that builds the event.
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Prompted::id), schema::required("ok", &Prompted::ok),
                          schema::optional("error", &Prompted::error)};
    }
    bool operator==(const Prompted&) const = default;
};
struct UpgradeFailed {
    std::string error{};
    static constexpr auto fields() { return std::tuple{schema::required("error", &UpgradeFailed::error)}; }
    bool operator==(const UpgradeFailed&) const = default;
};
struct Transcript {
    std::string id{};
    TranscriptKind kind = TranscriptKind::backlog;
    std::uint32_t epoch = 0;
    std::vector<TranscriptRow> rows{};
    std::uint64_t start = 0;
    bool more = false;
    // All six members are required, so an empty page still carries `"rows":[]` and `"more":false`,
    // and the array form has exactly seven elements counting the tag. There is no place for a
    // failure here; that travels as `TranscriptError`.
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Transcript::id),       schema::required("kind", &Transcript::kind),
                          schema::required("epoch", &Transcript::epoch), schema::required("rows", &Transcript::rows),
                          schema::required("start", &Transcript::start), schema::required("more", &Transcript::more)};
    }
    bool operator==(const Transcript&) const = default;
};
// Has the same members as `Prompted` but is a separate alternative, and that is what gives it its
// own tag. Merging the two types would leave the variant's index unable to tell which word to
// write.
struct Keyed {
    std::string id{};
    bool ok = false;
    std::optional<std::string> error{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Keyed::id), schema::required("ok", &Keyed::ok),
                          schema::optional("error", &Keyed::error)};
    }
    bool operator==(const Keyed&) const = default;
};
struct TranscriptImage {
    std::string id{};
    std::optional<std::string> data{};  // base64
    std::optional<std::string> media_type{};
    std::optional<std::string> error{};
    // The written object leaves out whatever is none, so a failure can be just the id and the
    // error. In the array form the places before the error must be held with nulls:
    // `["transcript_image","7",null,null,"gone"]`.
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &TranscriptImage::id),
                          schema::optional("data", &TranscriptImage::data),
                          schema::optional("media_type", &TranscriptImage::media_type),
                          schema::optional("error", &TranscriptImage::error)};
    }
    bool operator==(const TranscriptImage&) const = default;
};
struct Completions {
    std::string id{};
    // Required even when the request was refused: such an event is written with `"items":[]` next
    // to the error, and a line that has only the error does not decode.
    std::vector<Item> items{};
    std::optional<std::string> error{};  // why there are none, when the request was refused
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Completions::id), schema::required("items", &Completions::items),
                          schema::optional("error", &Completions::error)};
    }
    bool operator==(const Completions&) const = default;
};
struct Dropped {
    std::string id{};
    std::optional<std::string> path{};
    std::optional<std::string> error{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Dropped::id), schema::optional("path", &Dropped::path),
                          schema::optional("error", &Dropped::error)};
    }
    bool operator==(const Dropped&) const = default;
};
// Nothing forces exactly one of `text` and `error` to be set; a line with both or with neither
// decodes. An empty text is written as `"text":""`, which keeps it apart from no text at all.
struct Screen {
    std::string id{};
    std::optional<std::string> text{};
    std::optional<std::string> error{};  // why there is no text, when the request was refused
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Screen::id), schema::optional("text", &Screen::text),
                          schema::optional("error", &Screen::error)};
    }
    bool operator==(const Screen&) const = default;
};
struct Network {
    // Nested under its own "status" key and not spread into the event, so its member names cannot
    // clash with "type".
    NetworkStatus status{};
    static constexpr auto fields() { return std::tuple{schema::required("status", &Network::status)}; }
    bool operator==(const Network&) const = default;
};
struct DevicePaired {
    DeviceInfo device{};
    static constexpr auto fields() { return std::tuple{schema::required("device", &DevicePaired::device)}; }
    bool operator==(const DevicePaired&) const = default;
};
struct AccountDeviceAdded {
    DeviceInfo device{};
    std::optional<std::string> platform{};
    // Written only when true. Since absence reads back as the initial false, leaving it out loses
    // nothing. An explicit false is accepted too, but null is refused because the member is not a
    // `std::optional`.
    bool pending = false;
    static constexpr auto fields() {
        return std::tuple{schema::required("device", &AccountDeviceAdded::device),
                          schema::optional("platform", &AccountDeviceAdded::platform),
                          schema::defaulted("pending", &AccountDeviceAdded::pending).only_if_true()};
    }
    bool operator==(const AccountDeviceAdded&) const = default;
};
struct DevicesPending {
    std::vector<PendingDevice> devices{};
    static constexpr auto fields() { return std::tuple{schema::required("devices", &DevicesPending::devices)}; }
    bool operator==(const DevicesPending&) const = default;
};
struct Addresses {
    std::vector<std::string> addresses{};
    // The 16-bit type sets the accepted range: 65535 reads, while 65536 or a negative number gives
    // a range error and is not wrapped.
    std::uint16_t port = 0;
    static constexpr auto fields() {
        return std::tuple{schema::required("addresses", &Addresses::addresses),
                          schema::required("port", &Addresses::port)};
    }
    bool operator==(const Addresses&) const = default;
};
struct TranscriptError {
    std::string id{};
    std::string error{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &TranscriptError::id),
                          schema::required("error", &TranscriptError::error)};
    }
    bool operator==(const TranscriptError&) const = default;
};
struct Driver {
    std::string session{};
    std::optional<std::string> device{};
    bool kept = false;
    // The shortest event names only the session: `{"type":"driver","session":"s1"}` reads as no
    // device and `kept` false, and is also exactly what such a value is written as.
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Driver::session), schema::optional("device", &Driver::device),
                          schema::defaulted("kept", &Driver::kept).only_if_true()};
    }
    bool operator==(const Driver&) const = default;
};
struct Layout {
    std::vector<LayoutProject> projects{};
    static constexpr auto fields() { return std::tuple{schema::required("projects", &Layout::projects)}; }
    bool operator==(const Layout&) const = default;
};
struct ProjectIcon {
    std::string hash{};
    std::optional<std::string> data{};  // base64 PNG, when the daemon has it
    // An icon without data is written with the hash alone. The data is a plain string to the
    // codec, which checks neither the base64 nor the image format.
    static constexpr auto fields() {
        return std::tuple{schema::required("hash", &ProjectIcon::hash), schema::optional("data", &ProjectIcon::data)};
    }
    bool operator==(const ProjectIcon&) const = default;
};
// Unlike `Created`, this carries an `id`, and `session` is optional here so that a failure can be
// sent with only the id and the error.
struct CreateResult {
    std::string id{};
    std::optional<std::string> session{};
    std::optional<std::string> error{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &CreateResult::id),
                          schema::optional("session", &CreateResult::session),
                          schema::optional("error", &CreateResult::error)};
    }
    bool operator==(const CreateResult&) const = default;
};

}  // namespace control_event

// Having `tags` and `tag_member` makes this a `TaggedType`, which `decode_line` and `encode_line`
// demand. To add an event, define its struct above, then append it to `Value` and its word to
// `tags` at the same position. The aliases only let callers write `ControlEvent::Welcome` and the
// like.
struct ControlEvent {
    using SessionEdit = protocol::SessionEdit;
    using Welcome = control_event::Welcome;
    using Sessions = control_event::Sessions;
    using Created = control_event::Created;
    using Foreground = control_event::Foreground;
    using Directory = control_event::Directory;
    using Exited = control_event::Exited;
    using Hook = control_event::Hook;
    using AgentTitle = control_event::AgentTitle;
    using Title = control_event::Title;
    using Signal = control_event::Signal;
    using Replayed = control_event::Replayed;
    using Prompted = control_event::Prompted;
    using UpgradeFailed = control_event::UpgradeFailed;
    using Transcript = control_event::Transcript;
    using Keyed = control_event::Keyed;
    using TranscriptImage = control_event::TranscriptImage;
    using Completions = control_event::Completions;
    using Dropped = control_event::Dropped;
    using Screen = control_event::Screen;
    using Network = control_event::Network;
    using DevicePaired = control_event::DevicePaired;
    using AccountDeviceAdded = control_event::AccountDeviceAdded;
    using DevicesPending = control_event::DevicesPending;
    using Addresses = control_event::Addresses;
    using TranscriptError = control_event::TranscriptError;
    using Driver = control_event::Driver;
    using Layout = control_event::Layout;
    using ProjectIcon = control_event::ProjectIcon;
    using CreateResult = control_event::CreateResult;

    using Value = std::variant<SessionEdit, Welcome, Sessions, Created, Foreground, Directory, Exited, Hook, AgentTitle,
                               Title, Signal, Replayed, Prompted, UpgradeFailed, Transcript, Keyed, TranscriptImage,
                               Completions, Dropped, Screen, Network, DevicePaired, AccountDeviceAdded, DevicesPending,
                               Addresses, TranscriptError, Driver, Layout, ProjectIcon, CreateResult>;
    // A default-constructed event holds the first alternative, `SessionEdit`, so there is no empty
    // state to test for. The active index alone decides the tag that is written.
    Value value;

    // Used in error texts only, never written to the line. An alternative without a `record_name`
    // is named from this and its tag, so "agent_title" appears as `ControlEvent::AgentTitle`.
    static constexpr std::string_view enum_name = "ControlEvent";
    // Written as the first key, ahead of the alternative's own members. No alternative may have a
    // member called "type", or the key would be written twice in one object.
    static constexpr std::string_view tag_member = "type";
    // Parallel to `Value`: index 3 is `Created` there and "created" here. The compiler does not
    // compare the two orders, so swapping two words would still build but send one event's members
    // under the other's tag.
    static constexpr std::array<std::string_view, 30> tags = {"session_edit",
                                                              "welcome",
                                                              "sessions",
                                                              "created",
                                                              "foreground",
                                                              "directory",
                                                              "exited",
                                                              "hook",
                                                              "agent_title",
                                                              "title",
                                                              "signal",
                                                              "replayed",
                                                              "prompted",
                                                              "upgrade_failed",
                                                              "transcript",
                                                              "keyed",
                                                              "transcript_image",
                                                              "completions",
                                                              "dropped",
                                                              "screen",
                                                              "network",
                                                              "device_paired",
                                                              "account_device_added",
                                                              "devices_pending",
                                                              "addresses",
                                                              "transcript_error",
                                                              "driver",
                                                              "layout",
                                                              "project_icon",
                                                              "create_result"};

    // The variant's tag, as in "type".
    std::string_view type() const { return tags[value.index()]; }

    // Accepts both forms, `{"type":"exited","session":"s1","status":0}` and `["exited","s1",0]`,
    // though `serialize()` writes only the first. In the object form, members that the chosen
    // alternative does not list are skipped, while a listed one given twice is an error.
    static Decoded<ControlEvent> deserialize(std::string_view line);
    // The compact line without its line feed.
    std::string serialize() const;
    // Compares the active alternative first and its members second, so a `Prompted` and a `Keyed`
    // with equal members are different events.
    bool operator==(const ControlEvent&) const = default;
};

}  // namespace protocol
