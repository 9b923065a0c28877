#pragma once

// The daemon itself once start-up has chosen its directory: lock, listeners, shared state,
// the main loop with its idle exit and signals, and the orderly exit.

#include "base/error.h"
#include "server/core/paths.h"
#include "server/runtime/runtime.h"
#include "server/daemon/state.h"

#include <boost/asio/local/stream_protocol.hpp>

#include <chrono>
#include <optional>

namespace server {

struct RunOptions {
    std::chrono::steady_clock::duration tick = std::chrono::seconds(5);
    std::chrono::steady_clock::duration idle_limit = std::chrono::seconds(30);
    std::chrono::steady_clock::duration shutdown_pause = std::chrono::milliseconds(500);
};

runtime::Task<base::Result<>> run(DaemonPaths paths, std::optional<std::filesystem::path> handoff, RunOptions options);

// An open descriptor of `path` holding its exclusive lock.
base::Result<int> lock_instance(const std::filesystem::path& path);

using UnixListener = boost::asio::local::stream_protocol::acceptor;

// Replaces whatever is at `path` with a listening socket of mode 0600 whose listen queue
// holds up to `backlog` connections.
base::Result<UnixListener> bind_listener(runtime::Executor executor, const std::filesystem::path& path,
                                         int backlog = boost::asio::socket_base::max_listen_connections);

// The hook socket's listen queue while the daemon serves is short: a flood's connections wait
// before it in the kernel, one per sender, in the order they came, and in it a real message
// waits behind as many as the daemon holds at once, each taken on in its own session's turn.
inline constexpr int hook_backlog = static_cast<int>(HookConnections::limit);
// While an upgrade holds the accepts the queue is the system's longest, so that what every
// agent sends meanwhile waits there for the build that serves next; that build shortens it
// again, the connections already queued kept.
void set_listen_queue(int listener_fd, int backlog);

// True when there are no sessions, no control connection and the network side is inactive.
bool is_idle(ServerState& state);

// Queues Close on every session.
void close_all_sessions(ServerState& state);

void send_upgrade_failed(ServerState& state, const std::string& error);

// The executable of a process, or "?".
std::string sender_command(int pid);

}  // namespace server
