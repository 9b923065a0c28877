/*
 * Describes workspace requests and replies as plain structs whose fields() tables tell the codec
 * how to read and write them. A request is a variant of twelve operations, chosen by the op
 * member; a reply is one flat record. The order in a fields() table is both the order of the
 * written JSON members and, in array form, the position of each, so reordering entries changes the
 * format. A missing required member is an error, a defaulted one keeps the struct's initial value,
 * and an optional one stays unset.
 */
#pragma once

// The one request of a workspace connection and the daemon's reply to it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/protocol/bounds.h"
#include "server/protocol/codec.h"

namespace protocol {

// The alternatives of `WorkspaceRequest`, complete before the variant that holds them.
namespace workspace_request {

struct List {
    std::string path{};
    static constexpr auto fields() { return std::tuple{schema::required("path", &List::path, bounds::path)}; }
    bool operator==(const List&) const = default;
};
struct Read {
    std::string path{};
    std::uint64_t offset = 0;
    // The 0 is no default for requests: limit is required, and a request without it is refused.
    std::uint64_t limit = 0;
    static constexpr auto fields() {
        return std::tuple{schema::required("path", &Read::path, bounds::path),
                          schema::defaulted("offset", &Read::offset), schema::required("limit", &Read::limit)};
    }
    bool operator==(const Read&) const = default;
};
struct Tail {
    std::string path{};
    std::uint64_t limit = 0;
    static constexpr auto fields() {
        return std::tuple{schema::required("path", &Tail::path, bounds::path), schema::required("limit", &Tail::limit)};
    }
    bool operator==(const Tail&) const = default;
};
// Has the same shape as List, Download and Delete. The alternative held in the variant is what
// tells them apart, so they need to stay separate types.
struct Stamp {
    std::string path{};
    static constexpr auto fields() { return std::tuple{schema::required("path", &Stamp::path, bounds::path)}; }
    bool operator==(const Stamp&) const = default;
};
// Takes many paths under one limit, and the list has its own bound, listed_paths, in place of the
// bound for a single path.
struct LineCounts {
    std::vector<std::string> paths{};
    std::uint64_t limit = 0;
    static constexpr auto fields() {
        return std::tuple{schema::required("paths", &LineCounts::paths, bounds::listed_paths),
                          schema::required("limit", &LineCounts::limit)};
    }
    bool operator==(const LineCounts&) const = default;
};
struct Git {
    std::string dir{};
    std::vector<std::string> args{};
    std::optional<std::string> input{};  // base64 of git's standard input
    bool operation = false;
    std::optional<std::uint64_t> timeout{};
    // written_null makes an unset input or timeout appear as null instead of being left out. Both
    // read null as unset, whereas operation is a plain bool and refuses null. In array form the
    // last three may be missing: ["git","/r",["status"]] is enough.
    static constexpr auto fields() {
        return std::tuple{
            schema::required("dir", &Git::dir, bounds::path), schema::required("args", &Git::args, bounds::arguments),
            schema::optional("input", &Git::input, bounds::git_input).written_null(),
            schema::defaulted("operation", &Git::operation), schema::optional("timeout", &Git::timeout).written_null()};
    }
    bool operator==(const Git&) const = default;
};
struct Download {
    std::string path{};
    static constexpr auto fields() { return std::tuple{schema::required("path", &Download::path, bounds::path)}; }
    bool operator==(const Download&) const = default;
};
// length is required, so a request that does not announce its content size is refused; a negative
// one is refused too, the type being unsigned.
struct Write {
    std::string path{};
    std::uint64_t length = 0;  // content bytes that follow the hello line
    static constexpr auto fields() {
        return std::tuple{schema::required("path", &Write::path, bounds::path),
                          schema::required("length", &Write::length)};
    }
    bool operator==(const Write&) const = default;
};
struct Upload {
    std::string dir{};
    std::string name{};
    std::uint64_t length = 0;  // content bytes that follow the hello line
    // The name's bytes in base64 when they are not UTF-8, which "name" can only show.
    std::optional<std::string> name_bytes{};
    // name stays required even when name_bytes is sent. Without written_null an unset name_bytes
    // is left out of the text, unlike the unset members of Git.
    static constexpr auto fields() {
        return std::tuple{schema::required("dir", &Upload::dir, bounds::path),
                          schema::required("name", &Upload::name, bounds::path),
                          schema::required("length", &Upload::length),
                          schema::optional("name_bytes", &Upload::name_bytes, bounds::encoded_path)};
    }
    bool operator==(const Upload&) const = default;
};
struct Create {
    std::string path{};
    // False when the member is missing, and still written when false, as its table entry lacks
    // only_if_true.
    bool directory = false;
    static constexpr auto fields() {
        return std::tuple{schema::required("path", &Create::path, bounds::path),
                          schema::defaulted("directory", &Create::directory)};
    }
    bool operator==(const Create&) const = default;
};
struct Move {
    std::string path{};
    std::string to{};
    static constexpr auto fields() {
        return std::tuple{schema::required("path", &Move::path, bounds::path),
                          schema::required("to", &Move::to, bounds::path)};
    }
    bool operator==(const Move&) const = default;
};
struct Delete {
    std::string path{};
    static constexpr auto fields() { return std::tuple{schema::required("path", &Delete::path, bounds::path)}; }
    bool operator==(const Delete&) const = default;
};

}  // namespace workspace_request

struct WorkspaceRequest {
    using List = workspace_request::List;
    using Read = workspace_request::Read;
    using Tail = workspace_request::Tail;
    using Stamp = workspace_request::Stamp;
    using LineCounts = workspace_request::LineCounts;
    using Git = workspace_request::Git;
    using Download = workspace_request::Download;
    using Write = workspace_request::Write;
    using Upload = workspace_request::Upload;
    using Create = workspace_request::Create;
    using Move = workspace_request::Move;
    using Delete = workspace_request::Delete;

