/*
 * Keeps a daemon as a transient systemd user unit by running command-line tools. Commands go
 * through execute(), which sets the time limit; run() adds logging and decoding. install() creates
 * the unit, status() reads its state from `systemctl show`, and remove() stops it and polls
 * status() until the manager no longer knows it.
 */
#include "Platform/Process/LaunchdJob.h"

#include "Platform/Process/ProcessRunner.h"

#include <QHash>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace Platform {

namespace {

constexpr auto removalTime = 3s;
constexpr auto removalPoll = 50ms;
// A manager that stops answering must not hold the daemon link's thread for good.
constexpr auto commandTime = 10s;

ProcessRunner::Outcome execute(const QStringList& command) {
    ProcessRunner::Request request;
    request.program = command.first();
    request.arguments = command.mid(1);
    request.timeout = commandTime;
    return ProcessRunner::run(request);
}

QStringList systemctl(std::initializer_list<QString> arguments) {
    QStringList command{QStringLiteral("systemctl"), QStringLiteral("--user")};
    command.append(QStringList(arguments));
    return command;
}

// "Key=value" lines of `systemctl show`.
QHash<QString, QString> properties(const QString& output) {
    QHash<QString, QString> values;
    for (const auto& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const auto equals = line.indexOf(u'=');
        // Splits at the first "=", so a value may hold more of them; a line without a key is
        // dropped.
        if (equals > 0) values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

}  // namespace

// The category is kept by reference, so it must outlive the job.
LaunchdJob::LaunchdJob(QString label, const QLoggingCategory& log) : label_(std::move(label)), log_(log) {}

// A command that ran and failed still gives a Result, with its status for the caller to judge;
// only one that gave no outcome is logged here.
std::optional<LaunchdJob::Result> LaunchdJob::run(const QStringList& command) const {
    const auto outcome = execute(command);
    if (!outcome) {
        qCCritical(log_).noquote() << QStringLiteral("跑不了 %1：%2").arg(command.first(), outcome.error());
        return std::nullopt;
    }
    return Result{outcome->status, QString::fromUtf8(outcome->output), QString::fromUtf8(outcome->error)};
}

LaunchdJob::Status LaunchdJob::status() const {
    const auto result = run(systemctl(
        {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("LoadState,ActiveState,SubState"), unit()}));
    if (!result || result->status != 0) return Status::unknown;
    const auto state = properties(result->output);
    const QString load = state.value(QStringLiteral("LoadState"));
    const QString active = state.value(QStringLiteral("ActiveState"));
    // Checked before the active state, since a unit the manager does not know is also shown as
    // "inactive".
    if (load == u"not-found") return Status::notLoaded;
    if (load != u"loaded") return Status::unknown;
    if (active == u"active" && state.value(QStringLiteral("SubState")) == u"running") return Status::running;
    // A unit whose process has ended stays until it is reset.
    if (active == u"inactive" || active == u"failed") return Status::notRunning;
    // States in between, such as "activating" and "deactivating", end here, so a caller must not
    // read unknown as stopped.
    return Status::unknown;
}

// systemd-run adds ".service" to the bare label, which makes the name unit() gives. The "--" keeps
// arguments of the daemon that begin with a dash from being read as systemd-run's own. It returns
// once the unit has started, without waiting for the daemon to end.
bool LaunchdJob::install(const QStringList& arguments) const {
    QStringList command{QStringLiteral("systemd-run"), QStringLiteral("--user"), QStringLiteral("--unit"), label_,
                        // The daemon's sessions outlive its main process, and it keeps its own log.
                        QStringLiteral("-p"), QStringLiteral("KillMode=process"), QStringLiteral("-p"),
                        QStringLiteral("StandardOutput=null"), QStringLiteral("-p"),
                        QStringLiteral("StandardError=null"), QStringLiteral("--")};
    command.append(arguments);
    const auto result = run(command);
    if (!result) return false;
    if (result->status != 0) {
        qCCritical(log_).noquote()
            << QStringLiteral("systemd-run 失败（%1）：%2").arg(result->status).arg(result->errors.trimmed());
        return false;
    }
    return true;
}

bool LaunchdJob::remove() const {
    // The results of both commands are ignored: either may fail just because there is nothing to
    // stop or reset. What status() says afterwards decides.
    run(systemctl({QStringLiteral("stop"), unit()}));
    run(systemctl({QStringLiteral("reset-failed"), unit()}));
    const auto deadline = std::chrono::steady_clock::now() + removalTime;
    // The 3 seconds start after both commands and are checked only between polls, so a slow
    // status() call can run past them.
    while (std::chrono::steady_clock::now() < deadline) {
        if (status() == Status::notLoaded) return true;
        std::this_thread::sleep_for(removalPoll);
    }
    qCCritical(log_).noquote() << QStringLiteral("systemd 里停了的 tolvad 任务拿不掉");
    return false;
}

// Needs no job or log: a systemctl that can't be run counts as no manager.
bool LaunchdJob::userManagerAnswers() {
    const auto outcome = execute(systemctl({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("Version")}));
    return outcome && outcome->status == 0;
}

}  // namespace Platform
