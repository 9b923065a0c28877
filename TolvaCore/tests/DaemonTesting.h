#pragma once

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/Files/WriteAll.h"
#include "TolvaCore/Daemon/DaemonStream.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace DaemonTesting {

using namespace std::chrono_literals;

// A stream whose far end is the test: it feeds chunks and reads what was sent.
class ScriptedStream final : public DaemonStream {
public:
    std::optional<QByteArray> receive() override {
        std::unique_lock lock(mutex_);
        receiving_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
        receiving_ = false;
        if (chunks_.empty()) return std::nullopt;
        QByteArray chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }
    void send(QByteArray bytes) override {
        std::lock_guard lock(mutex_);
        if (!closed_) sent_.append(bytes);
        changed_.notify_all();
    }
    void sendAndWait(QByteArray bytes) override { send(std::move(bytes)); }
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    void feed(QByteArray chunk) {
        std::lock_guard lock(mutex_);
        if (!closed_) chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }
    QByteArray sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // Every complete line sent so far.
    QList<QByteArray> sentLines() const {
        QList<QByteArray> lines = sent().split('\n');
        lines.removeLast();
        return lines;
    }
    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    // Blocks until the reader has taken every chunk and waits for more, so everything it
    // made of them is posted.
    bool waitUntilDrained() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return closed_ || (chunks_.empty() && receiving_); });
    }
    // Blocks, loosely bounded, until the sent bytes satisfy the condition.
    template <class Condition>
    bool waitForSent(Condition condition) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return condition(sent_); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    QByteArray sent_;
    bool closed_ = false;
    bool receiving_ = false;
};

// A stream over a unix socket, as a machine link's stream carries bytes.
class SocketStream final : public DaemonStream {
public:
    explicit SocketStream(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SocketStream() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool isConnected() const { return fd_ >= 0; }

    std::optional<QByteArray> receive() override {
        if (fd_ < 0) return std::nullopt;
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const ssize_t count = ::recv(fd_, chunk.data(), size_t(chunk.size()), 0);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return std::nullopt;
            chunk.truncate(count);
            return chunk;
        }
    }
    void send(QByteArray bytes) override { sendAndWait(std::move(bytes)); }
    void sendAndWait(QByteArray bytes) override {
        std::lock_guard lock(sendMutex_);
        if (fd_ >= 0 && !closed_) Platform::writeAll(bytes, fd_);
    }
    void close() override {
        if (fd_ >= 0 && !closed_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
    }

private:
    int fd_ = -1;
    std::atomic<bool> closed_{false};
    std::mutex sendMutex_;
};

using Testing::eventually;

// The real daemon of this build, serving a temporary directory until the test ends.
class RealDaemon {
public:
    // `home`, when given, is the daemon's HOME, where it looks for the agents' transcripts;
    // `prepare` may write the daemon's state files into its directory before it starts.
    explicit RealDaemon(const std::optional<QString>& home = std::nullopt,
                        const std::function<void(const QDir&)>& prepare = {}) {
        if (prepare) prepare(QDir(dir_.path()));
        std::optional<QStringList> environment;
        if (home) {
            QProcessEnvironment ours = QProcessEnvironment::systemEnvironment();
            ours.insert(QStringLiteral("HOME"), *home);
            environment = ours.toStringList();
        }
        Platform::ProcessRunner::Request request{QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"),
                                                 {QStringLiteral("server"), QStringLiteral("--dir"), dir_.path()},
                                                 {},
                                                 environment,
                                                 {},
                                                 {}};
        run_ = Platform::ProcessRunner::start(request, [](Platform::ProcessRunner::Outcome) {});
        for (int i = 0; i < 3000 && !SocketStream(socketPath()).isConnected(); ++i) std::this_thread::sleep_for(20ms);
    }
    ~RealDaemon() { run_.abandon(); }
    RealDaemon(const RealDaemon&) = delete;
    RealDaemon& operator=(const RealDaemon&) = delete;

    QString directory() const { return dir_.path(); }
    QString socketPath() const { return dir_.filePath(QStringLiteral("daemon.sock")); }
    std::shared_ptr<SocketStream> connect() const { return std::make_shared<SocketStream>(socketPath()); }

private:
    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/tolvad-XXXXXX")};
    Platform::ProcessRunner::Run run_;
};

// The application's own connection, which tells the daemon its projects; kept open, since
// the daemon forgets what a closed connection sent only when another says otherwise.
inline std::shared_ptr<SocketStream> tellLayout(const RealDaemon& daemon, const QByteArray& projects) {
    auto app = daemon.connect();
    app->send(QByteArray(R"({"role":"control","protocol":1})") + '\n' + R"({"type":"layout","projects":)" + projects +
              "}\n");
    return app;
}

inline QByteArray oneProject(const QUuid& project, const QString& path, const QString& extra = {},
                             const QString& sessions = {}) {
    return QString(R"([{"id":"%1","name":"Work","path":"%2","sessions":[%4]%3}])")
        .arg(JsonCoding::uuidText(project), path, extra, sessions)
        .toUtf8();
}

}  // namespace DaemonTesting
