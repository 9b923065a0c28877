#pragma once

// The control connection: its opening sequence, then requests, broadcast events and the
// answers of tasks it started, one line each way.

#include "server/control/answers.h"
#include "server/protocol/control_request.h"
#include "server/runtime/output_budget.h"
#include "server/daemon/state.h"
#include "server/core/stream.h"
#include "server/transcript/subscription.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace server {

// `local_peer`: the process of a local connection, whose answers count in a room of its own.
runtime::Task<void> run_control_connection(std::optional<std::string> origin, std::optional<pid_t> local_peer,
                                           std::shared_ptr<ServerState> state, std::unique_ptr<BufferedReader> reader,
                                           std::unique_ptr<ByteWriter> writer);

struct Snapshot;

// What one control connection's handlers work with.
struct ControlConnection {
    std::optional<std::string> origin;
    std::shared_ptr<ServerState> state;
    ByteWriter& writer;
    runtime::Sender<protocol::ControlEvent> replies;                               // the bounded reply channel
    ConnectionAnswers answers;                                                     // of the tasks it started
    std::shared_ptr<transcript::PageOutlet> pages = answers.pages();               // of its transcripts
    std::uint64_t prompt_route = 0;                                                // where sessions answer its prompts
    std::shared_ptr<PendingPrompts> prompts = std::make_shared<PendingPrompts>();  // waiting for them
    bool alive = true;
    transcript::Subscriptions transcripts{state->executor};  // ended with the connection
    std::shared_ptr<runtime::Notify> waker = std::make_shared<runtime::Notify>(state->executor);  // of the loop
    // The line being written counts in the daemon's output budget; a connection the budget
    // sheds ends.
    struct Backlog final : runtime::OutputBudget::Holder {
        Backlog(runtime::Executor executor, std::shared_ptr<runtime::Notify> waker)
            : shed_now(std::move(executor)), waker(std::move(waker)) {}
        std::size_t behind() const override {
            return writing.load() + (replay ? replay->released.load() : 0) + (answers ? answers->load() : 0);
        }
        bool is_shed() const override { return ended.load(); }
        bool letting_go() const override { return ended.load() && behind() > 0; }
        void shed() override {
            ended.store(true);
            shed_now.notify();
            waker->notify();
        }
        std::atomic<std::size_t> writing{0};
        std::shared_ptr<ReplayHold> replay;                       // of the opening, set before it is enrolled
        std::shared_ptr<const std::atomic<std::size_t>> answers;  // ready for it, set before it is enrolled
        std::atomic<bool> ended{false};
        runtime::Notify shed_now;
        std::shared_ptr<runtime::Notify> waker;
    };
    std::shared_ptr<Backlog> backlog = std::make_shared<Backlog>(state->executor, waker);

    bool remote() const { return origin.has_value(); }
    // Writes one event; a failed or stalled write ends the connection.
    runtime::Task<void> write(const protocol::ControlEvent& event);
    // Writes bytes in pieces, each within the stall limit; a failed or stalled write ends the connection.
    runtime::Task<void> write_bytes(std::string_view bytes);
    // The replay of the opening sequence.
    runtime::Task<void> write_replay(Snapshot& snapshot);
    // Starts a task whose answer comes back through its slot of `answers`.
    void start(runtime::Task<void> task);
    // Answers a request of kind `type` refused with `word`, when its kind is answered by id.
    runtime::Task<void> refuse(std::string_view type, std::string id, std::string word);
    // A place among the tasks in flight (ConnectionAnswers::take); none, the request answered
    // "busy", when there is none.
    runtime::Task<std::optional<AnswerSlot>> slot_for(std::string_view type, const std::string& id,
                                                      std::size_t holding = 0);
};

// Whom a connection serves, for its room of answers and its turns of blocking work: each
// device, and this machine's programs.
std::string party_of(const std::optional<std::string>& origin);

// Handles one request; the families live in control_*.cpp.
runtime::Task<void> dispatch_request(ControlConnection& connection, protocol::ControlRequest request);

}  // namespace server
