#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace base {

// The longest path a unix socket's address holds, in bytes.
inline constexpr std::size_t socket_path_limit = 103;

// The two sockets of a daemon directory.
struct DaemonSockets {
    std::filesystem::path control;  // "daemon.sock"
    std::filesystem::path hooks;    // "hooks.sock"
    friend bool operator==(const DaemonSockets&, const DaemonSockets&) = default;
};

// Where a daemon directory's sockets are, by the one rule the daemon and every client of it
// follow: in the directory while their paths fit a socket's address, else in a folder of the
// user's runtime directory named after the daemon directory; none when neither fits.
std::optional<DaemonSockets> daemon_sockets(const std::filesystem::path& dir, std::string_view runtime_dir);
// The same with this process's runtime directory, `XDG_RUNTIME_DIR`.
std::optional<DaemonSockets> daemon_sockets(const std::filesystem::path& dir);

}  // namespace base
