/*
 * Relays bytes between an application and a listening daemon on one background thread, which polls
 * a wake pipe, the listening socket and both ends of each connected pair. Bytes read from an
 * application side are appended to a log under a mutex and then written on to the daemon, and the
 * counting methods parse that log from the test's thread. The destructor sets a flag, writes to
 * the pipe to end the poll, joins the thread and only then closes the descriptors.
 */
#pragma once

#include "Platform/Files/WriteAll.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A unix socket in front of a real daemon's: every connection made to it is carried on to
// the daemon, and what the application writes is kept, so a test counts the requests that
// actually went out.
class RecordingProxy {
public:
    RecordingProxy(const QString& path, QString target) : target_(std::move(target)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = socketAddress(path);
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::pipe2(wake_, O_CLOEXEC);
        // Started last, since run() polls the listening socket and the pipe from its first turn.
        // From here pairs_ belongs to the thread until it is joined.
        thread_ = std::thread([this] { run(); });
    }
    ~RecordingProxy() {
        // Set before the byte is written: poll has no timeout, so the byte wakes it and the loop
        // condition then reads the flag.
        stopping_ = true;
        const char byte = 0;
        (void)!::write(wake_[1], &byte, 1);
        thread_.join();
        for (const auto& [app, daemon] : pairs_) {
            ::close(app);
            ::close(daemon);
        }
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    // The "type" of every complete request line written so far, in order.
    QList<QString> requestTypes() const {
        std::lock_guard lock(mutex_);
        QList<QString> types;
        for (const QByteArray& line : written_.split('\n')) {
            // With exceptions off, the empty piece after the last newline or a line cut in the
            // middle gives a discarded value, which is no object and is skipped.
            const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
            if (json.is_object() && json.contains("type") && json["type"].is_string())
                types << QString::fromStdString(json["type"].get<std::string>());
        }
        return types;
    }
    int count(const QString& type) const { return int(requestTypes().count(type)); }

private:
    static sockaddr_un socketAddress(const QString& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Leaves the last byte of the zeroed sun_path alone, so the name stays null-terminated.
        std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        return address;
    }

    void run() {
        while (!stopping_) {
            // Rebuilt each turn because accept() and carry() change pairs_. Two fixed entries come
            // first, so pair n has its application side at 2 + 2n and its daemon side at 3 + 2n:
            // an even index is the application.
            std::vector<pollfd> entries{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const auto& [app, daemon] : pairs_) {
                entries.push_back({app, POLLIN, 0});
                entries.push_back({daemon, POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), -1) <= 0) continue;
            // Comes before any carry(), so a new connection can't take over a descriptor number
            // closed in this turn. When a pair ends, the entry of its other side finds no pair and
            // does nothing.
            if (entries[1].revents & POLLIN) accept();
            for (std::size_t i = 2; i < entries.size(); ++i)
                if (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) carry(entries[i].fd, i % 2 == 0);
        }
    }
    void accept() {
        const int app = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (app < 0) return;
        const int daemon = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = socketAddress(target_);
        if (::connect(daemon, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(app);
            ::close(daemon);
            return;
        }
        pairs_.push_back({app, daemon});
    }
    // One read from a side, written to the other; an ended side ends the pair.
    void carry(int from, bool fromApp) {
        for (auto pair = pairs_.begin(); pair != pairs_.end(); ++pair) {
            if ((fromApp ? pair->first : pair->second) != from) continue;
            const int to = fromApp ? pair->second : pair->first;
            char buffer[65536];
            const ssize_t count = ::read(from, buffer, sizeof buffer);
            if (count <= 0) {
                ::close(pair->first);
                ::close(pair->second);
                pairs_.erase(pair);
                return;
            }
            if (fromApp) {
                // Logged before it is passed on, so a request the daemon has answered is already
                // counted.
                std::lock_guard lock(mutex_);
                written_.append(buffer, count);
            }
            Platform::writeAll(QByteArray::fromRawData(buffer, int(count)), to);
            return;
        }
    }

    const QString target_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::vector<std::pair<int, int>> pairs_;
    // Guards written_ alone, the one buffer both threads use while the proxy runs.
    mutable std::mutex mutex_;
    QByteArray written_;
    std::thread thread_;
};
