#pragma once

#include <QFuture>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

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
    // Shared with the shell's thread, which may finish after this object is gone.
    struct Answer {
        std::mutex mutex;
        std::optional<Environment> resolved;
        std::optional<QFuture<Environment>> resolving;
    };

    static Environment resolve(const Shell& shell);

    Shell shell_;
    std::shared_ptr<Answer> answer_ = std::make_shared<Answer>();
};
