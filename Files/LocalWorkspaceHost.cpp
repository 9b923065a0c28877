#include "Files/LocalWorkspaceHost.h"

#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/Git/GitStream.h"
#include "TolvaCore/TolvaLog.h"

#include <chrono>
#include <thread>

namespace {

// A repository's configuration can name programs that even a reading git runs by itself: the
// file-system monitor, hooks and the filter drivers its attributes pick. Reads run none of
// them; git names the drivers, so each one is switched off by name. A listing that fails
// switches none off: the reading run then meets whatever made it fail. None when the listing
// was too long to be read whole.
std::optional<QStringList> readingSettings(const QString& program, const QString& directory,
                                           const QStringList& environment) {
    QStringList settings{QStringLiteral("-c"), QStringLiteral("core.fsmonitor=false"), QStringLiteral("-c"),
                         QStringLiteral("core.hooksPath=/dev/null")};
    const QString prefix = QStringLiteral("filter.");
    const auto listed = Platform::ProcessRunner::run({
        .program = program,
        .arguments = {QStringLiteral("-C"), directory, QStringLiteral("config"), QStringLiteral("-z"),
                      QStringLiteral("--get-regexp"), QStringLiteral("^filter\\.")},
        .directory = std::nullopt,
        .environment = environment,
        .input = std::nullopt,
        .timeout = std::chrono::seconds(10),
        .outputLimit = qsizetype(1) << 20,
    });
    if (listed && listed->outputCut) return std::nullopt;
    if (!listed || listed->status != 0) return settings;
    QStringList drivers;
    for (const QByteArray& entry : listed->output.split('\0')) {
        const QString key = QString::fromUtf8(entry.left(entry.indexOf('\n')));
        const qsizetype last = key.lastIndexOf(u'.');
        if (key.startsWith(prefix) && last > prefix.size()) drivers << key.mid(prefix.size(), last - prefix.size());
    }
    drivers.removeDuplicates();
    for (const QString& driver : drivers)
        for (const char* off : {"clean=", "smudge=", "process=", "required=false"})
            settings << QStringLiteral("-c") << prefix + driver + u'.' + QLatin1String(off);
    return settings;
}

// The request of one git run, made on the run's thread: the reading settings ask git. None when
// they could not be read whole.
std::optional<Platform::ProcessRunner::Request> gitRequest(bool reading, bool loginShell, const QString& program,
                                                           const QString& directory, const QStringList& arguments) {
    // The login shell answers once per run of the application; later operations find it ready.
    LoginShellEnvironment::Environment environment = loginShell ? LoginShellEnvironment::shared().environment().result()
                                                                : LoginShellEnvironment::processEnvironment();
    if (reading) {
        environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    } else {
        environment.insert(QStringLiteral("GIT_MERGE_AUTOEDIT"), QStringLiteral("no"));
        environment.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral(":"));
    }
    environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    const QStringList entries = LoginShellEnvironment::entries(environment);
    QStringList settings{QStringLiteral("-C"), directory, QStringLiteral("-c"), QStringLiteral("core.quotePath=false")};
    // What the user asks for runs as git would for them, hooks and all.
    if (reading) {
        const std::optional<QStringList> confined = readingSettings(program, directory, entries);
        if (!confined) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("git 的设置太长，读不完");
            return std::nullopt;
        }
        settings += *confined;
    }
    return Platform::ProcessRunner::Request{
        .program = program,
        .arguments = settings + arguments,
        .directory = std::nullopt,
        .environment = entries,
        .input = std::nullopt,
        .timeout = std::nullopt,
    };
}

}  // namespace

LocalWorkspaceHost::LocalWorkspaceHost(QString gitProgram, bool usesLoginShell)
    : gitProgram_(std::move(gitProgram)), usesLoginShell_(usesLoginShell) {}

std::shared_ptr<LocalWorkspaceHost> LocalWorkspaceHost::withLoginShell() {
    return std::make_shared<LocalWorkspaceHost>(standardGit, true);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::git(const QStringList& arguments, const QString& directory,
                                                       double timeout, const std::optional<QByteArray>& input) {
    return run(Kind::reading, arguments, directory, timeout, input);
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::gitOperation(const QStringList& arguments,
                                                                const QString& directory, double timeout,
                                                                const std::optional<QByteArray>& input) {
    return run(Kind::operation, arguments, directory, timeout, input);
}

std::shared_ptr<GitStream> LocalWorkspaceHost::gitStream(const QStringList& arguments, const QString& directory) {
    return std::make_shared<GitStream>([program = gitProgram_, directory, arguments] {
        return gitRequest(true, false, program, directory, arguments);
    });
}

QFuture<std::optional<GitRun>> LocalWorkspaceHost::run(Kind kind, const QStringList& arguments,
                                                       const QString& directory, double timeout,
                                                       const std::optional<QByteArray>& input) const {
    auto [future, fulfil] = Platform::promised<std::optional<GitRun>>();
    // A thread of its own: callers wait for git on pool threads, which must not run out.
    std::thread([kind, loginShell = kind == Kind::operation && usesLoginShell_, program = gitProgram_, directory,
                 arguments, timeout, input, fulfil = std::move(fulfil)] {
        std::optional<Platform::ProcessRunner::Request> request =
            gitRequest(kind == Kind::reading, loginShell, program, directory, arguments);
        if (!request) {
            fulfil(std::nullopt);
            return;
        }
        request->input = input;
        request->timeout = std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000));
        const auto outcome = Platform::ProcessRunner::run(*request);
        if (!outcome) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("启动 git 失败：%1").arg(outcome.error());
            fulfil(std::nullopt);
            return;
        }
        // Part of an answer would pass for all of it.
        if (outcome->outputCut) {
            qCCritical(TolvaLog::files()).noquote() << QStringLiteral("git 的输出太长，截断了");
            fulfil(std::nullopt);
            return;
        }
        fulfil(GitRun{outcome->status, outcome->output, QString::fromUtf8(outcome->error.right(GitRun::errorLimit))});
    }).detach();
    return future;
}
