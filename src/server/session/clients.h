#pragma once

// The clients attached to a session: where its output goes to each, how far behind each may
// fall before it loses its queue, and the screen it is given in the place of what it lost.

#include "server/runtime/output_budget.h"
#include "server/session/commands.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server::session {

class Clients {
public:
    using Clock = std::chrono::steady_clock;
    using Instant = Clock::time_point;
    using Screen = std::shared_ptr<const vt::ReplayCapture>;

    Clients(runtime::Executor executor, runtime::OutputBudget& budget)
        : executor_(std::move(executor)), budget_(budget) {}

    // The session task's waker, once it runs: a client wakes it when it catches up or wants
    // the screen.
    void wake(std::shared_ptr<runtime::Notify> session) { session_ = std::move(session); }

    struct Attached {
        std::uint64_t id = 0;
        ClientReceiver output;
    };
    // The id the next client attached is given.
    std::uint64_t next_id() const { return next_id_; }
    // The client of the base size takes the place of the one before, which is told the
    // session ended. Each new client is given `replay` first.
    Attached attach_base(Screen replay);
    Attached attach_claim(Screen replay);
    bool is_attached(std::uint64_t client) const;
    bool is_base(std::uint64_t client) const;
    void detach(std::uint64_t client);

    // The session's new size, to the clients attached by a claim; one gone is let go of.
    void tell_size(std::uint16_t cols, std::uint16_t rows);
    // One piece, counted once, for every client.
    void forward(std::string bytes);
    // The session's exit, the last thing every client is told; the clients are let go of.
    void end(std::int32_t status);

    // While the clients that take output are all far behind and one of them is still reading,
    // the child's output waits: the instant at which the one that stood still longest counts
    // as stalled. Nothing when a client keeps up, so that none waits for a slower one.
    std::optional<Instant> output_held_until(Instant now);

    // A client that reached the point where it lost output wants the screen; one that lost
    // output and has not reached it yet takes a screen captured anyway (`screen_held`), so
    // that clients wanting one at the same moment share it.
    bool catching_up(bool screen_held) const;
    enum class Behind { reached_loss, lost_output };
    // The clients behind in `which` way are given the screen `capture` takes.
    void give_screen(Behind which, const std::function<Screen()>& capture);

private:
    // Where a client's output goes, with how far behind the client is.
    struct Sink {
        runtime::Sender<ClientQueued> sender;
        std::shared_ptr<ClientBacklog> backlog;
        std::size_t counted = 0, dropped = 0;  // of what was queued in all

        // False when the client is gone or shed, its queue let go of. Past its own bound the
        // client loses its queue instead (see lose_queue), and its output waits for the screen.
        // A size replaces one the client has not taken yet.
        bool send(ClientQueued message);
        bool forfeit(std::size_t bytes);
        // What the client has taken so far.
        std::size_t progress() const { return counted - dropped - backlog->queued.load(); }
        // Whether it can take output now, and whether it keeps up with it.
        bool taking() const { return !backlog->is_shed() && !backlog->lost.load(); }
        bool keeps_up() const;
        // Drops what waits for the client but the size it was last told, and asks for the screen
        // in the place of the output lost (once: a client already lost still has its mark, or
        // already asked).
        void lose_queue();
        // False when the client is gone.
        bool queue(ClientQueued message);
        // The screen in the place of the lost output; what comes after it is queued again. A
        // client that has not reached the point where it lost output yet is given the screen
        // there instead.
        void catch_up(Screen screen);
    };

    struct Client {
        std::uint64_t id = 0;
        Sink sink;
        // The client's progress as last seen, and since when it has stood there.
        std::size_t taken = 0;
        Instant taken_since = Clock::now();
    };

    std::pair<Sink, ClientReceiver> channel(Screen replay);

    runtime::Executor executor_;
    runtime::OutputBudget& budget_;
    std::shared_ptr<runtime::Notify> session_;
    std::vector<Client> clients_;  // attached by a claim
    std::optional<Client> base_;
    std::uint64_t next_id_ = 0;
};

}  // namespace server::session
