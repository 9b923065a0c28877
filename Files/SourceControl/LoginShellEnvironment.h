#pragma once

#include "Platform/Process/ProcessRunner.h"

#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

// The environment of the user's login shell, which git operations run with: the shell is
// asked once per run of the application, and every caller gets the same answer. Whatever
// goes wrong, the answer is the application's own environment.
class LoginShellEnvironment {
public:
    using Environment = QMap<QString, QString>;
    struct Shell {
        QString program;
        QString home;  // where it starts
        // Then its group is ended, so a profile that hangs costs this long once.
        std::chrono::milliseconds limit{std::chrono::seconds(10)};
    };
    static constexpr QByteArrayView marker = "tolva-env:1\n";

    explicit LoginShellEnvironment(Shell shell);
    // Ends a shell still being asked and waits for its thread, so nothing of it outlives the
    // object: not the shell, nor a thread still running when the program ends. Its callers
    // get the application's own environment.
    ~LoginShellEnvironment();
    LoginShellEnvironment(const LoginShellEnvironment&) = delete;
    LoginShellEnvironment& operator=(const LoginShellEnvironment&) = delete;
    // The user's own login shell, asked on first use.
    static LoginShellEnvironment& shared();

    // Finishes on any thread; at most one shell runs for all callers.
    QFuture<Environment> environment();
    // The shell has answered or is being asked.
    bool isAsked();

    // The password database's shell, else SHELL, when executable; else /bin/sh.
    static QString shellPath();
    // The names never taken from the shell: they describe the shell itself.
    static const QSet<QString>& ignoredNames();
    // The process environment with what the shell printed after the marker laid over it.
    static std::optional<Environment> parse(const QByteArray& output, Environment base);
    static Environment processEnvironment();
    // "NAME=value" entries, as a child's environment is given.
    static QStringList entries(const Environment& environment);

private:
    Environment resolve() const;

    const Shell shell_;
    std::mutex mutex_;
    std::optional<Environment> resolved_;
    std::optional<QFuture<Environment>> resolving_;
    Platform::ProcessRunner::Run run_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
