#pragma once

// The messages of a session channel: what the pseudo-terminal threads, the attach
// connections and the control requests tell the session task.

#include "server/protocol/handoff.h"
#include "server/protocol/records.h"
#include "server/runtime/channels.h"
#include "server/runtime/output_budget.h"
#include "server/session/keys.h"
#include "vt/snapshot.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace server::session {

using protocol::Size;

class InputQueue;

// The newest of a stream of values of which only the newest counts, such as sizes: the taker
// is told once that one waits, and a value not taken yet is replaced by the next.
template <typename T>
class Newest {
public:
    // True when none was waiting: the taker is to be told.
    bool put(T value) {
        std::lock_guard lock(mutex_);
        const bool was_empty = !value_;
        value_ = std::move(value);
        return was_empty;
    }
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

// A client that has taken nothing of what waits for it for this long stands still.
inline constexpr std::chrono::milliseconds client_stall = runtime::standing_still_after;

// What a session sends one attached client. Output is shared by every client it goes to.
struct ClientOutput {
    std::shared_ptr<const std::string> bytes;
};
struct ClientExit {
    std::int32_t status = 0;
};
struct ClientSize {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};
using ClientMessage = std::variant<ClientOutput, ClientExit, ClientSize>;

// On a client's queue beside its messages: where the client lost its queue and asks for the
// screen, and the screen it is then given. A ClientSize there only marks where the client is
// told the session's size: the size told is the newest at that point (ClientBacklog::size).
struct ClientCatchUp {};
struct ClientReplay {
    std::shared_ptr<const vt::ReplayCapture> screen;
};
using ClientQueued = std::variant<ClientOutput, ClientExit, ClientSize, ClientCatchUp, ClientReplay>;

// How far a client's attach connection is behind its session, shared by the two; the
// daemon's output budget sheds the client through it.
struct ClientBacklog final : runtime::OutputBudget::Holder {
    using Clock = std::chrono::steady_clock;
    ClientBacklog(runtime::Executor executor, std::shared_ptr<runtime::Notify> session, std::size_t replay_bytes)
        : replay_held(replay_bytes), session(std::move(session)), dropped(std::move(executor)) {}
    std::atomic<std::size_t> queued{0};    // of the messages not yet taken for writing
    std::atomic<std::size_t> replay_held;  // of a screen capture, until its replay is made
    // What the client lost with its queue and since, until it has read the screen given in
    // its place: a client that lost output is still that far behind.
    std::atomic<std::size_t> forfeited{0};
    std::atomic<bool> lost{false};          // the queue was dropped; output waits for the screen
    std::atomic<bool> wants_screen{false};  // the connection reached the point where it lost output
    std::atomic<bool> was_shed{false};
    std::atomic<bool> released{false};  // the connection let go of all it held
    runtime::ReaderProgress progress;
    Newest<ClientSize> size;                   // the session's size, until the client takes it
    std::shared_ptr<runtime::Notify> session;  // woken when the client catches up or wants the screen
    runtime::Notify dropped;                   // raised when the budget sheds the client

    std::size_t behind() const override { return queued.load() + replay_held.load() + forfeited.load(); }
    bool is_shed() const override { return was_shed.load(); }
    void shed() override {
        was_shed.store(true);
        dropped.notify();
    }
    // Until its connection has ended, a shed client still holds its queue: shedding more
    // meanwhile would drop clients that read.
    bool letting_go() const override { return was_shed.load() && !released.load(); }
    bool standing_still() const override { return progress.standing_still(); }
    bool stopped_now() const override { return progress.stopped_now(); }
    std::size_t stops_lately() const override { return progress.stops_lately(); }
    // Something began to wait for the client.
    void moved() { progress.moved(); }
    // The client took something.
    void took() { progress.took(); }
    // The client took all it was given and waits for the session.
    void awaits() { progress.awaits(); }
};

// The end of a client's output that its attach connection reads: the screen as it stood
// at the attach, made piece by piece as the client takes it, then the output since. What
// the connection has not taken yet counts against the client's bound; past it the client
// loses its queue and is given the screen again once it reaches that point.
class ClientReceiver {
public:
    ClientReceiver(std::shared_ptr<const vt::ReplayCapture> replay, runtime::Receiver<ClientQueued> receiver,
                   std::shared_ptr<ClientBacklog> backlog);
    ClientReceiver(ClientReceiver&&) noexcept = default;
    ClientReceiver& operator=(ClientReceiver&&) noexcept = default;
    // A client gone counts as shed: nothing more is held for it.
    ~ClientReceiver();
    // The next message, or none once the session has let go of the client. The session's
    // exit is always the last.
    runtime::Task<std::optional<ClientMessage>> receive();
    // Completes when the daemon's budget sheds the client; its connection then ends, even in
    // the middle of a write the client does not read.
    runtime::Task<void> dropped() { return backlog_->dropped.wait(); }
    // The client took part of what was written to it: a steady reader takes from a full socket
    // for a good while before it has room for the next write, and has not stopped meanwhile.
    void took_some() { backlog_->took(); }

private:
    void begin_replay(std::shared_ptr<const vt::ReplayCapture> screen);
    // The next piece of the screen being replayed.
    ClientOutput replay_piece();

