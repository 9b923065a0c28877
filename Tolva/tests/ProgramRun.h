#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

#include "DaemonProcess.h"

#include <QFileInfo>

#include <csignal>

// The real program, started as a user would start it (not a test run), with a home, data
// and runtime folder of its own; it stops the daemon it leaves behind when done. `prepare`
// gets the configuration folder before the program starts.
class ProgramRun {
public:
    explicit ProgramRun(const QStringList& extraEnvironment = {},
                        const std::function<void(const QString& configHome)>& prepare = {}) {
        QDir(root_.path()).mkpath("data");
        QDir(root_.path()).mkpath("run");
        QFile::setPermissions(root_.filePath("run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TOLVA_TEST_RUN");
        // The agent setup writes hook entries into the home's agent folders.
        QDir(root_.path()).mkpath("home");
        environment.insert("HOME", root_.filePath("home"));
        environment.insert("XDG_DATA_HOME", root_.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", root_.filePath("run"));
        environment.insert("XDG_CONFIG_HOME", root_.filePath("config"));
        environment.insert("QT_LOGGING_RULES", "*.app.debug=true");
        for (const QString& variable : extraEnvironment)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        if (prepare) prepare(root_.filePath("config"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(TOLVA_BUILD_DIR "/bin/Tolva"), {});
    }

    // Another start of the program by the same user, with these arguments.
    std::unique_ptr<QProcess> startAgain(const QStringList& arguments) const {
        auto again = std::make_unique<QProcess>();
        again->setProcessEnvironment(process_.processEnvironment());
        again->setProcessChannelMode(QProcess::MergedChannels);
        again->start(QStringLiteral(TOLVA_BUILD_DIR "/bin/Tolva"), arguments);
        return again;
    }
    ~ProgramRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(30000);
        }
        if (const auto pid = daemonPid()) ::kill(*pid, SIGKILL);
    }

    QProcess& process() { return process_; }
    QString dataHome() const { return root_.filePath("data"); }
    QString daemonSocket(const QString& bundleID) const {
        return root_.filePath("data/" + bundleID + "/tolvad/daemon.sock");
    }
    void setBundleID(const QString& bundleID) { bundleID_ = bundleID; }

    // Reads the program's output until it holds `text`, for at most `seconds`.
    bool waitForOutput(const QString& text, int seconds = 60) {
        for (int waited = 0; waited < seconds * 10; ++waited) {
            output_ += QString::fromUtf8(process_.readAll());
            if (output_.contains(text)) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(100);
        }
        return false;
    }
    const QString& output() {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }

    // The process listening on the daemon's socket, when one does.
    std::optional<pid_t> daemonPid() const {
        if (bundleID_.isEmpty()) return std::nullopt;
        return daemonServing(QFileInfo(daemonSocket(bundleID_)).path());
    }

private:
    QTemporaryDir root_;
    QProcess process_;
    QString output_;
    QString bundleID_;
};
