#pragma once

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "Terminal/Daemon/DaemonLink.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QString>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace terminal_test {

using namespace std::chrono_literals;

inline constexpr auto patience = Testing::patience;

inline const QString tolvad = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad");

// The process serving a daemon socket.
inline std::optional<pid_t> daemonPid(const QString& directory) {
    const auto fd = DaemonLink::connect(
        DaemonLink::socketPathOf(directory).value_or(QDir(directory).filePath(QStringLiteral("daemon.sock"))));
    if (!fd) return std::nullopt;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(*fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    ::close(*fd);
    return known ? std::optional<pid_t>(peer.pid) : std::nullopt;
}

// A short folder under /tmp, so socket paths stay well inside their limit.
inline QTemporaryDir shortTemporaryDirectory(const QString& pattern = QStringLiteral("/tmp/tolva-XXXXXX")) {
    QTemporaryDir directory(pattern);
    EXPECT_TRUE(directory.isValid());
    return directory;
}

// Runs the Qt loop and the fake executor's posted work until the condition holds.
inline bool waitUntil(const std::function<bool()>& condition, Platform::FakeMainExecutor* executor = nullptr,
                      std::chrono::milliseconds timeout = patience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (executor) executor->runPosted();
        QThread::msleep(2);
    }
    return true;
}

// A program that logs each size ("rows cols") its terminal gives it, as it starts and at each
// change, and "end" on SIGUSR1; it runs `first`, then waits. Its process id goes beside the log.
inline QString sizeLogger(const QString& log, const QString& first = QString()) {
    return QStringLiteral("bash -c 'stty size > %1; trap \"stty size >> %1\" WINCH; trap \"echo end >> %1\" USR1; "
                          "echo $$ > %1.pid; %2 while :; do sleep 1 & wait $!; done'")
        .arg(log, first);
}

inline QStringList fileLines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                          : QStringList();
}

// The sizes the logger has been given, joined by commas, once it has logged all that came
// before it was asked.
inline QString loggedSizes(const QString& log, Platform::FakeMainExecutor* executor = nullptr) {
    if (::kill(fileLines(log + ".pid").value(0).toInt(), SIGUSR1) != 0) return QStringLiteral("(no logger)");
    if (!waitUntil([&] { return fileLines(log).contains(QStringLiteral("end")); }, executor))
        return QStringLiteral("(no end)");
    const QStringList logged = fileLines(log);
    return logged.mid(0, logged.indexOf(QStringLiteral("end"))).join(u',');
}

// The waits a link asked for, each cut short so tests need not sit through them.
class RecordingSleeper final : public DaemonLink::Sleeper {
public:
    void wait(DaemonLink::Wakeup& wakeup, std::chrono::milliseconds delay) override {
        {
            std::lock_guard lock(mutex_);
            delays_.push_back(delay);
        }
        (void)wakeup.try_acquire_for(std::min(delay, std::chrono::milliseconds(20)));
    }
    std::vector<std::chrono::milliseconds> delays() const {
        std::lock_guard lock(mutex_);
        return delays_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> delays_;
};

// The log lines of the application's categories, from any thread.
class LogRecorder {
public:
    LogRecorder() {
        instance = this;
        previous = qInstallMessageHandler(&LogRecorder::record);
    }
    ~LogRecorder() {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    int count(const QString& text) const {
        std::lock_guard lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); }));
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        {
            std::lock_guard lock(instance->mutex);
            instance->lines.push_back(message);
        }
        instance->previous(type, context, message);
    }
    static inline LogRecorder* instance = nullptr;
    QtMessageHandler previous = nullptr;
    mutable std::mutex mutex;
    std::vector<QString> lines;
};

// A daemon played by the test: it listens on "daemon.sock" in a folder and speaks lines.
class ScriptedDaemon {
public:
    explicit ScriptedDaemon(const QString& directory) {
        const std::string path = QDir(directory).filePath(QStringLiteral("daemon.sock")).toStdString();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(listener_, 8), 0);
    }
    ~ScriptedDaemon() {
        drop();
        ::close(listener_);
    }

    // Takes the next connection; false when none came in time.
    bool accept(std::chrono::milliseconds timeout = patience) {
        drop();
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, int(timeout.count())) != 1) return false;
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        buffer_.clear();
        return connection_ >= 0;
    }
    // The next line the client wrote, without its line feed; none at the end or time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = patience) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{connection_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) != 1) return std::nullopt;
            char chunk[65536];
            const ssize_t count = ::read(connection_, chunk, sizeof chunk);
            if (count <= 0) return std::nullopt;
            buffer_.append(chunk, std::size_t(count));
        }
    }
    // Whether the client closed the connection within the time, ignoring what it wrote.
    bool waitForClose(std::chrono::milliseconds timeout = patience) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{connection_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) != 1) return false;
            char chunk[65536];
            if (::read(connection_, chunk, sizeof chunk) <= 0) return true;
        }
    }
    // Writes raw bytes; whole lines need their line feed.
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            done += std::size_t(count);
        }
        return true;
    }
    bool writeLine(const std::string& line) { return write(line + "\n"); }
    // Reads no more: the client's next write fails.
    void refuseInput() { ::shutdown(connection_, SHUT_RD); }
    // Ends the current connection from the daemon's side.
    void drop() {
        if (connection_ >= 0) ::close(connection_);
        connection_ = -1;
    }

private:
    int listener_ = -1;
    int connection_ = -1;
    std::string buffer_;
};

}  // namespace terminal_test
