/*
 * Defines the requests a client can send as plain structs, gathers them in one variant, and
 * converts that variant to and from a line of JSON. Every struct lists its wire names, members and
 * bounds in fields(), which the codec templates use for both directions, so reading and writing
 * can't drift apart. A request's kind travels as a string under the tag member and is matched to
 * the variant by position. When a full decode fails, name_of can still recover the kind and id for
 * a reply. The closing assertion checks at compile time that bounds are declared.
 */
#pragma once

// What a client sends on a control connection, one line each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"
#include "server/protocol/layout_records.h"

namespace protocol {

// The alternatives of `ControlRequest`, complete before the variant that holds them.
namespace control_request {

// The pattern all the request structs follow: data members with initializers, a constexpr fields()
// tying each JSON name to a member pointer and its bound, and a defaulted comparison. A member
// left out of fields() would still compile and compare, but the codec would have no name for it,
// so add new members in both places. Renaming the string changes the wire format; renaming the C++
// member does not.
struct Close {
    std::string session{};
    static constexpr auto fields() { return std::tuple{schema::required("session", &Close::session, bounds::id)}; }
    bool operator==(const Close&) const = default;
};
struct Rename {
    std::string session{};
    // Optional rather than defaulted, so a rename without a name stays distinct from one with an
    // empty string: the first decodes to nullopt, the second to "".
    std::optional<std::string> name{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &Rename::session, bounds::id),
                          schema::optional("name", &Rename::name, bounds::name)};
    }
    bool operator==(const Rename&) const = default;
};
struct SessionEditDone {
    std::string id{};
    static constexpr auto fields() { return std::tuple{schema::required("id", &SessionEditDone::id, bounds::id)}; }
    bool operator==(const SessionEditDone&) const = default;
};
struct DeviceApprove {
    std::string public_key{};
    static constexpr auto fields() {
        return std::tuple{schema::required("public_key", &DeviceApprove::public_key, bounds::id)};
    }
    bool operator==(const DeviceApprove&) const = default;
};
struct DeviceDeny {
    std::string public_key{};
    static constexpr auto fields() {
        return std::tuple{schema::required("public_key", &DeviceDeny::public_key, bounds::id)};
    }
    bool operator==(const DeviceDeny&) const = default;
};
// The empty tuple means the kind is the whole message: the line needs nothing but its type.
struct Shutdown {
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const Shutdown&) const = default;
};
struct Prompt {
    std::string id{};
    std::string session{};
    std::string text{};
    // Defaulted in the schema: a line that omits it decodes to false, so the text counts as
    // submitted only when the client says so explicitly.
    bool submit = false;
    std::optional<std::int32_t> expect{};  // the foreground process id the client expects
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Prompt::id, bounds::id),
                          schema::required("session", &Prompt::session, bounds::id),
                          schema::required("text", &Prompt::text, bounds::typed),
                          schema::defaulted("submit", &Prompt::submit), schema::optional("expect", &Prompt::expect)};
    }
    bool operator==(const Prompt&) const = default;
};
struct Upgrade {
    std::optional<std::string> program{};
    // The bound applies only when a program is given; without one the member stays nullopt and it
    // is for the handler to choose.
    static constexpr auto fields() { return std::tuple{schema::optional("program", &Upgrade::program, bounds::path)}; }
    bool operator==(const Upgrade&) const = default;
};
struct TranscriptOpen {
    std::string id{};
    std::string session{};
    std::string agent{};
    std::string path{};
    // Absent means the client stated no limit, which differs from a limit of 0. The kind::Usize
    // argument selects the codec's treatment of the number, so keep it on both transcript requests
    // that carry a limit.
    std::optional<std::uint64_t> limit{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &TranscriptOpen::id, bounds::id),
                          schema::required("session", &TranscriptOpen::session, bounds::id),
                          schema::required("agent", &TranscriptOpen::agent, bounds::word),
                          schema::required("path", &TranscriptOpen::path, bounds::path),
                          schema::optional<kind::Usize>("limit", &TranscriptOpen::limit)};
    }
    bool operator==(const TranscriptOpen&) const = default;
};
// Carries no session or path, unlike TranscriptOpen, so the id has to be enough to find the
// transcript it continues.
struct TranscriptOlder {
    std::string id{};
    // Both epoch and before are required on the wire. Their zeros only initialize the struct and
    // are not fallbacks for a missing member.
    std::uint32_t epoch = 0;
    std::uint64_t before = 0;
    std::optional<std::uint64_t> limit{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &TranscriptOlder::id, bounds::id),
                          schema::required("epoch", &TranscriptOlder::epoch),
                          schema::required("before", &TranscriptOlder::before),
                          schema::optional<kind::Usize>("limit", &TranscriptOlder::limit)};
    }
    bool operator==(const TranscriptOlder&) const = default;
};
struct TranscriptClose {
    std::string id{};
    static constexpr auto fields() { return std::tuple{schema::required("id", &TranscriptClose::id, bounds::id)}; }
    bool operator==(const TranscriptClose&) const = default;
};
struct Keys {
    std::string id{};
    std::string session{};
    // A list of separate strings whose order is kept by the vector. It is required, so a line
    // without it is refused, whereas screen may be missing.
    std::vector<std::string> keys{};
    // Missing and empty look the same after decoding, since the default is an empty vector. Use an
    // optional instead, as NetworkEnable does for networks, if the two ever have to differ.
    std::vector<std::string> screen{};
    std::optional<std::int32_t> expect{};
    static constexpr auto fields() {
        return std::tuple{
            schema::required("id", &Keys::id, bounds::id), schema::required("session", &Keys::session, bounds::id),
            schema::required("keys", &Keys::keys, bounds::keys),
            schema::defaulted("screen", &Keys::screen, bounds::screens), schema::optional("expect", &Keys::expect)};
    }
    bool operator==(const Keys&) const = default;
};
struct ReadScreen {
    std::string id{};
    std::string session{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &ReadScreen::id, bounds::id),
                          schema::required("session", &ReadScreen::session, bounds::id)};
    }
    bool operator==(const ReadScreen&) const = default;
};
struct TranscriptImage {
    std::string id{};
    std::string session{};
    std::string path{};
    // Declared without kind::Usize, unlike index below, although both are 64-bit unsigned
    // integers. The C++ type alone therefore does not show how the codec treats a number; look at
    // fields().
    std::uint64_t at = 0;
    std::uint64_t index = 0;
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &TranscriptImage::id, bounds::id),
                          schema::required("session", &TranscriptImage::session, bounds::id),
                          schema::required("path", &TranscriptImage::path, bounds::path),
                          schema::required("at", &TranscriptImage::at),
                          schema::required<kind::Usize>("index", &TranscriptImage::index)};
    }
    bool operator==(const TranscriptImage&) const = default;
};
struct Drop {
    std::string id{};
    std::string session{};
    std::string name{};
    // The bound is on the encoded text, not on the decoded bytes. Base64 turns 3 bytes into 4
    // characters, so 300 bytes of content take 400 characters of the allowance.
    std::string data{};  // base64
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Drop::id, bounds::id),
                          schema::required("session", &Drop::session, bounds::id),
                          schema::required("name", &Drop::name, bounds::path),
                          schema::required("data", &Drop::data, bounds::drop_data)};
    }
    bool operator==(const Drop&) const = default;
};
struct Complete {
    std::string id{};
    std::string session{};
    // The schema limits only the length of this word, not its value, so another word still decodes
    // and the code that handles the request has to deal with it.
    std::string kind{};  // "file" or "command"
    std::string query{};
    std::optional<std::string> agent{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Complete::id, bounds::id),
                          schema::required("session", &Complete::session, bounds::id),
                          schema::required("kind", &Complete::kind, bounds::word),
                          schema::required("query", &Complete::query, bounds::path),
                          schema::optional("agent", &Complete::agent, bounds::word)};
    }
    bool operator==(const Complete&) const = default;
};
struct NetworkStatus {
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const NetworkStatus&) const = default;
};
struct NetworkEnable {
    // Required, so the false here is never taken as the answer for a line that leaves it out.
    // Turning the network off has to be stated.
    bool enabled = false;
    // Sixteen bits cover the whole port range, 0 to 65535. Zero is a value like any other to this
    // struct and is not the same as an absent port.
    std::optional<std::uint16_t> port{};
    // Three states survive decoding: no list given, an empty list, and a list with entries. Test
    // has_value() before looking at the contents.
    std::optional<std::vector<std::string>> networks{};
    static constexpr auto fields() {
        return std::tuple{schema::required("enabled", &NetworkEnable::enabled),
                          schema::optional("port", &NetworkEnable::port),
                          schema::optional("networks", &NetworkEnable::networks, bounds::networks)};
    }
    bool operator==(const NetworkEnable&) const = default;
};
struct PairingOffer {
    std::string id{};
    // Encoded with padding, 32 bytes make 44 characters: ten groups of 3 bytes give 40, and the
    // last 2 bytes fill one more group of 4. The field shares the bound for ids, so that bound
    // can't drop below 44 without refusing such secrets.
    std::string secret{};  // base64 of 32 random bytes
    std::optional<std::uint64_t> seconds{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &PairingOffer::id, bounds::id),
                          schema::required("secret", &PairingOffer::secret, bounds::id),
                          schema::optional("seconds", &PairingOffer::seconds)};
    }
    bool operator==(const PairingOffer&) const = default;
};
struct PairingCancel {
    std::string id{};
    static constexpr auto fields() { return std::tuple{schema::required("id", &PairingCancel::id, bounds::id)}; }
    bool operator==(const PairingCancel&) const = default;
};
struct DeviceRevoke {
    std::string device{};
    static constexpr auto fields() { return std::tuple{schema::required("device", &DeviceRevoke::device, bounds::id)}; }
    bool operator==(const DeviceRevoke&) const = default;
};
// Both members are required, so a relay can't be configured with only one of them. Turning it off
// is a separate kind, RelayDisable, rather than an empty url here.
struct RelayConfigure {
    std::string url{};
    std::string token{};
    static constexpr auto fields() {
        return std::tuple{schema::required("url", &RelayConfigure::url, bounds::path),
                          schema::required("token", &RelayConfigure::token, bounds::path)};
    }
    bool operator==(const RelayConfigure&) const = default;
};
struct RelayDisable {
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const RelayDisable&) const = default;
};
struct PhoneSettings {
    std::optional<std::string> name{};
    // An omitted keep_size decodes to false, not to "unchanged", while an omitted name stays
    // visible as nullopt. A client that wants it true has to send it each time.
    bool keep_size = false;
    static constexpr auto fields() {
        return std::tuple{schema::optional("name", &PhoneSettings::name, bounds::name),
                          schema::defaulted("keep_size", &PhoneSettings::keep_size)};
    }
    bool operator==(const PhoneSettings&) const = default;
};
struct RestoreSize {
    std::string session{};
    static constexpr auto fields() {
        return std::tuple{schema::required("session", &RestoreSize::session, bounds::id)};
    }
    bool operator==(const RestoreSize&) const = default;
};
struct Layout {
    // The bound given here is for the list itself; what each entry may contain is declared with
    // LayoutProject. An empty list is still a valid value of this type, but the member must be
    // present.
    std::vector<LayoutProject> projects{};
    static constexpr auto fields() {
        return std::tuple{schema::required("projects", &Layout::projects, bounds::projects)};
    }
    bool operator==(const Layout&) const = default;
};
struct ProjectIconPut {
    // Stands where other requests have an id. ControlRequest::name_of accepts "hash" for that
    // reason, so renaming it on the wire would leave unreadable icon requests without a name to
    // answer to.
    std::string hash{};
    std::string data{};  // base64 PNG
    static constexpr auto fields() {
        return std::tuple{schema::required("hash", &ProjectIconPut::hash, bounds::id),
                          schema::required("data", &ProjectIconPut::data, bounds::icon_data)};
    }
    bool operator==(const ProjectIconPut&) const = default;
};
struct ProjectIcon {
    std::string hash{};
    static constexpr auto fields() { return std::tuple{schema::required("hash", &ProjectIcon::hash, bounds::id)}; }
    bool operator==(const ProjectIcon&) const = default;
};
// Only id and project have to be present. Each other member is optional on its own, so a line may
// give cols without rows, or a prompt without an agent, and the handler has to cope with every
// combination.
struct Create {
    std::string id{};
    std::string project{};
    std::optional<std::string> directory{};
    std::optional<std::string> session{};
    std::optional<std::string> agent{};
    std::optional<std::string> prompt{};
    std::optional<std::uint16_t> cols{};
    std::optional<std::uint16_t> rows{};
    static constexpr auto fields() {
        return std::tuple{schema::required("id", &Create::id, bounds::id),
                          schema::required("project", &Create::project, bounds::id),
                          schema::optional("directory", &Create::directory, bounds::path),
                          schema::optional("session", &Create::session, bounds::id),
                          schema::optional("agent", &Create::agent, bounds::word),
                          schema::optional("prompt", &Create::prompt, bounds::typed),
                          schema::optional("cols", &Create::cols),
                          schema::optional("rows", &Create::rows)};
    }
    bool operator==(const Create&) const = default;
};

}  // namespace control_request

