/*
 * Turns a JSON-lines file into pages of rows, walking backwards from an offset or forwards from
 * where the last read stopped. Both directions parse a line through row_of_line, then use the
 * links between entries to leave out abandoned conversation branches. A ClaudeState carries the
 * chain position and the recently seen entries from one read to the next; a null state turns that
 * filter off. read_page picks the direction: it tries an append after the cursor and falls back to
 * a fresh backlog when the file or its chain no longer fits.
 */
#include "server/transcript/rows.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "server/transcript/lines.h"
#include "server/transcript/skipped.h"

namespace server::transcript {

using nlohmann::json;

namespace {

// What the backward walk has decided about a row; undecided means its fate hangs on an older line
// not reached yet.
enum class Mark { keep, drop, undecided };

struct MarkedRow {
    protocol::TranscriptRow row;
    Mark mark = Mark::undecided;
};

// The row of one line, or none, and the parsed entry's link for the chain decisions.
struct LineRow {
    std::optional<MadeRow> row;
    std::optional<EntryLink> link;  // none for lines that are not JSON
};

LineRow row_of_line(Format format, std::string_view path, const Line& line, bool sidechains) {
    if (line.oversized) {
        json placeholder = omitted_row(line.length, nullptr);
        // Measured before the placeholder is moved away. The page's byte budget counts this
        // serialized size, not the length of the line it replaces.
        const std::size_t size = placeholder.dump().size();
        return {MadeRow{protocol::TranscriptRow{line.at, std::move(placeholder)}, size}, {}};
    }
    if (line.content.empty()) return {};
    auto entry = parse_line(line.content);
    if (!entry) {
        note_skipped_line(path, line.at, line.length);
        return {};
    }
    // Taken before make_row, which receives the entry by move.
    EntryLink link = entry_link(*entry, sidechains);
    return {make_row(format, line.at, std::move(*entry), line.content.size()), std::move(link)};
}

// Moves the anchor past an entry just accepted into the chain. A boundary resets it even if it has
// a parent, so the next older linked entry starts a new stretch; an entry without a parent ends
// the chain.
void advance(ChainAnchor& anchor, const Link& link) {
    if (link.is_boundary)
        anchor = {};
    else if (!link.parent)
        anchor = {ChainAnchor::State::done, {}};
    else
        anchor = {ChainAnchor::State::wanting, *link.parent};
}

base::Result<Page> read_rows_in(const File& file, const std::string& path, Format format,
                                std::optional<std::uint64_t> before, std::size_t limit, ClaudeState* state) {
    auto size = file.size();
    if (!size) return base::fail(size.error());
    // An offset beyond the file's size falls back to the size; complete_end then cuts off a last
    // line that is still being written.
    auto end = complete_end(file, before && *before <= *size ? *before : *size);
    if (!end) return base::fail(end.error());
    const std::size_t page = page_rows(limit);
    const bool backlog = !before;
    const bool sidechains = is_sub_agent_path(path);

    std::vector<MarkedRow> made;  // newest first
    // Parent uuid to the positions in `made` of rows waiting for that parent. Positions stay valid
    // when the vector grows, where pointers would not.
    std::unordered_map<std::string, std::vector<std::size_t>> waiting;
    std::size_t total = 0;

    const auto each = [&](const Line& line) {
        LineRow made_line = row_of_line(format, path, line, sidechains);
        if (!state || !made_line.link) {
            if (made_line.row) {
                total += made_line.row->size;
                made.push_back({std::move(made_line.row->row), Mark::keep});
            }
        } else {
            const EntryLink& link = *made_line.link;
            // An entry whose link is Skip matches neither branch, so it adds no row.
            if (std::holds_alternative<NoLink>(link) && made_line.row) {
                total += made_line.row->size;
                made.push_back({std::move(made_line.row->row), Mark::keep});
            } else if (const Link* entry = std::get_if<Link>(&link)) {
                std::vector<std::size_t> group;
                // Rows that waited for this entry share its fate. Extracting the key also lets
                // waiting.empty() mean that nothing is left to settle.
                if (auto taken = waiting.extract(entry->uuid)) group = std::move(taken.mapped());
                if (backlog) {
                    state->remember(*entry);
                    // Lines arrive newest first, so the first message met is the newest one and
                    // later ones must not replace it.
                    if (entry->is_message && !state->last_message) state->last_message = entry->uuid;
                }
                if (made_line.row) {
                    total += made_line.row->size;
                    group.push_back(made.size());
                    made.push_back({std::move(made_line.row->row), Mark::undecided});
                }
                ChainAnchor& anchor = state->anchor;
                const auto mark_all = [&](Mark mark) {
                    for (const std::size_t index : group) made[index].mark = mark;
                };
                // Example: A has no parent, B's parent is A, C's is B. C is taken as the tip and B
                // is wanted, then B matches and A is wanted, then A matches and the state becomes
                // done.
                if (anchor.state == ChainAnchor::State::none_yet ||
                    (anchor.state == ChainAnchor::State::wanting && anchor.wanted == entry->uuid)) {
                    mark_all(Mark::keep);
                    advance(anchor, *entry);
                } else if (entry->is_prompt && entry->parent == anchor.wanted) {
                    // Example: P1 and P2 both have parent M, and P2 is on the chain. After P2 the
                    // anchor wants M, so P1 lands here and takes the replies waiting for it along.
                    mark_all(Mark::drop);  // an abandoned prompt beside the active one
                } else if (!entry->parent) {
                    // A root off the active chain has no older line that could decide it, so it
                    // stays with everything that waited for it.
                    mark_all(Mark::keep);
                } else {
                    // The parent lies further back in the file, so the whole group is handed on to
                    // wait under the parent's uuid.
                    auto& list = waiting[*entry->parent];
                    list.insert(list.end(), group.begin(), group.end());
                }
                if (anchor.state == ChainAnchor::State::done) return Next::stop;
            }
        }
        const bool full = made.size() >= page || total >= backward_page_bytes;
        // A full page still reads on while rows wait for a parent, so it can exceed `page` rows;
        // backward_read_limit bounds that search.
        return full && waiting.empty() ? Next::stop : Next::more;
    };
    auto walked = read_lines_backward(file, *end, backward_read_limit, each);
    if (!walked) return base::fail(walked.error());

    const bool done = state && state->anchor.state == ChainAnchor::State::done;
    Page result;
    result.start = walked->start;
    result.end = *end;
    for (auto row = made.rbegin(); row != made.rend(); ++row) {
        // Once the chain has reached its root, a row still undecided never joined it and is
        // dropped. If the walk ended earlier, the row is kept because nothing spoke against it.
        const bool kept = row->mark == Mark::keep || (row->mark == Mark::undecided && !done);
        if (kept) result.rows.push_back(std::move(row->row));
    }
    // Older lines may remain in the file after the chain is done, but they are not offered as
    // further pages.
    result.more = result.start > 0 && !done;
    if (state) state->backlog_start = result.start;
    return result;
}

base::Result<Page> backlog_in(const File& file, const std::string& path, Format format, std::size_t limit,
                              std::optional<ClaudeState>& state) {
    if (format == Format::claude)
        state = ClaudeState::fresh(path);
    else
        state.reset();
    return read_rows_in(file, path, format, std::nullopt, limit, state ? &*state : nullptr);
}

// Rows appended after `from`; none when a prompt breaks the chain and a backlog is due.
base::Result<std::optional<Page>> append_in(const File& file, const std::string& path, Format format,
                                            std::uint64_t from, std::uint64_t to, ClaudeState* state) {
    Page page;
    page.start = from;
    std::size_t total = 0;
    bool chain_broke = false;
    const auto each = [&](const Line& line) {
        LineRow made_line = row_of_line(format, path, line, state && state->sub_agent);
        if (state && made_line.link) {
            const EntryLink& link = *made_line.link;
            if (std::holds_alternative<Skip>(link)) return Next::more;
            if (const Link* entry = std::get_if<Link>(&link)) {
                state->remember(*entry);
                // The rows gathered so far are given up too: the caller answers with a backlog,
                // which rebuilds both the state and the page.
                if (entry->is_prompt && !state->continues_chain(*entry)) {
                    chain_broke = true;
                    return Next::stop;
                }
                if (entry->is_message) state->last_message = entry->uuid;
            }
        }
        if (!made_line.row) return Next::more;
        total += made_line.row->size;
        page.rows.push_back(std::move(made_line.row->row));
        // Checked after the row is added, so even a row larger than the byte budget gets through
        // and the cursor can move on.
        if (total > append_page_bytes || page.rows.size() >= max_page_rows) {
            page.more = true;
            return Next::stop;
        }
        return Next::more;
    };
    auto end = read_lines_forward(file, from, to, each);
    if (!end) return base::fail(end.error());
    if (chain_broke) return std::optional<Page>{};
    // The offset after the last line handed over, so an unfinished line is read again by the next
    // poll.
    page.end = *end;
    return std::optional<Page>{std::move(page)};
}

}  // namespace

ClaudeState ClaudeState::fresh(std::string_view path) {
    ClaudeState state;
    state.sub_agent = is_sub_agent_path(path);
    return state;
}

ClaudeState ClaudeState::from_anchor(std::string_view path, const Anchor& anchor) {
    ClaudeState state = fresh(path);
    state.backlog_start = anchor.backlog_start;
    state.anchor = anchor.chain;
    return state;
}

std::optional<Anchor> ClaudeState::stored_anchor() const {
    if (!backlog_start) return std::nullopt;
    return Anchor{*backlog_start, anchor};
}

void ClaudeState::remember(const Link& link) {
    const Kind kind = link.is_message ? Kind::message : link.is_boundary ? Kind::boundary : Kind::other;
    auto [found, inserted] = recent.try_emplace(link.uuid, Entry{link.parent, kind});
    // A uuid seen again updates its entry in place. Queuing it twice would let the first copy's
    // eviction erase an entry whose second copy is still queued.
    if (!inserted) {
        found->second = Entry{link.parent, kind};
        return;
    }
    recent_order.push_back(link.uuid);
    if (recent_order.size() > recent_entry_limit) {
        recent.erase(recent_order.front());
        recent_order.pop_front();
    }
}

// Climbs from the prompt's parent over entries that are neither message nor boundary. With M2 as
// the newest message, a prompt whose parent is M2 continues the chain, and one whose parent is the
// earlier M1 does not. An ancestor no longer remembered counts as a break, which costs a fresh
// backlog.
bool ClaudeState::continues_chain(const Link& prompt) const {
    if (!last_message) return true;
    std::optional<std::string> at = prompt.parent;
    // The step bound ends the climb even if the parents form a loop.
    for (std::size_t steps = 0; steps <= recent_entry_limit; ++steps) {
        if (!at) return false;
        const auto found = recent.find(*at);
        if (found == recent.end()) return false;
        if (found->second.kind == Kind::boundary) return true;
        if (found->second.kind == Kind::message) return *at == *last_message;
        at = found->second.parent;
    }
    return false;
}

std::size_t page_rows(std::optional<std::uint64_t> limit) {
    if (!limit) return default_page_rows;
    // Clamped at 64 bits before the cast, so a huge limit cannot wrap. Applying it twice changes
    // nothing, which read_rows_in relies on for limits already clamped.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit, 1, max_page_rows));
}

base::Result<Page> read_rows(const std::string& path, Format format, std::optional<std::uint64_t> before,
                             std::size_t limit, ClaudeState* state, std::optional<FileId> only) {
    auto file = File::open(path.c_str());
    if (!file) return base::fail(file.error());
    struct stat info{};
    // Asks the open descriptor rather than the path, so the file compared is the very one read
    // below.
    if (only && (::fstat(file->fd(), &info) != 0 || FileId{info.st_dev, info.st_ino} != *only))
        return base::fail("换了文件");
    return read_rows_in(*file, path, format, before, limit, state);
}

base::Result<Page> read_backlog(const std::string& path, Format format, std::size_t limit,
                                std::optional<ClaudeState>& state) {
    auto file = File::open(path.c_str());
    if (!file) return base::fail(file.error());
    return backlog_in(*file, path, format, limit, state);
}

base::Result<ReadResult> read_page(const std::string& path, Format format, const std::optional<Cursor>& cursor,
                                   std::size_t limit, std::optional<ClaudeState>& state) {
    const int fd = base::open_regular_file(path.c_str()).release();
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            // Only a caller that had a position needs to be told that the file is gone.
            if (cursor) return ReadResult{read::Reset{}};
            return ReadResult{read::NothingNew{}};
        }
        return base::fail(base::Error::os(errno));
    }
    auto file = File::adopt(fd);
    struct stat info{};
    if (::fstat(file.fd(), &info) != 0) return base::fail(base::Error::os(errno));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The cursor holds only for the same file at no smaller size: with an offset of 500, a size of
    // 300 means truncation and leads to a backlog.
    if (cursor && cursor->device == info.st_dev && cursor->inode == info.st_ino && size >= cursor->offset) {
        if (size == cursor->offset) return ReadResult{read::NothingNew{}};
        auto append = append_in(file, path, format, cursor->offset, size, state ? &*state : nullptr);
        if (!append) return base::fail(append.error());
        if (*append) return ReadResult{read::Append{std::move(**append)}};
    }
    auto page = backlog_in(file, path, format, limit, state);
    if (!page) return base::fail(page.error());
    return ReadResult{read::Backlog{std::move(*page), info.st_dev, info.st_ino}};
}

}  // namespace server::transcript
