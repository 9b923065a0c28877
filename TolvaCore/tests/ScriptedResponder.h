#pragma once

// One answering end of a machine link on a loopback port, in a thread of its own, built from
// the link library's responder pieces: the caller decides what it answers.

#include "Platform/Files/WriteAll.h"
#include "TestSupport/Waiting.h"

#include "link/tests/responder_peer.h"

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <pthread.h>
#include <unistd.h>

#include <ctime>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace LinkTesting {

// A socket listening on a free loopback port, which it gives.
inline int listenOnLoopback(quint16& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

class ScriptedResponder {
public:
    ScriptedResponder() {
        listener_ = listenOnLoopback(port_);
        reader_ = std::thread([this] { run(); });
    }
    ~ScriptedResponder() {
        ::shutdown(listener_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
        }
        reader_.join();
        ::close(listener_);
        if (connection_ >= 0) ::close(connection_);
    }

    quint16 port() const { return port_; }
    QByteArray publicKey() const {
        return QByteArray(reinterpret_cast<const char*>(peer_.keys().public_key.data()), 32);
    }

    // Runs `step` on the peer under the lock and writes what it made.
    template <class Step>
    void act(Step step) {
        std::lock_guard lock(mutex_);
        step(peer_);
        const auto output = peer_.take_output();
        Platform::writeAll(QByteArrayView(reinterpret_cast<const char*>(output.data()), qsizetype(output.size())),
                           connection_);
    }
    // The CPU time its reading thread has used so far, for benchmarks that count this end's apart.
    double readerCpuSeconds() {
        clockid_t clock{};
        timespec used{};
        if (pthread_getcpuclockid(reader_.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    }
    template <class Condition>
    bool waitUntil(Condition condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Testing::patience, [&] { return condition(peer_); });
    }
    bool waitUntilEnded() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, Testing::patience, [&] { return ended_; });
    }

private:
    void run() {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard lock(mutex_);
            connection_ = connection;
        }
        std::vector<std::uint8_t> buffer(1 << 16);
        while (connection >= 0) {
            const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
            if (count <= 0) break;
            std::lock_guard lock(mutex_);
            peer_.receive({buffer.data(), std::size_t(count)});
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    int listener_ = -1;
    int connection_ = -1;
    quint16 port_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    machine_link::testing::ResponderPeer peer_;
    bool ended_ = false;
};

}  // namespace LinkTesting
