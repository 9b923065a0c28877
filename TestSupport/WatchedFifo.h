#pragma once

// A FIFO for tests of code that must never wait on one. If the test is not past the step
// under watch within the patience, its other end is opened and closed, so that a reader
// stuck in open() or read() goes on: the test then fails instead of hanging.

#include "TestSupport/Waiting.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Testing {

class WatchedFifo {
public:
    explicit WatchedFifo(const QString& path) : path_(QFile::encodeName(path)) {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        watcher_ = std::thread([this] {
            if (until([this] { return passed_.load(); })) return;
            // Past the patience: a reader blocks on it. Opened without blocking, a writer
            // succeeds once a reader is there.
            while (!passed_.load()) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    rescues_.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~WatchedFifo() {
        passed();
        watcher_.join();
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    bool isMade() const { return made_; }
    // The test is past the step: no reader needs letting go from now on.
    void passed() { passed_.store(true); }
    // How often a reader had to be let go.
    int rescues() const { return rescues_.load(); }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> passed_ = false;
    std::atomic<int> rescues_ = 0;
    std::thread watcher_;
};

}  // namespace Testing
