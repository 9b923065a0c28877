#pragma once

// Connections of "daemon.sock" and "hooks.sock": the peer check, the hello line and its
// role, and the writers that put one JSON line on a connection.

#include "server/protocol/control_event.h"
#include "server/protocol/hello.h"
#include "server/protocol/workspace.h"
#include "server/daemon/state.h"
#include "server/core/stream.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Limits of the hello line and of a hook message.
inline constexpr auto hello_deadline = std::chrono::seconds(5);
inline constexpr auto hook_deadline = std::chrono::seconds(2);
inline constexpr std::size_t hook_message_limit = 33'558'528;

// Whether the peer of a connected unix socket runs as the daemon's real user.
bool peer_uid_matches(const UnixSocket& socket);

// `opening` counts the connection until its role is known (for an attach, until its reply
// is written).
runtime::Task<void> serve_daemon_connection(std::shared_ptr<ServerState> state, UnixSocket socket,
                                            AcceptGate::Ticket opening);
// Reads one hook message and delivers it; nothing is written back. `counted` keeps the
// connection in the count an upgrade waits for until it is done.
runtime::Task<void> serve_hook_connection(std::shared_ptr<ServerState> state, UnixSocket socket,
                                          AcceptGate::Ticket counted);

// Reads the hello and runs its role. `origin` names the remote device of a network-link
// stream; it is absent for local connections, whose `local_peer` is the program's process id.
runtime::Task<void> handle_connection(std::optional<std::string> origin, std::shared_ptr<ServerState> state,
                                      std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer,
                                      std::optional<pid_t> local_peer = std::nullopt, AcceptGate::Ticket opening = {});

// The roles that other parts of the daemon serve: the workspace role is the file service's;
// until it is wired in, the attach role closes the connection without an answer.
runtime::Task<void> run_workspace_role(std::optional<std::string> origin, std::optional<pid_t> local_peer,
                                       std::shared_ptr<ServerState> state, protocol::WorkspaceRequest request,
                                       std::unique_ptr<BufferedReader> reader, std::unique_ptr<ByteWriter> writer);
runtime::Task<void> run_attach_role(protocol::Hello::Attach hello, std::optional<std::string> origin,
                                    std::shared_ptr<ServerState> state, std::unique_ptr<BufferedReader> reader,
                                    std::unique_ptr<ByteWriter> writer, AcceptGate::Ticket opening = {});
// One whole message read from hooks.sock (server/hooks); blocking, run on the blocking pool.
void deliver_hook_message(ServerState& state, std::string message);

}  // namespace server
