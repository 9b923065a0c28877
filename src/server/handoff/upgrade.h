#pragma once

// Replacing the running daemon by a newer build in the same process: check the program,
// write "handoff.json", let exactly the handed-over descriptors pass, and exec it.

#include "server/runtime/runtime.h"
#include "server/daemon/state.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace server::handoff {

// The descriptors the next build takes over.
struct HeldDescriptors {
    int daemon_fd = -1;
    int hooks_fd = -1;
    int lock_fd = -1;
};

// Takes one upgrade request and runs it on a task of its own, so that the daemon goes on
// accepting and serving while the sessions stop and are written. On success the process
// image is replaced; on failure everything is undone, the failure is logged and sent as
// "upgrade_failed", and the daemon goes on. One asked while another is under way, or while
// the sessions an earlier build handed over are being rebuilt, fails at once. A request
// without a program when the own executable is unknown is dropped.
void start_upgrade(const std::shared_ptr<ServerState>& state, UpgradeRequest request,
                   const std::optional<std::filesystem::path>& own_program, HeldDescriptors held);

}  // namespace server::handoff
