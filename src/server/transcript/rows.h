#pragma once

// Pages of transcript rows: backwards from an offset (backlog and older pages) and
// forwards from a cursor (appends), with the Claude conversation-chain filter.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/error.h"
#include "server/protocol/records.h"
#include "server/transcript/entry.h"

namespace server::transcript {

constexpr std::size_t default_page_rows = 200;
constexpr std::size_t max_page_rows = 500;
constexpr std::size_t backward_page_bytes = 4194305;
constexpr std::size_t append_page_bytes = 4194303;
constexpr std::uint64_t backward_read_limit = 33554432;
constexpr std::size_t recent_entry_limit = 20000;

// Where the backward walk of the active chain stands.
struct ChainAnchor {
    enum class State { none_yet, wanting, done } state = State::none_yet;
    std::string wanted;  // the uuid, while wanting
    bool operator==(const ChainAnchor&) const = default;
};

// Where the last backward page of a subscription stopped.
struct Anchor {
    std::uint64_t backlog_start = 0;
    ChainAnchor chain;
    bool operator==(const Anchor&) const = default;
};

// What a Claude follow task remembers between reads.
struct ClaudeState {
    enum class Kind { message, boundary, other };
    struct Entry {
        std::optional<std::string> parent;
        Kind kind = Kind::other;
    };

    std::optional<std::uint64_t> backlog_start;
    std::unordered_map<std::string, Entry> recent;
    std::deque<std::string> recent_order;
    std::optional<std::string> last_message;
    ChainAnchor anchor;
    bool sub_agent = false;

    static ClaudeState fresh(std::string_view path);
    // The state an older page continues from.
    static ClaudeState from_anchor(std::string_view path, const Anchor& anchor);
    std::optional<Anchor> stored_anchor() const;

    void remember(const Link& link);
    // Whether a new prompt follows on from the newest message.
    bool continues_chain(const Link& prompt) const;
};

struct Page {
    std::vector<protocol::TranscriptRow> rows;
    std::uint64_t start = 0;  // offset of the earliest line consumed (backward) or where the read began
    std::uint64_t end = 0;    // where the page ends
    bool more = false;
};

// A page limit as asked: 0 counts as 1, and no page holds more than 500 rows.
std::size_t page_rows(std::optional<std::uint64_t> limit);

// One file, whatever its name.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Reads backwards from `before` (the file's end when absent or beyond it); fails when the
// path no longer names the file `only`, if given.
base::Result<Page> read_rows(const std::string& path, Format format, std::optional<std::uint64_t> before,
                             std::size_t limit, ClaudeState* state, std::optional<FileId> only = std::nullopt);

// The last rows of the file; for Claude, `state` is replaced by a fresh one first.
base::Result<Page> read_backlog(const std::string& path, Format format, std::size_t limit,
                                std::optional<ClaudeState>& state);

struct Cursor {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;
};

namespace read {
struct NothingNew {};
struct Backlog {
    Page page;
    dev_t device = 0;
    ino_t inode = 0;
};
struct Append {
    Page page;
};
struct Reset {};
}  // namespace read
using ReadResult = std::variant<read::NothingNew, read::Backlog, read::Append, read::Reset>;

// What a poll of the file finds since `cursor`: nothing, an append, or a fresh backlog when
// the file is new, replaced, truncated or its chain broke; reset when it vanished.
base::Result<ReadResult> read_page(const std::string& path, Format format, const std::optional<Cursor>& cursor,
                                   std::size_t limit, std::optional<ClaudeState>& state);

}  // namespace server::transcript
