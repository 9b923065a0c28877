#pragma once

// The descriptors that pass from one build of the daemon to the next through exec: making
// them inheritable, adopting them again, and closing what the new image was left with.

#include "base/error.h"
#include "server/runtime/runtime.h"

#include <boost/asio/local/stream_protocol.hpp>

#include <span>
#include <vector>

namespace server::handoff {

// Clears close-on-exec (inheritable) or sets it; no other descriptor flag changes.
base::Result<> set_inheritable(int fd, bool inheritable);

// An inherited descriptor made close-on-exec again; the caller owns it.
base::Result<int> adopt_fd(int fd);

// An inherited listening unix socket, close-on-exec, non-blocking and registered with the
// runtime. The descriptor is closed when it cannot be adopted.
base::Result<boost::asio::local::stream_protocol::acceptor> adopt_listener(runtime::Executor executor, int fd);

// The descriptors numbered 3 or higher that are open now.
std::vector<int> open_descriptors();

// Notes the descriptors the process image started with. Called first thing, before the
// log file and the runtime open theirs.
void note_inherited_descriptors();

// Closes the descriptors noted at start, ignoring errors: what an unusable hand-off left.
void close_extra_fds();

// Sets close-on-exec on every descriptor numbered 3 or higher outside `kept`, so that
// exactly those reach the next program whatever a library opened without the flag.
void close_others_at_exec(std::span<const int> kept);

}  // namespace server::handoff
