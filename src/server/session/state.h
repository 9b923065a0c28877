#pragma once

// The state of a session's task, for the files that serve it by family: the loop and the
// commands (session.cpp), the queues of its clients (clients.cpp), sizes and reflows
// (sizes.cpp), prompts and keys typed for a requester (prompts_keys.cpp), the hand-off's
// stop (handoff_stop.cpp) and the restore (handoff_restore.cpp). Only the session's own
// files include it.

#include "base/fd.h"
#include "server/core/log.h"
#include "server/session/clients.h"
#include "server/session/commands.h"
#include "server/session/screen.h"
#include "server/session/session.h"
#include "server/session/threads.h"
#include "vt/snapshot.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::session {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Deadline = std::optional<Instant>;

// A size within the terminal's limits: whoever asks for more gets the largest screen, and
// the program, the screen and the clients all see that one.
Size bounded(Size size);

// How much a session task does in one turn before other tasks of its worker get theirs:
// the commands queued for it first, then a slice of its child's output.
inline constexpr std::size_t commands_per_turn = 64;
inline constexpr std::size_t output_per_turn = 64u << 10;

struct Claim {
    std::uint64_t client = 0;
    Size size;
    std::optional<std::string> device;
};

struct EnterStep {
    std::string prompt_id;
    Instant deadline;
    std::optional<std::int32_t> expect;
    std::shared_ptr<const void> unanswered;  // of its prompt
};

struct KeyRequest {
    runtime::Queue<Key> keys;
    std::vector<std::string> screen;
    std::size_t screen_bytes = 0;
    std::optional<std::int32_t> expect;
    Instant deadline;
    runtime::OneshotSender<std::optional<std::string>> reply;
    bool started = false;
};

struct State {
    std::string id;
    TerminalState screen;
    base::Fd master;
    pid_t pid = 0;
    Instant started;
    std::shared_ptr<SessionHost> host;
    SessionTimings timings;
    runtime::Executor executor;
    std::shared_ptr<runtime::Notify> waker;  // the task's, once it runs
    InputSender input;
    std::shared_ptr<ReaderControl> reader;
    // Of the terminal as it stands, while a client's replay still holds it: an idle session
    // keeps no copy of its screen.
    std::weak_ptr<const vt::ReplayCapture> captured;
    // What the reader sent (output, then its pause or its end), in its order, until the loop
    // takes it in: commands behind it are served first.
    runtime::Queue<SessionCommand> from_reader;
    Clients clients;

    // Sizes.
    std::vector<Claim> claims;
    Size size, base_size;
    std::optional<std::string> published_device;
    bool published_kept = false;
    bool size_kept = false;
    Deadline settle;
    Instant last_reflow{};
    Deadline reflow_due;  // a reflow to `size` waits for its turn

    runtime::Queue<EnterStep> enter_queue;
    runtime::Queue<KeyRequest> key_queue;
    std::size_t key_screen_bytes = 0;  // of the queued requests

    std::optional<std::string> startup;
    Deadline startup_deadline;
    std::optional<std::string> last_process_name, last_pwd, last_title;
    std::string raw_title, raw_pwd;  // as the terminal holds them, before decoding
    std::optional<std::int32_t> foreground;
    bool exited = false;
    std::optional<std::int32_t> exit_status;
    Instant last_update;
    Deadline end_deadline, kill_deadline, nudge_deadline, handoff_deadline;
    std::optional<runtime::OneshotSender<protocol::SessionHandoff>> handoff;
    // False for a child an earlier build already waited for: its process id is only a
    // number from a file and may name another process by now.
    bool signal_child = true;
    std::size_t drains_pending = 0;  // drain markers the writer has not answered yet
    // The record went out: nothing more is typed until the hand-off is cancelled, since the
    // next build would not know of it.
    bool handed_over = false;
    std::vector<Prompt> held_prompts;
    bool reader_stopped = false, writer_drained = false, handoff_limit_passed = false, prompt_seen = false,
         reader_ended = false;
    Progress last_progress = Progress::none;

