#pragma once

// A calling end of a machine link for tests: the shared initiator over a blocking loopback
// TCP connection, driven with real time.

#include "base/fd.h"
#include "link/initiator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <string>

namespace tolvad_test {

using machine_link::Initiator;

inline int connect_tcp(std::uint16_t port, const char* source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {  // another loopback address, as another machine would be
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket listening on a free loopback port, and that port.
inline int listen_loopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd, 1);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// A port that was free a moment ago.
inline std::uint16_t free_port() {
    std::uint16_t port = 0;
    ::close(listen_loopback(port));
    return port;
}

class LinkClient {
public:
    LinkClient(std::uint16_t port, Initiator::Options options) : fd_(connect_tcp(port)) {
        auto started = Initiator::start(std::move(options), Initiator::Clock::now());
        link_.emplace(std::move(*started));
        link_->on_data = [this](std::uint32_t stream, machine_link::ByteView data) {
            received[stream].append(data.begin(), data.end());
        };
        link_->on_stream_end = [this](std::uint32_t stream) { ended.insert(stream); };
        flush();
    }
    Initiator& link() { return *link_; }

    // Runs the link until the handshake is over; true when it is open.
    bool handshake(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        run_until([&] { return link_->state() != Initiator::State::handshaking; }, limit);
        return link_->state() == Initiator::State::open;
    }

    // The next line the daemon wrote on `stream`.
    std::optional<std::string> line(std::uint32_t stream, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::optional<std::string> found;
        run_until(
            [&] {
                auto& text = received[stream];
                const auto end = text.find('\n');
                if (end == std::string::npos) return false;
                found = text.substr(0, end);
                text.erase(0, end + 1);
                return true;
            },
            limit);
        return found;
    }

    bool stream_ended(std::uint32_t stream, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        run_until([&] { return ended.contains(stream); }, limit);
        return ended.contains(stream);
    }

    // True when the daemon ended the connection within `limit`.
    bool transport_closed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        run_until([&] { return eof_; }, limit);
        return eof_;
    }

    void send(std::uint32_t stream, const std::string& bytes) {
        link_->send(stream, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        flush();
    }

    // Sends `bytes` unless the daemon stops taking the link's bytes for `patience`: false
    // then, and what was not taken is never sent.
    bool send_unless_refused(std::uint32_t stream, const std::string& bytes, std::chrono::milliseconds patience) {
        link_->send(stream, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        const auto out = link_->take_output();
        for (std::size_t sent = 0; sent < out.size();) {
            const ssize_t n = ::send(fd_.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            pollfd wanted{fd_.get(), POLLOUT, 0};
            if ((n < 0 && errno != EAGAIN) || ::poll(&wanted, 1, static_cast<int>(patience.count())) <= 0) return false;
        }
        if (!out.empty()) link_->written(Initiator::Clock::now());
        return true;
    }

    std::uint32_t open_stream(const std::string& hello) {
        const auto stream = *link_->open_stream();
        send(stream, hello);
        return stream;
    }

    std::map<std::uint32_t, std::string> received;
    std::set<std::uint32_t> ended;

private:
    void flush() {
        const auto out = link_->take_output();
        for (std::size_t sent = 0; sent < out.size();) {
            const ssize_t n = ::send(fd_.get(), out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (!out.empty()) link_->written(Initiator::Clock::now());
    }

    template <typename Done>
    void run_until(Done done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && !eof_) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return;
            const auto wake = std::min(deadline, link_->next_tick());
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1;
            pollfd wanted{fd_.get(), POLLIN, 0};
            if (::poll(&wanted, 1, static_cast<int>(std::min<long long>(wait, 1000))) > 0) {
                std::uint8_t chunk[65536];
                const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
                if (n <= 0) {
                    eof_ = true;
                    link_->transport_ended();
                } else {
                    link_->receive({chunk, static_cast<std::size_t>(n)}, Initiator::Clock::now());
                }
            }
            link_->tick(Initiator::Clock::now());
            flush();
        }
    }

    base::Fd fd_;
    std::optional<Initiator> link_;
    bool eof_ = false;
};

}  // namespace tolvad_test
