#pragma once

#include <filesystem>

namespace server {

// The daemon directory and the files the daemon keeps in it.
struct DaemonPaths {
    std::filesystem::path dir;
    std::filesystem::path socket;  // daemon.sock
    std::filesystem::path hooks;   // hooks.sock
    std::filesystem::path log;     // tolvad.log
    std::filesystem::path lock;    // tolvad.lock
};

DaemonPaths daemon_paths(const std::filesystem::path& dir);

}  // namespace server