// Wraps the variant so that the tag table, the codec entry points and the alternatives share one
// name. The aliases let callers write ControlRequest::Close while the structs themselves stay at
// namespace scope.
struct ControlRequest {
    using Close = control_request::Close;
    using Rename = control_request::Rename;
    using SessionEditDone = control_request::SessionEditDone;
    using DeviceApprove = control_request::DeviceApprove;
    using DeviceDeny = control_request::DeviceDeny;
    using Shutdown = control_request::Shutdown;
    using Prompt = control_request::Prompt;
    using Upgrade = control_request::Upgrade;
    using TranscriptOpen = control_request::TranscriptOpen;
    using TranscriptOlder = control_request::TranscriptOlder;
    using TranscriptClose = control_request::TranscriptClose;
    using Keys = control_request::Keys;
    using ReadScreen = control_request::ReadScreen;
    using TranscriptImage = control_request::TranscriptImage;
    using Drop = control_request::Drop;
    using Complete = control_request::Complete;
    using NetworkStatus = control_request::NetworkStatus;
    using NetworkEnable = control_request::NetworkEnable;
    using PairingOffer = control_request::PairingOffer;
    using PairingCancel = control_request::PairingCancel;
    using DeviceRevoke = control_request::DeviceRevoke;
    using RelayConfigure = control_request::RelayConfigure;
    using RelayDisable = control_request::RelayDisable;
    using PhoneSettings = control_request::PhoneSettings;
    using RestoreSize = control_request::RestoreSize;
    using Layout = control_request::Layout;
    using ProjectIconPut = control_request::ProjectIconPut;
    using ProjectIcon = control_request::ProjectIcon;
    using Create = control_request::Create;

