/*
 * Runs the login shell on a thread of its own and hands the variables it prints to all callers
 * through one future. environment() answers from resolved_ when the result is in, joins the run in
 * resolving_ when one is under way, and otherwise starts the thread; mutex_ guards both fields. On
 * that thread resolve() lays the parsed output over the process environment, and returns the
 * latter alone when the run fails, exits with another status than 0 or prints no marker.
 */
#include "Files/SourceControl/LoginShellEnvironment.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/UserAccount.h"
#include "TolvaCore/TolvaLog.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <thread>

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    // Directories can carry the executable bit too, hence isFile(). The empty check covers an
    // account without a shell and an unset SHELL.
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

void logNoEnvironment(int status) {
    qCCritical(TolvaLog::files()).noquote() << QStringLiteral("登录 shell 没给出环境变量，退出码 %1").arg(status);
}

}  // namespace

LoginShellEnvironment::LoginShellEnvironment(Shell shell) : shell_(std::move(shell)) {}

LoginShellEnvironment::~LoginShellEnvironment() {
    // Set before the run is abandoned, so that resolve() finds it set when the abandoned run
    // returns and leaves without logging. The join must come last: the thread uses this object's
    // members, and destroying a joinable std::thread terminates the program.
    ending_ = true;
    run_.abandon();
    if (thread_.joinable()) thread_.join();
}

LoginShellEnvironment& LoginShellEnvironment::shared() {
    static LoginShellEnvironment shared([] {
        const auto account = Platform::UserAccount::current();
        const QString home =
            account && !account->home.empty() ? QString::fromStdString(account->home) : QDir::homePath();
        return Shell{shellPath(), home};
    }());
    return shared;
}

QFuture<LoginShellEnvironment::Environment> LoginShellEnvironment::environment() {
    std::lock_guard lock(mutex_);
    if (resolved_) return Platform::finished(*resolved_);
    if (resolving_) return *resolving_;
    auto [future, fulfil] = Platform::promised<Environment>();
    // Stored under the same lock as the checks above, so a second caller finds it and no second
    // thread is assigned over a running one.
    resolving_ = future;
    // The shell blocks a thread of its own for as long as it takes.
    thread_ = std::thread([this, fulfil = std::move(fulfil)] {
        Environment environment = resolve();
        {
            // Both fields change under one lock; a caller between the two steps would otherwise
            // find neither and start another shell.
            std::lock_guard lock(mutex_);
            resolved_ = environment;
            resolving_.reset();
        }
        // Outside the lock, because a continuation of the future may run right here and call
        // environment(), which takes the same non-recursive mutex.
        fulfil(std::move(environment));
    });
    return future;
}

bool LoginShellEnvironment::isAsked() {
    std::lock_guard lock(mutex_);
    return resolved_ || resolving_;
}

QString LoginShellEnvironment::shellPath() {
    if (const auto account = Platform::UserAccount::current()) {
        const QString shell = QString::fromStdString(account->shell);
        if (isExecutableFile(shell)) return shell;
    }
    if (const QString shell = qEnvironmentVariable("SHELL"); isExecutableFile(shell)) return shell;
    return QStringLiteral("/bin/sh");
}

const QSet<QString>& LoginShellEnvironment::ignoredNames() {
    static const QSet<QString> names{QStringLiteral("PWD"), QStringLiteral("OLDPWD"), QStringLiteral("SHLVL"),
                                     QStringLiteral("_"), QStringLiteral("TOLVA_RESOLVING_ENVIRONMENT")};
    return names;
}

std::optional<LoginShellEnvironment::Environment> LoginShellEnvironment::parse(const QByteArray& output,
                                                                               Environment base) {
    // Profiles may print anything before it, even the marker itself: the first one counts.
    const qsizetype at = output.indexOf(marker);
    if (at < 0) return std::nullopt;
    // The entries are separated by NUL, so values with line breaks survive. After the marker,
    // "PATH=/bin\0PWD=/x\0" gives two entries and an empty last piece; PATH replaces the base's
    // value, while PWD is ignored and keeps it.
    for (const QByteArray& piece : output.mid(at + marker.size()).split('\0')) {
        if (piece.isEmpty()) continue;
        const QString entry = QString::fromUtf8(piece);
        const qsizetype equals = entry.indexOf(u'=');
        // Drops pieces without "=" or without a name. Only the first "=" splits: "A=b=c" is A with
        // the value "b=c".
        if (equals <= 0) continue;
        const QString name = entry.left(equals);
        if (!ignoredNames().contains(name)) base.insert(name, entry.mid(equals + 1));
    }
    return base;
}

LoginShellEnvironment::Environment LoginShellEnvironment::processEnvironment() {
    const QProcessEnvironment process = QProcessEnvironment::systemEnvironment();
    Environment environment;
    for (const QString& name : process.keys()) environment.insert(name, process.value(name));
    return environment;
}

QStringList LoginShellEnvironment::entries(const Environment& environment) {
    QStringList list;
    list.reserve(environment.size());
    for (auto it = environment.begin(); it != environment.end(); ++it) list.append(it.key() + u'=' + it.value());
    return list;
}

LoginShellEnvironment::Environment LoginShellEnvironment::resolve() const {
    const Environment base = processEnvironment();
    Environment shellEnvironment = base;
    // Lets a profile see that it runs only for this question. The name is among ignoredNames(), so
    // it doesn't come back with the answer.
    shellEnvironment.insert(QStringLiteral("TOLVA_RESOLVING_ENVIRONMENT"), QStringLiteral("1"));
    // The shell is both login and interactive. Its printf ends the marker with the line break that
    // parse() looks for, and env is called by its full path so that no alias or PATH entry of a
    // profile replaces it.
    const Platform::ProcessRunner::Request request{
        .program = shell_.program,
        .arguments = {QStringLiteral("-l"), QStringLiteral("-i"), QStringLiteral("-c"),
                      QStringLiteral("printf '%s\\n' tolva-env:1; /usr/bin/env -0")},
        .directory = shell_.home,
        .environment = entries(shellEnvironment),
        .input = std::nullopt,
        .timeout = shell_.limit,
    };
    const auto outcome = Platform::ProcessRunner::run(request, run_);
    // Ended with the object: nobody waits for a reason, and the log may be gone with the program.
    if (ending_) return base;
    if (!outcome) {
        qCCritical(TolvaLog::files()).noquote() << QStringLiteral("起登录 shell 失败：%1").arg(outcome.error());
        return base;
    }
    if (outcome->status != 0) {
        logNoEnvironment(outcome->status);
        return base;
    }
    const auto parsed = parse(outcome->output, base);
    // The shell ended with status 0 but never printed the marker, for instance because a profile
    // exited early.
    if (!parsed) logNoEnvironment(0);
    return parsed.value_or(base);
}
