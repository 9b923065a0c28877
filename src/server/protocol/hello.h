/*
 * Describes the two messages as tagged variants for the codec. Each alternative lists its members
 * in fields(), while Hello and AttachReply name the member that carries the tag and the tag texts.
 * A member left out of fields() would still count in operator== but would not reach the line. For
 * example, {"role":"control","protocol":1} gives a Control whose protocol is 1.
 */
#pragma once

// The first line of every connection, and the attach reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"
#include "server/protocol/records.h"
#include "server/protocol/workspace.h"

namespace protocol {

// The protocol version every client sends and the daemon announces.
inline constexpr std::uint32_t kProtocolVersion = 1;

// The alternatives of `Hello`, complete before the variant that holds them.
namespace hello {

struct Control {
    std::uint32_t protocol = kProtocolVersion;
    static constexpr auto fields() { return std::tuple{schema::required("protocol", &Control::protocol)}; }
    bool operator==(const Control&) const = default;
};
struct Attach {
    std::uint32_t protocol = kProtocolVersion;
    std::string session{};
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint16_t width = 0;   // pixels
    std::uint16_t height = 0;  // pixels
    // Empty means that no create value was given; the field is marked to be written as null then,
    // a mark that cols and rows in Attached do not have.
    std::optional<CreateSession> create{};
    bool watch = false;
    bool drive = false;
    // The required members must be in the line, while a missing width, height, watch or drive
    // keeps its initial 0 or false. session names its bound, bounds::id; the uint16_t members can
    // hold 0 to 65535.
    static constexpr auto fields() {
        return std::tuple{schema::required("protocol", &Attach::protocol),
                          schema::required("session", &Attach::session, bounds::id),
                          schema::required("cols", &Attach::cols),
                          schema::required("rows", &Attach::rows),
                          schema::defaulted("width", &Attach::width),
                          schema::defaulted("height", &Attach::height),
                          schema::optional("create", &Attach::create).written_null().needs_element(),
                          schema::defaulted("watch", &Attach::watch),
                          schema::defaulted("drive", &Attach::drive)};
    }
    bool operator==(const Attach&) const = default;
};
struct Workspace {
    std::uint32_t protocol = kProtocolVersion;
    // A tagged variant of its own: its tag sits inside the request object, apart from the role of
    // the hello around it.
    WorkspaceRequest request{};
    static constexpr auto fields() {
        return std::tuple{schema::required("protocol", &Workspace::protocol),
                          schema::required("request", &Workspace::request)};
    }
    bool operator==(const Workspace&) const = default;
};

}  // namespace hello

struct Hello {
    using Control = hello::Control;
    using Attach = hello::Attach;
    using Workspace = hello::Workspace;

    using Value = std::variant<Control, Attach, Workspace>;
    Value value;

    static constexpr std::string_view enum_name = "Hello";
    static constexpr std::string_view tag_member = "role";
    // In the order of the alternatives in Value: "attach" is at index 1, and so is Attach. Adding
    // or moving an alternative means changing both lists together.
    static constexpr std::array<std::string_view, 3> tags = {"control", "attach", "workspace"};

    // One line without its line feed; surrounding white space is allowed.
    static Decoded<Hello> deserialize(std::string_view line);
    // The compact line without its line feed.
    std::string serialize() const;
    bool operator==(const Hello&) const = default;
};
// Checked while compiling, so a member added to a hello without the bound that all_bounded looks
// for stops the build instead of showing up at run time.
static_assert(schema::all_bounded<Hello>(), "every member of a hello declares its bound");

// The alternatives of `AttachReply`, complete before the variant that holds them.
namespace attach_reply {

struct Attached {
    bool created = false;
    // No value differs from 0 here: a reply may leave out cols, rows or both.
    std::optional<std::uint16_t> cols{};
    std::optional<std::uint16_t> rows{};
    static constexpr auto fields() {
        return std::tuple{schema::required("created", &Attached::created), schema::optional("cols", &Attached::cols),
                          schema::optional("rows", &Attached::rows)};
    }
    bool operator==(const Attached&) const = default;
};
struct Error {
    std::string message{};
    static constexpr auto fields() { return std::tuple{schema::required("message", &Error::message)}; }
    bool operator==(const Error&) const = default;
};

}  // namespace attach_reply

struct AttachReply {
    using Attached = attach_reply::Attached;
    using Error = attach_reply::Error;

    using Value = std::variant<Attached, Error>;
    Value value;

    static constexpr std::string_view enum_name = "AttachReply";
    static constexpr std::string_view tag_member = "type";
    // Same order as Value: index 0 is Attached and index 1 is Error.
    static constexpr std::array<std::string_view, 2> tags = {"attached", "error"};

    static Decoded<AttachReply> deserialize(std::string_view line);
    std::string serialize() const;
    bool operator==(const AttachReply&) const = default;
};

}  // namespace protocol
