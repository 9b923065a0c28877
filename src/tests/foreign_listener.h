#pragma once

// A unix socket served by another user (nobody), for the clients' checks of whom they reach.
// Making one takes root; the tests that need it skip otherwise.

#include "base/fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace client_test {

class ForeignListener {
public:
    static bool possible() { return ::geteuid() == 0; }

    // Bound here, where only this user may write; listening, and so the peer of every
    // connection, as nobody.
    explicit ForeignListener(const std::filesystem::path& socket) {
        base::Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        int report[2];
        if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("bind");
        pid_ = ::fork();
        if (pid_ == 0) serve(listener.get(), report[1]);
        ::close(report[1]);
        report_.reset(report[0]);
        char ready = 0;
        if (::read(report_.get(), &ready, 1) != 1) throw std::runtime_error("the listener did not start");
    }
    ~ForeignListener() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    // What the first connection sent before it ended.
    std::string received() {
        std::string bytes;
        char chunk[4096];
        for (;;) {
            pollfd wanted{report_.get(), POLLIN, 0};
            if (::poll(&wanted, 1, 20000) <= 0) return bytes;
            const ssize_t n = ::read(report_.get(), chunk, sizeof chunk);
            if (n <= 0) return bytes;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    [[noreturn]] static void serve(int listener, int report) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
            ::listen(listener, 4) != 0)
            ::_exit(1);
        (void)::write(report, "r", 1);
        const int connection = ::accept(listener, nullptr, nullptr);
        char chunk[4096];
        for (ssize_t n; connection >= 0 && (n = ::read(connection, chunk, sizeof chunk)) > 0;)
            (void)::write(report, chunk, static_cast<std::size_t>(n));
        ::_exit(0);
    }

    pid_t pid_ = -1;
    base::Fd report_;
};

}  // namespace client_test
