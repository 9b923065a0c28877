#include "server/core/paths.h"

namespace server {

DaemonPaths daemon_paths(const std::filesystem::path& dir) {
    return {dir, dir / "daemon.sock", dir / "hooks.sock", dir / "tolvad.log", dir / "tolvad.lock"};
}

}  // namespace server
