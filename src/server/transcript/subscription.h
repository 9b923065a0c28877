#pragma once

// Following a transcript for one control connection: a backlog page, then the rows the
// agent appends, and older pages on request, each as a "transcript" event with an epoch
// that changes with every backlog.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/protocol/control_event.h"
#include "server/protocol/control_request.h"
#include "server/runtime/channels.h"
#include "server/runtime/party_rooms.h"
#include "server/transcript/access.h"
#include "server/transcript/rows.h"

namespace server::transcript {

using EventSender = runtime::Sender<protocol::ControlEvent>;

constexpr std::chrono::milliseconds poll_interval{250};
// What reading one page may hold at once, its rows parsed and their line made: taken of the
// connection's room before the page is read.
constexpr std::size_t page_room_bytes = 3 * backward_page_bytes;

// Where a connection's pages go. A page takes room in the connection's account before it is
// read, and holds what its line needs of it until the line is written: a follow that cannot
// hand its page over does not read it.
class PageOutlet {
public:
    virtual runtime::Task<runtime::PartyShare> room_for(std::size_t bytes) = 0;
    // Sends `event` counted in `room`, holding `place` until it is written; false once the
    // connection is gone.
    virtual runtime::Task<bool> send(const protocol::ControlEvent& event, runtime::PartyShare room,
                                     std::shared_ptr<const void> place) = 0;

protected:
    ~PageOutlet() = default;
};

// Shared by the connection, the follow task and older-page tasks.
struct Subscription {
    std::string id;
    std::string path;
    Format format = Format::claude;
    TranscriptAccess access;
    EventSender events;  // refusals
    std::shared_ptr<PageOutlet> pages;
    std::atomic<std::uint32_t> epoch{0};

    std::optional<Anchor> anchor() const;
    void set_anchor(std::optional<Anchor> anchor);
    // The file that met the access rule; only it is read under the path.
    std::optional<FileId> file() const;
    void set_file(FileId file);

private:
    mutable std::mutex mutex_;
    std::optional<Anchor> anchor_;
    std::optional<FileId> file_;
};

// A follow task and its subscription; dropping it cancels the task.
class OpenTranscript {
public:
    OpenTranscript(runtime::TaskHandle task, std::shared_ptr<Subscription> subscription)
        : task_(std::move(task)), subscription_(std::move(subscription)) {}
    OpenTranscript(OpenTranscript&&) noexcept = default;
    OpenTranscript& operator=(OpenTranscript&& other) noexcept {
        task_.abort();
        task_ = std::move(other.task_);
        subscription_ = std::move(other.subscription_);
        return *this;
    }
    ~OpenTranscript() { task_.abort(); }

    const std::shared_ptr<Subscription>& subscription() const { return subscription_; }

private:
    runtime::TaskHandle task_;
    std::shared_ptr<Subscription> subscription_;
};

// Starts following `path`, which met `access`; the backlog holds at most `limit` rows (200
// when absent). A file under the path that fails `access` ends it with "not-allowed".
OpenTranscript open_transcript(runtime::Executor executor, std::string id, std::string path, Format format,
                               TranscriptAccess access, std::optional<std::uint64_t> limit, EventSender events,
                               std::shared_ptr<PageOutlet> pages, std::chrono::milliseconds poll = poll_interval);

// Reads the page before `before` when `epoch` is still the subscription's, holding `place`
// until the page is sent or let go.
void spawn_older(runtime::Executor executor, std::shared_ptr<Subscription> subscription, std::uint32_t epoch,
                 std::uint64_t before, std::optional<std::uint64_t> limit, std::shared_ptr<const void> place);

// One control connection's subscriptions by id, at most `limit` of them: each polls its file.
class Subscriptions {
public:
    static constexpr std::size_t limit = 256;

    explicit Subscriptions(runtime::Executor executor, std::chrono::milliseconds poll = poll_interval)
        : executor_(std::move(executor)), poll_(poll) {}

    // "transcript_open" once the session's access check answered (the rule the path met, or
    // the refusal word): ends a subscription of the same id, then starts following, or gives
    // the refusal word ("unknown-agent" for an agent without a transcript format, "busy" past
    // the limit).
    std::optional<std::string> open(const protocol::ControlRequest::TranscriptOpen& request,
                                    std::expected<TranscriptAccess, std::string> access, EventSender events,
                                    std::shared_ptr<PageOutlet> pages);
    // Reads an older page of the subscription the request names, if any (spawn_older).
    void older(const protocol::ControlRequest::TranscriptOlder& request, std::shared_ptr<const void> place);
    // Ends subscription `id`, if any, without an event.
    void close(const std::string& id);

private:
    runtime::Executor executor_;
    std::chrono::milliseconds poll_;
    std::map<std::string, OpenTranscript> table_;
};

}  // namespace server::transcript
