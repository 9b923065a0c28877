#pragma once

// What the surface benchmarks share: waiting on the Qt loop, and a daemon of their own.

#include "Terminal/Daemon/DaemonLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace surface_bench {

inline const QString tolvad = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad");
inline const QString shellResources = QStringLiteral(TOLVA_BUILD_DIR "/share/tolva/ghostty");

// Runs the loop until `done`, asking it again every `pause` milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms = 600000, int pause = 1) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QElapsedTimer turn;
        turn.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::msleep(1);
        } while (turn.elapsed() < pause);
    }
    return true;
}

// A daemon serving the folder while it lives, stopped by its own process id.
class Daemon {
public:
    explicit Daemon(QString folder) : folder_(std::move(folder)) {
        QProcess::execute(tolvad,
                          {QStringLiteral("server"), QStringLiteral("--detach"), QStringLiteral("--dir"), folder_});
    }
    ~Daemon() {
        const auto fd = DaemonLink::connect(QDir(folder_).filePath(QStringLiteral("daemon.sock")));
        if (!fd) return;
        ucred peer{};
        socklen_t size = sizeof peer;
        const bool known = ::getsockopt(*fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
        ::close(*fd);
        if (!known || ::kill(peer.pid, SIGTERM) != 0) return;
        // Gone before its folder is removed.
        QElapsedTimer timer;
        timer.start();
        while (::kill(peer.pid, 0) == 0 && timer.elapsed() < 5000) QThread::msleep(10);
    }
    // The attach line of a new session.
    QString attachCommand() const {
        return QStringLiteral("'%1' attach --dir '%2' --session '%3'")
            .arg(tolvad, folder_, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    }

private:
    QString folder_;
};

}  // namespace surface_bench