    State(std::string id, TerminalState screen, base::Fd master, pid_t pid, Size size,
          std::shared_ptr<SessionHost> host, SessionTimings timings, runtime::Executor executor,
          std::shared_ptr<InputQueue> queue);
    ~State() { reader->release(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    vt::Terminal& terminal() { return *screen.terminal; }

    void log_info(std::string_view message) { log::info(log::session, message, {{"session", id}}); }

    // Refused prompts and keys, which a client repeats at will: a few lines, not the log.
    log::RepeatLimit refusal_lines;
    void log_refusal(std::string_view message, std::string_view reason);

    // ---- title, directory, foreground (session.cpp)

    void refresh();

    // ---- clients (session.cpp)

    // The screen for a new client as it stands now. Clients that attach while the terminal
    // stays as it is share one capture.
    std::expected<std::shared_ptr<const vt::ReplayCapture>, vt::Result> capture();
    // Everything that changes the terminal goes through here, so that no capture outlives it.
    vt::Terminal& changed_terminal();
    // After size_attach.
    void attach_base(AttachBase message);
    void attach_claim(AttachClaim message);
    // Clients that reached the point where they lost output are given the screen as it stands,
    // and so are the others that lost output once there is a screen of this moment.
    bool catching_up() const;
    void catch_up_clients();

    // ---- sizes (sizes.cpp)

    // The clients learn of a new size at once; the program and the terminal, whose reflow
    // goes over the whole history, get it in a reflow at most once per reflow interval.
    void resize(const Size& wanted);
    // A reflow's first half, on the task: the program learns the size, and no capture
    // outlives the terminal as it was. The size for the terminal's half.
    Size begin_reflow();
    // The terminal's half, which goes over the whole history: on any thread, while the task
    // leaves the terminal alone.
    static vt::Result reflow_terminal(vt::Terminal& terminal, const Size& size);
    // The interval counts from a reflow's end, so that a long one leaves the session its turns.
    void end_reflow(vt::Result result);
    // What the program is typed and what a snapshot shows go with the size the clients were
    // told: a reflow that waits is done first. The loop does it apart before it serves what
    // may need it; this is for what comes within that.
    void settle_size();
    Size wanted_size() const { return claims.empty() ? base_size : claims.back().size; }
    void apply_wanted_size();
    void publish_driver();
    void restore_kept_size();
    void set_base_size(const Size& asked);
    // The size an attach asks for, taken before its screen is captured, so that the loop
    // does the reflow that size calls for apart.
    void size_attach(SessionCommand& command);
    void resized(const Resize& message);
    void detached(const Detach& message);

    // ---- input (session.cpp)

    // The client reserved room in the input queue for these bytes, and for the command.
    void typed(Input message);
    // Input queued while a hand-off waits is covered by a drain marker of its own, so the
    // record is taken only once the writer has written it.
    enum class Room { counted_now, reserved };
    void type(std::string bytes, Room room = Room::counted_now);

    // ---- prompts and keys (prompts_keys.cpp)

    std::string enter_bytes();
    bool foreground_matches(const std::optional<std::int32_t>& expect) const {
        return !expect || (foreground && *foreground == *expect);
    }
    void prompt(Prompt message);
    void press_enter();
    void keys(Keys message);
    void finish_key_request(std::optional<std::string> error);
    std::optional<std::string> key_refusal(KeyRequest& request);
    void key_step();

    // ---- output, exit, close (session.cpp)

    // Feeds the chunk to the terminal and its clients, as far as `budget` goes for what
    // repeats write, and leaves the rest in it. What it cost, a repeat's glyphs counted as if
    // they had been sent.
    std::size_t output(Output& chunk, std::size_t budget);
    void type_startup();
    void hang_up(int signal);
    void close();
    void child_exited(const ChildExited& message);
    bool finished() const { return exited && (reader_ended || !end_deadline); }
    void end();

    // ---- the hand-off's stop (handoff_stop.cpp)

    void handoff_begin(HandoffBegin message);
    void nudge();
    void drain();
    void writer_drain_answered();
    void handoff_cancel();
    void check_handoff();
    // The screen is captured only when its turn to be written comes, after every session
    // has stopped: the upgrade holds one at a time.
    void handoff_capture(HandoffCapture message);
    // Everything but the snapshot, which is written from the capture.
    protocol::SessionHandoff handoff_record() const;

    // ---- the loop (session.cpp)

    // The reader's output and its end, which wait their turn behind the other commands.
    static bool queued_behind(const SessionCommand& command) {
        return std::holds_alternative<Output>(command) || std::holds_alternative<ReaderEnded>(command);
    }
    // What may be taken while the terminal is reflowed apart (a pause may capture it for a hand-off).
    static bool leaves_terminal_alone(const SessionCommand& command) {
        return std::holds_alternative<Resize>(command) || queued_behind(command);
    }
    // The reader's messages wait their turn behind the other commands; the rest are served.
    // A pause is served at once: the reader has stopped, and what it read before goes with the
    // hand-off, so a session that a program floods stops as soon as one that is idle.
    void take(SessionCommand command);
    // Takes in about `budget` bytes of the reader's output, and its pause or end behind them:
    // a chunk that costs more is taken in slices, the rest of it first in the next turn.
    void take_output(std::size_t budget);
    void handle(SessionCommand command);
    static bool due(const Deadline& deadline, Instant now) { return deadline && *deadline <= now; }
    // Whether run_deadlines types into the program.
    bool typing_due(Instant now) const;
    void run_deadlines(Instant now);
    Instant earliest(Instant tick) const;
};

// Reflows the terminal to the session's size on the session pool while the task waits, so
// that its worker serves its other tasks meanwhile. With `intake`, sizes and the reader's
// messages are taken meanwhile, a turn at a time, until another command comes: that one is
// `held` for after. False when the channel closed meanwhile.
runtime::Task<bool> reflow_apart(State& state, runtime::Receiver<SessionCommand>* intake,
                                 std::optional<SessionCommand>* held);
// A reflow that waits, before what goes by the size the clients were told.
runtime::Task<void> settle_apart(State& state);

// Starts the threads and the task of a built session, whose state was made on the opening's
// worker with its input queue.
base::Result<SessionHandle> start_session(std::unique_ptr<State> state, SessionOpening opening);

}  // namespace server::session
