#pragma once

// A session: its child in a pseudo-terminal, the screen kept in a terminal, and the one
// task that owns both and serves everything sent on the session channel.

#include "server/protocol/handoff.h"
#include "server/protocol/records.h"
#include "server/runtime/runtime.h"
#include "server/session/commands.h"
#include "server/session/pty.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace server::session {

// What a session reports to the server, and the one setting it reads.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual void title_changed(const std::string& session, std::optional<std::string> title) = 0;
    virtual void directory_changed(const std::string& session, std::string path) = 0;
    virtual void foreground_changed(const std::string& session, std::optional<std::int32_t> pid,
                                    std::optional<protocol::ProcessInfo> process) = 0;
    virtual void driver_changed(const std::string& session, std::optional<std::string> device, bool kept) = 0;
    virtual void progress_changed(const std::string& session, bool active) = 0;
    virtual void session_ended(const std::string& session, std::optional<std::int32_t> status) = 0;
    virtual void prompt_answered(const std::string& prompt_id, std::optional<std::string> error) = 0;
    // Simple bytes of a typed key, which may answer an agent's question.
    virtual void key_typed(const std::string& session, const std::string& bytes) = 0;
    virtual bool keep_phone_size() = 0;
    // The daemon's one count of what waits for clients.
    virtual runtime::OutputBudget& output_budget() = 0;
};

// The waits of a session; tests shorten them.
struct SessionTimings {
    std::chrono::milliseconds tick{500};
    std::chrono::milliseconds refresh_after_output{100};
    std::chrono::milliseconds startup_limit{5000};
    std::chrono::milliseconds startup_after_prompt{200};
    std::chrono::milliseconds end_after_exit{300};
    std::chrono::milliseconds kill_after_hangup{3000};
    std::chrono::milliseconds settle{1000};
    std::chrono::milliseconds enter_after_paste{50};
    std::chrono::milliseconds between_keys{60};
    std::chrono::milliseconds handoff_limit{1500};
    std::chrono::milliseconds handoff_nudge{20};
    std::chrono::milliseconds redraw_pause{30};  // between the two sizes of a restored full-screen program
    // A storm of sizes reflows the terminal at most once in this interval, to the latest.
    std::chrono::milliseconds reflow_interval{16};
};

// What a client may have queued and not yet written: past it the client loses its queue and
// is given the screen again (beside the daemon's output budget, which sheds the client
// furthest behind). A client slower than another never holds the session back.
inline constexpr std::size_t client_output_budget = 8u << 20;
// Keys requests a session holds, and the screen texts they carry, before it answers "busy".
inline constexpr std::size_t key_requests_limit = 32;
inline constexpr std::size_t key_screens_limit = 1u << 20;
// A client's replay is made in pieces of about this size, each once the client took the last.
inline constexpr std::size_t replay_piece_bytes = 64u << 10;

// What the server holds of a running session: its channel, and its input queue, where
// requests that type for a client reserve room first.
struct SessionHandle {
    SessionSender requests;
    std::shared_ptr<InputQueue> input;
    runtime::Executor worker;  // where its task runs, for the connections attached to it
};

// A session's handle before its task runs, with the receiving end of its channel: what is
// sent to it meanwhile waits for the task.
struct SessionOpening {
    SessionHandle handle;
    runtime::Receiver<SessionCommand> commands;
};

// The channel and input queue of a new session, on the runtime's next worker for sessions
// (on `executor` when it is not the runtime's).
SessionOpening open_session(runtime::Executor executor);

// Builds the command, starts the child, the terminal, the threads and the session task on
// the worker `open_session` picks.
base::Result<SessionHandle> spawn(std::string id, const protocol::CreateSession& request, std::uint16_t cols,
                                  std::uint16_t rows, const std::string& hooks_socket,
                                  std::shared_ptr<SessionHost> host, runtime::Executor executor,
                                  SessionTimings timings = {});

// Rebuilds a session that an earlier build handed over: the terminal from the record's
// snapshot around the inherited master, whose child goes on running; then the threads and
// the task, which serves what was sent to `opening` meanwhile. A record whose process is not
// a child of this one ends at once, without a status. The master is closed when the session
// cannot be restored.
base::Result<SessionHandle> restore(const protocol::SessionHandoff& record, base::Fd master,
                                    std::shared_ptr<SessionHost> host, SessionOpening opening,
                                    SessionTimings timings = {});

}  // namespace server::session
