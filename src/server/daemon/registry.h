#pragma once

// Changes to the session registry and the events they send. Every change that clients
// must see is made under the registry lock, and its event is sent before the lock is
// released, so a control connection that subscribes and takes its snapshot under the
// same lock sees each change exactly once.

#include "server/daemon/state.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

// Reports of a session task. The title, directory, foreground and driver reports store
// nothing for an unknown id but still send their event.
void update_session_title(ServerState& state, const std::string& id, std::optional<std::string> title);
void update_session_directory(ServerState& state, const std::string& id, std::string path);
void update_session_foreground(ServerState& state, const std::string& id, std::optional<std::int32_t> pid,
                               std::optional<protocol::ProcessInfo> process);
void update_session_driver(ServerState& state, const std::string& id, std::optional<std::string> device, bool kept);
void record_session_exit(ServerState& state, const std::string& id, std::optional<std::int32_t> status);
void emit_session_signal(ServerState& state, const std::string& id, bool progress);

// The agent's working directory when known, else the terminal's; none for an unknown id.
std::optional<std::string> session_working_directory(ServerState& state, const std::string& id);

// Records `event` in `log` and sends it. The caller holds the registry lock.
void broadcast_event(ServerState& state, EventLog& log, protocol::ControlEvent event);

// The event a log record stands for; none when a recorded event does not decode.
std::optional<protocol::ControlEvent> replay_event(const std::string& session, const LogRecord& record);

// What a new control connection is told about the registry. Taken under the registry lock;
// the recorded events are shared as they are and decoded after the lock is released.
struct Snapshot {
    std::vector<protocol::SessionInfo> sessions;
    std::vector<protocol::LayoutProject> layout;
    std::vector<std::pair<std::string, EventLog::Records>> records;  // session id and its records, oldest first
    std::vector<std::shared_ptr<LogPin>> pins;                       // one for each log in `records`
    std::vector<protocol::ControlEvent> after_records;               // agent titles, then pending edits
};
// What the records hold once their logs let go of them counts for `hold`.
Snapshot take_snapshot(Registry& registry, bool remote, const std::shared_ptr<ReplayHold>& hold);

}  // namespace server