    using Value =
        std::variant<Close, Rename, SessionEditDone, DeviceApprove, DeviceDeny, Shutdown, Prompt, Upgrade,
                     TranscriptOpen, TranscriptOlder, TranscriptClose, Keys, ReadScreen, TranscriptImage, Drop,
                     Complete, NetworkStatus, NetworkEnable, PairingOffer, PairingCancel, DeviceRevoke, RelayConfigure,
                     RelayDisable, PhoneSettings, RestoreSize, Layout, ProjectIconPut, ProjectIcon, Create>;
    // A default-constructed request holds the first alternative, a Close with an empty session, so
    // assign a real one before sending.
    Value value;

    static constexpr std::string_view enum_name = "ControlRequest";
    // Used by name_of as well as by the codec, so the two agree on where the kind is found.
    static constexpr std::string_view tag_member = "type";
    // Parallel to Value: entry n names alternative n. Close is index 0 and gives "close"; Prompt
    // is index 6 and gives "prompt". Insert, remove or reorder in both lists together and adjust
    // the count, because swapping two entries would still compile and send requests under the
    // wrong kind.
    static constexpr std::array<std::string_view, 29> tags = {"close",
                                                              "rename",
                                                              "session_edit_done",
                                                              "device_approve",
                                                              "device_deny",
                                                              "shutdown",
                                                              "prompt",
                                                              "upgrade",
                                                              "transcript_open",
                                                              "transcript_older",
                                                              "transcript_close",
                                                              "keys",
                                                              "read_screen",
                                                              "transcript_image",
                                                              "drop",
                                                              "complete",
                                                              "network_status",
                                                              "network_enable",
                                                              "pairing_offer",
                                                              "pairing_cancel",
                                                              "device_revoke",
                                                              "relay_configure",
                                                              "relay_disable",
                                                              "phone_settings",
                                                              "restore_size",
                                                              "layout",
                                                              "project_icon_put",
                                                              "project_icon",
                                                              "create"};