    // None once the whole replay was taken.
    std::optional<vt::ReplayWriter> replay_;
    std::size_t replay_bytes_ = 0;  // what its capture holds
    bool replay_begun_ = false;
    bool catching_up_ = false;  // the replay in hand follows lost output
    runtime::Receiver<ClientQueued> receiver_;
    std::shared_ptr<ClientBacklog> backlog_;
};

// The session's answer to an attach: the client's output, the screen's replay first.
struct AttachAnswer {
    ClientReceiver output;
    std::shared_ptr<InputQueue> input;  // where the client reserves room for its Input
    std::uint64_t client = 0;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};

struct Output {
    std::string bytes;
};
struct ReaderEnded {};
struct ChildExited {
    std::optional<std::int32_t> status;  // none when the wait failed
};
struct ReaderPaused {};
struct HandoffBegin {
    runtime::OneshotSender<protocol::SessionHandoff> reply;
};
// Once stopped, a session's record as it stands and the capture of its screen, taken when the
// file is written so that one screen at a time is held; no capture when it failed.
struct HandoffScreen {
    protocol::SessionHandoff record;
    std::shared_ptr<const vt::ReplayCapture> replay;
    // What the reader read and the terminal has not taken in: written after the capture, it
    // takes the new build's terminal where this one would have gone.
    std::string unread_output;
};
struct HandoffCapture {
    runtime::OneshotSender<HandoffScreen> reply;
};
struct HandoffCancel {};
struct WriterDrained {};
struct AttachBase {
    Size size;
    runtime::OneshotSender<AttachAnswer> reply;
};
struct AttachClaim {
    runtime::OneshotSender<AttachAnswer> reply;
    Size size;
    std::optional<std::string> device;
};
struct Input {
    std::uint64_t client = 0;
    std::string bytes;
};
// The client's newest size waits in `size`: one Resize per client is queued at a time.
struct Resize {
    std::uint64_t client = 0;
    std::shared_ptr<Newest<Size>> size;
};
struct Detach {
    std::uint64_t client = 0;
};
struct Close {};
struct Prompt {
    std::string id;
    std::string text;
    bool submit = false;
    std::optional<std::int32_t> expect;
    std::size_t reserved = 0;                  // room the requester reserved in the input queue for the text
    std::shared_ptr<const void> unanswered{};  // the requester's, let go once the prompt is answered
};
struct Keys {
    runtime::OneshotSender<std::optional<std::string>> reply;  // none, or an error word
    std::vector<Key> keys;
    std::vector<std::string> screen;
    std::optional<std::int32_t> expect;
};
struct ReadScreen {
    runtime::OneshotSender<std::string> reply;
};
struct RestoreSize {};

using SessionCommand = std::variant<Output, ReaderEnded, ChildExited, ReaderPaused, HandoffBegin, HandoffCapture,
                                    HandoffCancel, WriterDrained, AttachBase, AttachClaim, Input, Resize, Detach, Close,
                                    Prompt, Keys, ReadScreen, RestoreSize>;

using SessionSender = runtime::Sender<SessionCommand>;

// What an Input costs in the session's input room beside its bytes, from the client's
// reservation until the session takes it, so that a flood of empty ones is bounded too.
inline constexpr std::size_t input_command_cost = sizeof(SessionCommand) + 16;

}  // namespace server::session
