#include "server/core/paths.h"

#include "base/daemon_sockets.h"

namespace server {

DaemonPaths daemon_paths(const std::filesystem::path& dir) {
    const base::DaemonSockets sockets =
        base::daemon_sockets(dir).value_or(base::DaemonSockets{dir / "daemon.sock", dir / "hooks.sock"});
    return {dir, sockets.control, sockets.hooks, dir / "tolvad.log", dir / "tolvad.lock"};
}

}  // namespace server