    using Value = std::variant<List, Read, Tail, Stamp, LineCounts, Git, Download, Write, Upload, Create, Move, Delete>;
    // A default-constructed request holds a List with an empty path, List being the first
    // alternative.
    Value value;

    static constexpr std::string_view enum_name = "WorkspaceRequest";
    static constexpr std::string_view tag_member = "op";
    // The names must follow the order of the alternatives in Value, since the position is what
    // links them: line_counts is at index 4 and so is LineCounts. A new operation needs an entry
    // in both at the same place, and one put in the middle shifts the numeric tags that array
    // requests may use.
    static constexpr std::array<std::string_view, 12> tags = {"list",        "read",   "tail",     "stamp",
                                                              "line_counts", "git",    "download", "write",
                                                              "upload",      "create", "move",     "delete"};

    // The request alone, as one JSON text, with the errors it gives inside a workspace hello.
    static Decoded<WorkspaceRequest> deserialize(std::string_view text);
    // Written through encode_line, with op first and the members after it in table order.
    std::string serialize() const;
    bool operator==(const WorkspaceRequest&) const = default;
};

// One entry of a directory listing.
struct ListEntry {
    std::string name{};
    bool dir = false;
    std::optional<std::uint64_t> size{};
    std::optional<std::uint64_t> modified{};

    static constexpr std::string_view record_name = "ListEntry";
    // A false dir and an unset size or modified are left out, so an entry can be as short as
    // {"name":"x"}, and an entry without dir reads as false.
    static constexpr auto fields() {
        return std::tuple{
            schema::required("name", &ListEntry::name), schema::defaulted("dir", &ListEntry::dir).only_if_true(),
            schema::optional("size", &ListEntry::size), schema::optional("modified", &ListEntry::modified)};
    }
    bool operator==(const ListEntry&) const = default;
};

// The daemon's reply line on a workspace connection; only present members are written.
struct WorkspaceReply {
    std::optional<std::string> error{};
    std::optional<std::string> message{};
    std::optional<std::vector<ListEntry>> entries{};
    std::optional<std::uint64_t> size{};
    std::optional<std::uint64_t> length{};  // content bytes that follow the reply line
    bool stream = false;                    // a content stream follows the reply line
    std::optional<std::int32_t> status{};
    // Called stderr in the JSON; in C++ that name is a macro of the standard I/O header, so the
    // member needs another.
    std::optional<std::string> stderr_text{};
    std::optional<std::string> stamp{};
    std::optional<std::map<std::string, std::uint64_t>> counts{};  // written in ascending byte order of the paths
    std::optional<std::string> path{};
    std::optional<std::string> name{};
    bool trashed = false;

    static constexpr std::string_view record_name = "WorkspaceReply";
    // None of these members is required, so {} is a valid reply and equals a default
    // WorkspaceReply. stream and trashed are written only when true; a missing one reads as false.
    static constexpr auto fields() {
        return std::tuple{schema::optional("error", &WorkspaceReply::error),
                          schema::optional("message", &WorkspaceReply::message),
                          schema::optional("entries", &WorkspaceReply::entries),
                          schema::optional("size", &WorkspaceReply::size),
                          schema::optional("length", &WorkspaceReply::length),
                          schema::defaulted("stream", &WorkspaceReply::stream).only_if_true(),
                          schema::optional("status", &WorkspaceReply::status),
                          schema::optional("stderr", &WorkspaceReply::stderr_text),
                          schema::optional("stamp", &WorkspaceReply::stamp),
                          schema::optional("counts", &WorkspaceReply::counts),
                          schema::optional("path", &WorkspaceReply::path),
                          schema::optional("name", &WorkspaceReply::name),
                          schema::defaulted("trashed", &WorkspaceReply::trashed).only_if_true()};
    }
    bool operator==(const WorkspaceReply&) const = default;

    // Unlike a request, a reply is decoded as a document, so its errors carry a line and column.
    static Decoded<WorkspaceReply> deserialize(std::string_view line);
    std::string serialize() const;
};

}  // namespace protocol
