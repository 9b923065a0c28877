#pragma once

#include <filesystem>

namespace server {

// The daemon directory and the files the daemon keeps in it. The sockets are found by the
// rule every client shares (base/daemon_sockets.h): in the directory, or, where their paths
// would be too long, in a folder of the runtime directory; `socket` and `hooks` stay in the
// directory when neither place fits, and binding them then fails.
struct DaemonPaths {
    std::filesystem::path dir;
    std::filesystem::path socket;  // daemon.sock
    std::filesystem::path hooks;   // hooks.sock
    std::filesystem::path log;     // tolvad.log
    std::filesystem::path lock;    // tolvad.lock
};

DaemonPaths daemon_paths(const std::filesystem::path& dir);

}  // namespace server
