/*
 * Runs one polling coroutine per subscription and a separate coroutine for each older page
 * requested. Both take room from the connection first, read the file in a blocking job, then send
 * the page as an event. They share the Subscription: its epoch tells which backlog a page belongs
 * to, and its anchor and file, guarded by a mutex, let an older page continue the chain in the
 * accepted file. Subscriptions owns the polling tasks by id, and erasing an entry aborts its task.
 */
#include "server/transcript/subscription.h"

#include "server/core/log.h"

#include <sys/stat.h>

namespace server::transcript {

using protocol::ControlEvent;
using protocol::TranscriptKind;

// Events are named before they are sent: g++ 12 destroys a temporary inside a co_await
// expression twice.

namespace {

ControlEvent page_event(const Subscription& subscription, TranscriptKind kind, std::uint32_t epoch, Page page) {
    return ControlEvent{
        ControlEvent::Transcript{subscription.id, kind, epoch, std::move(page.rows), page.start, page.more}};
}

// Start 0 and no more rows tell the receiver that there is nothing older to ask for.
ControlEvent empty_backlog(const Subscription& subscription, std::uint32_t epoch) {
    return ControlEvent{ControlEvent::Transcript{subscription.id, TranscriptKind::backlog, epoch, {}, 0, false}};
}

// fetch_add returns the value before the addition, so the first backlog carries epoch 1.
std::uint32_t next_epoch(Subscription& subscription) { return subscription.epoch.fetch_add(1) + 1; }

// What the blocking job hands back. The Claude state was moved into the job, so it has to return
// with the result.
struct Polled {
    base::Result<ReadResult> result;
    std::optional<ClaudeState> claude;
    bool refused = false;
};

// Whether a fresh backlog comes from the file that met the access rule, or from another that
// meets it now: then the path still names that file, and it is the one followed from here on.
bool may_read(Subscription& sub, const read::Backlog& backlog) {
    // Runs after the page was read but before anything is sent. On the first backlog no file is
    // recorded yet, so the access rule is asked. The stat afterwards ties the answer to the file
    // that was read: if the path was switched in between, the two ids differ and the page is
    // refused.
    const FileId found{backlog.device, backlog.inode};
    if (sub.file() == found) return true;
    if (!sub.access.allows(sub.path)) return false;
    struct stat info{};
    if (::stat(sub.path.c_str(), &info) != 0 || FileId{info.st_dev, info.st_ino} != found) return false;
    sub.set_file(found);
    return true;
}

runtime::Task<void> follow(std::shared_ptr<Subscription> subscription, std::size_t limit,
                           std::chrono::milliseconds poll) {
    Subscription& sub = *subscription;
    std::optional<Cursor> cursor;
    std::optional<ClaudeState> claude;
    bool backlog_sent = false;
    for (;;) {
        // Waiting here, before the read, keeps a slow connection from piling up parsed pages.
        auto room = co_await sub.pages->room_for(page_room_bytes);
        // The job holds the shared pointer itself, so the subscription outlives a cancelled follow
        // task while the job still runs.
        auto read = [subscription, cursor, limit, claude = std::move(claude)]() mutable {
            auto result = read_page(subscription->path, subscription->format, cursor, limit, claude);
            const auto* backlog = result ? std::get_if<read::Backlog>(&*result) : nullptr;
            // Only a backlog is checked: an append comes from the file the cursor names, and that
            // cursor was set from an accepted backlog.
            const bool refused = backlog && !may_read(*subscription, *backlog);
            return Polled{std::move(result), std::move(claude), refused};
        };
        std::optional<Polled> polled;
        try {
            polled.emplace(co_await runtime::blocking(std::move(read)));
        } catch (...) {
            co_return;  // the blocking job failed, or the task was cancelled
        }
        claude = std::move(polled->claude);
        bool more_waiting = false;
        std::optional<ControlEvent> event;
        if (polled->refused) {
            log::warn(log::transcript, "会话记录换成了不许读的文件", {{"path", sub.path}});
            ControlEvent refusal{ControlEvent::TranscriptError{sub.id, "not-allowed"}};
            co_await sub.events.send(std::move(refusal));
            co_return;
        }
        if (!polled->result) {
            // An error before the first backlog ends the subscription; after it, the error is
            // passed over and the next poll tries again.
            if (!backlog_sent) {
                log::debug(log::transcript, "读不了会话记录",
                           {{"err", polled->result.error().text()}, {"path", sub.path}});
                ControlEvent refusal{ControlEvent::TranscriptError{sub.id, "unreadable"}};
                co_await sub.events.send(std::move(refusal));
                co_return;
            }
        } else if (std::holds_alternative<read::NothingNew>(*polled->result)) {
            // The file does not exist yet. One empty backlog gives the receiver an epoch to start
            // from, and later polls stay silent until the file appears.
            if (!backlog_sent) event = empty_backlog(sub, next_epoch(sub));
        } else if (auto* backlog = std::get_if<read::Backlog>(&*polled->result)) {
            cursor = Cursor{backlog->device, backlog->inode, backlog->page.end};
            sub.set_anchor(claude ? claude->stored_anchor() : std::nullopt);
            event = page_event(sub, TranscriptKind::backlog, next_epoch(sub), std::move(backlog->page));
        } else if (auto* append = std::get_if<read::Append>(&*polled->result)) {
            // The cursor is set here, since read_page answers with an append only when it was
            // given one. It moves on even when no row came out, so those lines are not read again.
            cursor->offset = append->page.end;
            more_waiting = append->page.more;
            if (!append->page.rows.empty())
                event = page_event(sub, TranscriptKind::append, sub.epoch.load(), std::move(append->page));
        } else {  // reset: the file is gone
            // Without a cursor, a file that appears later under the path is read as a fresh
            // backlog.
            cursor.reset();
            claude.reset();
            sub.set_anchor(std::nullopt);
            event = empty_backlog(sub, next_epoch(sub));
        }
        if (event) {
            const bool is_backlog = std::get<ControlEvent::Transcript>(event->value).kind == TranscriptKind::backlog;
            if (!co_await sub.pages->send(*event, std::move(room), nullptr)) co_return;
            backlog_sent = backlog_sent || is_backlog;
        }
        // Lets go of the share before the sleep, so a poll that sent nothing does not hold room
        // while idle.
        room = runtime::PartyShare();
        if (!more_waiting) co_await runtime::sleep_for(poll);
    }
}

struct OlderRead {
    base::Result<Page> page;
    std::optional<ClaudeState> claude;
};

runtime::Task<void> read_older(std::shared_ptr<Subscription> subscription, std::uint32_t epoch, std::uint64_t before,
                               std::size_t limit, std::shared_ptr<const void> place) {
    Subscription& sub = *subscription;
    auto room = co_await sub.pages->room_for(page_room_bytes);
    const auto anchor = sub.anchor();
    // The chain filter can only resume exactly where the last backward page stopped. With the
    // anchor at 9000, a request before 9000 continues the chain, and one before 7000 is read
    // without the filter.
    const bool chained = sub.format == Format::claude && anchor && anchor->backlog_start == before;
    const auto file = sub.file();
    if (!file) co_return;
    auto read = [path = sub.path, format = sub.format, before, limit, chained, anchor, file] {
        std::optional<ClaudeState> claude;
        if (chained) claude = ClaudeState::from_anchor(path, *anchor);
        // Passing `file` makes the read fail if the path now names another file than the accepted
        // one.
        auto page = read_rows(path, format, before, limit, claude ? &*claude : nullptr, file);
        return OlderRead{std::move(page), std::move(claude)};
    };
    std::optional<OlderRead> older;
    try {
        older.emplace(co_await runtime::blocking(std::move(read)));
    } catch (...) {
        co_return;
    }
    // A backlog sent during the read has changed the epoch, so this page's offsets and the anchor
    // belong to an earlier view and are dropped.
    if (!older->page || sub.epoch.load() != epoch) co_return;
    // Stored before the send, so a request for the next older page finds the chain where this one
    // left it.
    if (chained) sub.set_anchor(older->claude->stored_anchor());
    const ControlEvent event = page_event(sub, TranscriptKind::older, epoch, std::move(*older->page));
    co_await sub.pages->send(event, std::move(room), std::move(place));
}

}  // namespace

// Returns a copy taken under the lock, because the follow task may replace the anchor while an
// older page is being read.
std::optional<Anchor> Subscription::anchor() const {
    std::lock_guard lock(mutex_);
    return anchor_;
}

void Subscription::set_anchor(std::optional<Anchor> anchor) {
    std::lock_guard lock(mutex_);
    anchor_ = std::move(anchor);
}

std::optional<FileId> Subscription::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

void Subscription::set_file(FileId file) {
    std::lock_guard lock(mutex_);
    file_ = file;
}

OpenTranscript open_transcript(runtime::Executor executor, std::string id, std::string path, Format format,
                               TranscriptAccess access, std::optional<std::uint64_t> limit, EventSender events,
                               std::shared_ptr<PageOutlet> pages, std::chrono::milliseconds poll) {
    auto subscription = std::make_shared<Subscription>();
    subscription->id = std::move(id);
    subscription->path = std::move(path);
    subscription->format = format;
    subscription->access = std::move(access);
    subscription->events = std::move(events);
    subscription->pages = std::move(pages);
    auto task = runtime::spawn(std::move(executor), follow(subscription, page_rows(limit), poll));
    return OpenTranscript(std::move(task), std::move(subscription));
}

void spawn_older(runtime::Executor executor, std::shared_ptr<Subscription> subscription, std::uint32_t epoch,
                 std::uint64_t before, std::optional<std::uint64_t> limit, std::shared_ptr<const void> place) {
    // A cheap early exit; read_older compares again after its read, when the epoch may have moved.
    if (epoch != subscription->epoch.load()) return;
    runtime::spawn(std::move(executor),
                   read_older(std::move(subscription), epoch, before, page_rows(limit), std::move(place)));
}

std::optional<std::string> Subscriptions::open(const protocol::ControlRequest::TranscriptOpen& request,
                                               std::expected<TranscriptAccess, std::string> access, EventSender events,
                                               std::shared_ptr<PageOutlet> pages) {
    // Closing first frees the place: with 256 open, reopening one of those ids still fits. It also
    // means a refused request ends the earlier subscription.
    close(request.id);
    if (!access) return std::move(access.error());
    if (table_.size() >= limit) return "busy";
    const auto format = agent_format(request.agent);
    if (!format) return "unknown-agent";
    table_.insert_or_assign(request.id,
                            open_transcript(executor_, request.id, request.path, *format, std::move(*access),
                                            request.limit, std::move(events), std::move(pages), poll_));
    return std::nullopt;
}

void Subscriptions::older(const protocol::ControlRequest::TranscriptOlder& request, std::shared_ptr<const void> place) {
    const auto found = table_.find(request.id);
    // An unknown id is ignored without an event, and `place` is let go on return.
    if (found == table_.end()) return;
    spawn_older(executor_, found->second.subscription(), request.epoch, request.before, request.limit,
                std::move(place));
}

void Subscriptions::close(const std::string& id) { table_.erase(id); }

}  // namespace server::transcript
