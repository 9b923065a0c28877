/*
 * Connects to a daemon's unix socket, checks whom it has reached and writes to it. The order is
 * connect(), own_daemon(), send_all(), so that nothing is sent to an unchecked peer.
 */
#include "unix_socket.h"

#include "base/fd.h"
#include "server/daemon/start.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unix_socket {

base::Result<int> connect(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // Room is kept for the closing null: where `sun_path` has 108 bytes, 107 fit.
    if (text.size() >= sizeof(address.sun_path)) return base::fail(base::Error::os(ENAMETOOLONG));
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::fail(base::Error::os(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved first, since close() may overwrite it.
        const int error = errno;
        ::close(fd);
        return base::fail(base::Error::os(error));
    }
    return fd;
}

base::Result<int> own_daemon(int fd, const server::DaemonPaths& paths) {
    // Owns `fd` from here, so both refusals close it; release() hands it back open.
    base::Fd connection(fd);
    if (auto trusted = server::check_daemon_directory(paths.dir); !trusted) return base::fail(trusted.error());
    if (!base::peer_is_this_user(fd)) return base::fail("不用 " + paths.socket.string() + "：接这个连接的不是当前用户");
    return connection.release();
}

base::Result<> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A short write is normal; the loop goes on with the rest, and also after EINTR.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n == 0) {
            return base::fail("failed to write whole buffer");
        } else if (errno != EINTR) {
            return base::fail(base::Error::os(errno));
        }
    }
    return {};
}

}  // namespace unix_socket