    // The variant's tag, as in "type".
    std::string_view type() const { return tags[value.index()]; }

    // Fills the variant from one line, going by its tag and then by the chosen struct's fields().
    // The result is a Decoded, so check it for failure before using the request.
    static Decoded<ControlRequest> deserialize(std::string_view line);
    // The kind and id ("hash" for a project icon) of a request line, when it names them
    // within their bounds: how a request that cannot be read is still answered.
    struct Name {
        // Copied as the client sent it, without a lookup in tags, so it may name a kind this
        // program doesn't know.
        std::string type;
        std::string id;
    };
    // Looks only at the top-level members and ignores the rest, so a line with a bad or missing
    // field can still be named. For {"type":"prompt","id":"7"} it yields "prompt" and "7", though
    // session and text are absent. It gives nullopt when the line isn't a JSON object, when the
    // kind or id is lacking, or when the id exceeds its bound. If a member is repeated, the last
    // one counts.
    static std::optional<Name> name_of(std::string_view line);
    std::string serialize() const;
    // Compares the variants: requests of different kinds are unequal, and those of the same kind
    // are compared member by member.
    bool operator==(const ControlRequest&) const = default;
};
// Evaluated during compilation, which is why every fields() is constexpr. Plain numbers and
// booleans pass without a bound, as epoch and submit do; give new strings and lists one in their
// schema entry.
static_assert(schema::all_bounded<ControlRequest>(), "every member of a request declares its bound");

}  // namespace protocol
