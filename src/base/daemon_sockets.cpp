/*
 * Picks the socket paths for a daemon directory, trying the directory itself first and then a
 * hashed folder under the runtime directory. Each candidate is accepted or rejected as a pair, so
 * the two sockets always share one folder.
 */
#include "base/daemon_sockets.h"

#include "base/xdg.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace base {

namespace {

// "daemon.sock" is the longer name and decides: a 91-byte folder gives 91 + 1 + 11 = 103 and fits,
// while 92 bytes do not.
bool fits(const DaemonSockets& sockets) {
    return sockets.control.native().size() <= socket_path_limit && sockets.hooks.native().size() <= socket_path_limit;
}

DaemonSockets sockets_in(const std::filesystem::path& folder) {
    return {folder / "daemon.sock", folder / "hooks.sock"};
}

// FNV-1a: the same name for the same directory on both sides and in every build.
std::string folder_name(const std::filesystem::path& dir) {
    // Works on the text alone: links are not resolved, so another spelling through a link hashes
    // to another name.
    std::filesystem::path normal = dir.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();  // "a/b/" is "a/b"
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : normal.native()) {
        // Without the cast, bytes above 127 would sign-extend where char is signed and change the
        // hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = "tolvad-";
    // Takes the highest four bits first and keeps leading zeros, so the name is always 7 + 16 = 23
    // bytes.
    for (int shift = 60; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xf];
    return name;
}

}  // namespace

std::optional<DaemonSockets> daemon_sockets(const std::filesystem::path& dir, std::string_view runtime_dir) {
    if (const DaemonSockets in_dir = sockets_in(dir); fits(in_dir)) return in_dir;
    if (!counts_as_xdg_folder(runtime_dir)) return std::nullopt;
    const DaemonSockets in_runtime = sockets_in(std::filesystem::path(runtime_dir) / folder_name(dir));
    if (fits(in_runtime)) return in_runtime;
    return std::nullopt;
}

std::optional<DaemonSockets> daemon_sockets(const std::filesystem::path& dir) {
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    return daemon_sockets(dir, runtime_dir ? runtime_dir : "");
}

}  // namespace base
