#include "Remote/RemoteConnection.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"
#include "Platform/Process/ProcessExitWatch.h"
#include "Platform/Process/ProcessRunner.h"
#include "Remote/OutputTail.h"
#include "Remote/RemoteBridge.h"
#include "TolvaCore/TolvaLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("RemoteConnection", text); }

RemoteConnectionState stateOf(RemoteConnectionState::Case which, QString message = {}) {
    return {which, std::move(message)};
}

// A script run's outcome read as text: what followed the marker, or the failure.
std::expected<QString, RemoteError> answerOf(const SSHRunner::Result& result) {
    if (auto answer = SSHCommand::answer(result.output)) return *answer;
    return std::unexpected(result.failure(tr("The command didn't finish on the machine.")));
}

// The stamp the host must carry and the digest of the daemon we carry for it; read and hashed
// away from the main thread.
struct LocalBuild {
    std::expected<QString, RemoteError> version;
    std::optional<QString> build;
};

QFuture<LocalBuild> localBuild(RemotePayload payload, RemotePlatform platform, QString architecture) {
    return Platform::inBackground([payload = std::move(payload), platform, architecture = std::move(architecture)] {
        LocalBuild found{payload.version(platform, architecture), std::nullopt};
        QFile daemon(payload.daemonPath(platform, architecture));
        if (daemon.open(QIODevice::ReadOnly)) {
            QCryptographicHash digest(QCryptographicHash::Sha256);
            digest.addData(&daemon);
            found.build = QString::fromLatin1(digest.result().toHex());
        }
        return found;
    });
}

// A run that was dropped: as if ssh had failed.
SSHRunner::Result unanswered() { return {255, {}, {}}; }

bool holdsLineFeed(const QString& path) { return path.contains(u'\n'); }

// What an await gives when the run it waited for was dropped.
std::expected<QString, RemoteError> notRun() {
    return std::unexpected(RemoteError::install(tr("The command didn't finish on the machine.")));
}

}  // namespace

// The running ssh master: its process, the tail of what it says on standard error, the thread
// that collects it, and the watch that tells us when it ends by itself.
struct RemoteConnection::Master {
    // Tells this master from a later one, whatever their addresses.
    quint64 generation = 0;
    std::unique_ptr<Platform::ProcessRunner::Channel> process;
    std::shared_ptr<OutputTail> errors = std::make_shared<OutputTail>(16384);
    std::thread reader;
    std::unique_ptr<Platform::ProcessExitWatch> exitWatch;

    // Ends the process and waits until everything it said is in the tail.
    void stop() {
        exitWatch.reset();
        if (!process) return;
        process->signalGroup(SIGTERM);
        process->waitForExit();
        if (reader.joinable()) reader.join();
    }
    ~Master() { stop(); }
};

RemoteConnection::RemoteConnection(RemoteMachine machine, QString bundleID, RemotePayload payload,
                                   QString bridgeDirectory, Options options)
    : machine_(std::move(machine)), bundleID_(std::move(bundleID)), payload_(std::move(payload)),
      bridgeDirectory_(std::move(bridgeDirectory)), options_(std::move(options)) {
    // Fixed at creation, so an edited machine keeps its socket.
    controlPath_ =
        options_.controlPath ? *options_.controlPath : SSHCommand::controlPathFor(machine_.id).value_or(QString());
}

RemoteConnection::~RemoteConnection() { stopProcesses(); }

QString RemoteConnection::bridgeSocketPath() const { return bridgeDirectory_ + QStringLiteral("/daemon.sock"); }

void RemoteConnection::setState(RemoteConnectionState state) {
    if (state == state_) return;
    state_ = std::move(state);
    emit stateChanged(state_);
}

void RemoteConnection::connectMachine() {
    wantsConnection_ = true;
    if (state_.isConnected() || attemptRunning_) return;
    retry_.cancel();
    if (state_.state == RemoteConnectionState::Case::failed) failures_ = 0;
    establish();
}

void RemoteConnection::disconnectMachine() {
    wantsConnection_ = false;
    retry_.cancel();
    tearDown();
    setState(stateOf(RemoteConnectionState::Case::disconnected));
}

void RemoteConnection::update(const RemoteMachine& machine) {
    if (machine == machine_) return;
    if (!wantsConnection_) {
        machine_ = machine;
        return;
    }
    tearDown();
    machine_ = machine;
    setState(stateOf(RemoteConnectionState::Case::disconnected));
    connectMachine();
}

QFuture<bool> RemoteConnection::ensureConnected() {
    if (!wantsConnection_) return Platform::finished(false);
    if (state_.isConnected()) return Platform::finished(true);
    return establish();
}

QFuture<bool> RemoteConnection::establish() {
    if (attemptRunning_) return connecting_;
    attemptRunning_ = true;
    QFuture<bool> attempting = Platform::launch(this, attempt());
    // An attempt that ended before its first wait has cleared the flag already.
    if (attemptRunning_) connecting_ = attempting;
    return attempting;
}

void RemoteConnection::cancelRetry() { retry_.cancel(); }

void RemoteConnection::stopProcesses() {
    retry_.cancel();
    tearDown();
}

void RemoteConnection::tearDown() {
    bridge_.reset();
    stopMaster();
}

void RemoteConnection::stopMaster() {
    // Cleared first, so the end of this master is not taken for a loss.
    if (auto master = std::exchange(master_, nullptr)) master->stop();
}

void RemoteConnection::scheduleRetry() {
    retry_.cancel();
    const auto delay = retryDelays[std::min<std::size_t>(std::size_t(failures_), std::size(retryDelays) - 1)];
    ++failures_;
    // Cancelled by the destructor, so it never runs on a connection that is gone.
    retry_ = options_.executor->schedule(delay, [this] {
        if (wantsConnection_ && !state_.isConnected()) establish();
    });
}

std::expected<SSHCommand, RemoteError> RemoteConnection::command() const {
    if (controlPath_.isEmpty())
        return std::unexpected(RemoteError::install(tr("Couldn't open the local connection for this machine: ") +
                                                    QString::fromLocal8Bit(std::strerror(EACCES))));
    return SSHCommand::make(machine_, controlPath_);
}

SSHRunner::Request RemoteConnection::sshRequest(QStringList arguments, QByteArray input,
                                                std::chrono::duration<double> timeout) const {
    return {options_.sshExecutable, std::move(arguments), std::move(input), {}, timeout};
}

Platform::Task<bool> RemoteConnection::attempt() {
    const auto finish = [this](bool connected) {
        attemptRunning_ = false;
        connecting_ = {};
        return connected;
    };
    setState(stateOf(RemoteConnectionState::Case::connecting));
    if (auto opened = co_await openMaster(); !opened) co_return finish(failed(opened.error()));
    const auto probed = co_await probe();
    if (!probed) co_return finish(failed(probed.error()));
    const auto platform = RemotePayload::platform(probed->system);
    if (!platform)
        co_return finish(failed(RemoteError{RemoteError::Unsupported{
            tr("Only Linux and macOS machines are supported (this one runs ") + probed->system + u')' + u'.'}}));
    const auto architecture = RemotePayload::architecture(probed->machine);
    if (!architecture)
        co_return finish(failed(RemoteError{
            RemoteError::Unsupported{tr("This machine's processor (") + probed->machine + tr(") isn't supported.")}}));
    if (home_ != probed->home) {
        home_ = probed->home;
        emit homeChanged();
    }
    if (!payload_.includesDaemon(*platform, *architecture))
        co_return finish(failed(RemoteError::install(
            *platform == RemotePlatform::macOS
                ? tr("This build of Tolva doesn't include the background service for ") + probed->machine + tr(" Macs.")
                : tr("This build of Tolva doesn't include the Linux background service."))));

    // Fallbacks are built before the co_await: g++ 12 destroys lambdas and braced temporaries in
    // its operand twice.
    LocalBuild unavailable{std::unexpected(notRun().error()), {}};
    auto building = localBuild(payload_, *platform, *architecture);
    const LocalBuild local = co_await awaited(std::move(building), std::move(unavailable));
    if (!local.version) co_return finish(failed(local.version.error()));
    if (!local.build) co_return finish(failed(RemoteError::install(payload_.daemonPath(*platform, *architecture))));
    emit daemonBuildReported(*local.build);

    if (probed->version != *local.version) {
        setState(stateOf(RemoteConnectionState::Case::installing));
        if (auto installed = co_await install(*platform, *architecture, *local.version); !installed)
            co_return finish(failed(installed.error()));
    }
    if (auto started = startBridge(); !started) co_return finish(failed(started.error()));
    if (wantsConnection_) {
        failures_ = 0;
        setState(stateOf(RemoteConnectionState::Case::connected));
        co_return finish(true);
    }
    tearDown();
    setState(stateOf(RemoteConnectionState::Case::disconnected));
    co_return finish(false);
}

bool RemoteConnection::failed(const RemoteError& error) {
    tearDown();
    if (!wantsConnection_) {
        setState(stateOf(RemoteConnectionState::Case::disconnected));
        return false;
    }
    const QString message = error.description();
    qCCritical(TolvaLog::terminal()).noquote()
        << QStringLiteral("连不上 %1：%2").arg(machine_.displayAddress(), message);
    const auto* ssh = std::get_if<SSHFailure>(&error.failure);
    if ((ssh && ssh->kind == SSHFailure::Kind::needsAttention) ||
        std::holds_alternative<RemoteError::Unsupported>(error.failure)) {
        setState(stateOf(RemoteConnectionState::Case::failed, message));
        return false;
    }
    setState(stateOf(RemoteConnectionState::Case::reconnecting, message));
    scheduleRetry();
    return false;
}

Platform::Task<RemoteConnection::Step> RemoteConnection::openMaster() {
    const auto ssh = command();
    if (!ssh) co_return std::unexpected(ssh.error());
    if (master_ && !master_->process->hasExited()) {
        const auto check = co_await awaited(
            SSHRunner::run(sshRequest(ssh->checkArguments(), {}, 5s), *options_.executor), unanswered());
        if (check.status == 0) co_return Step{};
    }
    stopMaster();
    // A master that an earlier run left behind (it crashed) still listens here: it goes
    // before ours takes its place.
    if (QFileInfo::exists(controlPath_))
        co_await awaited(SSHRunner::run(sshRequest(ssh->exitArguments(), {}, 5s), *options_.executor), unanswered());
    ::unlink(QFile::encodeName(controlPath_).constData());

    Platform::ProcessRunner::Request request;
    request.program = options_.sshExecutable;
    request.arguments = ssh->masterArguments();
    auto opened = Platform::ProcessRunner::Channel::open(request, {.input = false, .output = false, .error = true});
    if (!opened) co_return std::unexpected(RemoteError::install(opened.error()));
    auto master = std::make_shared<Master>();
    master->generation = ++masterGenerations_;
    master->process = std::move(*opened);
    master->reader =
        std::thread([errors = master->errors, descriptor = master->process->error()] { errors->collect(descriptor); });
    // Handled after the watch's own event, since handling it drops the watch.
    master->exitWatch = std::make_unique<Platform::ProcessExitWatch>(
        master->process->processID(), [self = QPointer<RemoteConnection>(this), generation = master->generation] {
            if (self)
                self->options_.executor->post([self, generation] {
                    if (self) self->masterDidExit(generation);
                });
        });
    master_ = master;

    const auto deadline = options_.executor->now() + 25s;
    while (options_.executor->now() < deadline && !master->process->hasExited()) {
        const auto check = co_await awaited(
            SSHRunner::run(sshRequest(ssh->checkArguments(), {}, 5s), *options_.executor), unanswered());
        if (check.status == 0) co_return Step{};
        co_await Platform::pause(*options_.executor, 200ms);
    }
    // Our own hold on the master keeps its words when its loss was handled meanwhile.
    if (master_ == master) stopMaster();
    master->stop();
    const QString said = master->errors->text();
    co_return std::unexpected(
        RemoteError{SSHFailure::classify(said.trimmed().isEmpty() ? tr("Timed out connecting.") : said)});
}

void RemoteConnection::masterDidExit(quint64 generation) {
    if (!master_ || master_->generation != generation) return;
    const auto master = std::exchange(master_, nullptr);
    master->stop();
    QString message = master->errors->text();
    bridge_.reset();
    if (!state_.isConnected()) return;
    if (message.trimmed().isEmpty()) message = tr("The connection closed.");
    message = SSHFailure::classify(message).message;
    qCInfo(TolvaLog::terminal()).noquote()
        << QStringLiteral("和 %1 的连接断了：%2").arg(machine_.displayAddress(), message);
    if (wantsConnection_) {
        setState(stateOf(RemoteConnectionState::Case::reconnecting, message));
        scheduleRetry();
    } else {
        setState(stateOf(RemoteConnectionState::Case::disconnected));
    }
}

Platform::Task<std::expected<RemoteConnection::Probe, RemoteError>> RemoteConnection::probe() {
    const auto answer = co_await awaited(run(SSHCommand::probeScript(bundleID_), {}, 20s), notRun());
    if (!answer) co_return std::unexpected(answer.error());
    const QStringList lines = answer->split(u'\n');
    if (lines.size() < 3) co_return std::unexpected(RemoteError::install(tr("The machine gave an unexpected answer.")));
    Probe found{lines[0], lines[1], lines[2], std::nullopt};
    if (lines.size() > 3) {
        // Blanks only: line breaks end the piece already.
        QString version = lines[3];
        while (!version.isEmpty() && (version.front() == u' ' || version.front() == u'\t')) version.remove(0, 1);
        while (!version.isEmpty() && (version.back() == u' ' || version.back() == u'\t')) version.chop(1);
        if (!version.isEmpty()) found.version = version;
    }
    co_return found;
}

Platform::Task<RemoteConnection::Step> RemoteConnection::install(RemotePlatform platform, QString architecture,
                                                                 QString version) {
    QFile daemon(payload_.daemonPath(platform, architecture));
    if (!daemon.open(QIODevice::ReadOnly))
        co_return std::unexpected(
            RemoteError::install(daemon.fileName() + QStringLiteral(": ") + daemon.errorString()));
    const auto placed =
        co_await awaited(run(SSHCommand::installDaemonScript(bundleID_), daemon.readAll(), 180s), notRun());
    if (!placed) co_return std::unexpected(placed.error());
    std::expected<QByteArray, RemoteError> unpacked = std::unexpected(notRun().error());
    const auto archive = co_await awaited(payload_.archive(*options_.executor), std::move(unpacked));
    if (!archive) co_return std::unexpected(archive.error());
    const auto supported =
        co_await awaited(run(SSHCommand::installSupportScript(bundleID_, version), *archive, 60s), notRun());
    if (!supported) co_return std::unexpected(supported.error());
    qCInfo(TolvaLog::terminal()).noquote()
        << QStringLiteral("在 %1 上装好了后台服务（%2 %3，%4）")
               .arg(machine_.displayAddress(),
                    platform == RemotePlatform::macOS ? QStringLiteral("macOS") : QStringLiteral("linux"), architecture,
                    version);
    co_return Step{};
}

RemoteConnection::Step RemoteConnection::startBridge() {
    bridge_.reset();
    const auto ssh = command();
    if (!ssh) return std::unexpected(ssh.error());
    auto bridge = std::make_unique<RemoteBridge>(bridgeSocketPath(), options_.sshExecutable,
                                                 ssh->arguments(SSHCommand::bridgeCommand(bundleID_)));
    if (const auto started = bridge->start(); !started)
        return std::unexpected(RemoteError::install(tr("Couldn't open the local connection for this machine: ") +
                                                    QString::fromLocal8Bit(std::strerror(started.error()))));
    bridge_ = std::move(bridge);
    return {};
}

QFuture<std::expected<QString, RemoteError>> RemoteConnection::run(const QString& script, QByteArray input,
                                                                   std::chrono::duration<double> timeout) {
    const auto ssh = command();
    if (!ssh) return Platform::finished<std::expected<QString, RemoteError>>(std::unexpected(ssh.error()));
    return SSHRunner::run(sshRequest(ssh->arguments(SSHCommand::shellCommand(script)), std::move(input), timeout),
                          *options_.executor)
        .then(QtFuture::Launch::Sync, [](SSHRunner::Result result) { return answerOf(result); });
}

Platform::Task<std::optional<SSHRunner::Result>> RemoteConnection::scriptTask(QString script, QByteArray input,
                                                                              std::chrono::duration<double> timeout,
                                                                              qsizetype expectedOutput) {
    if (!co_await awaited(ensureConnected(), false)) co_return std::nullopt;
    const auto ssh = command();
    if (!ssh) co_return std::nullopt;
    auto request = sshRequest(ssh->arguments(SSHCommand::shellCommand(script)), std::move(input), timeout);
    request.expectedOutput = expectedOutput;
    auto result = co_await awaited(SSHRunner::run(request, *options_.executor), unanswered());
    if (result.status == 255) co_return std::nullopt;
    auto answer = SSHCommand::answerBytes(result.output);
    if (!answer) co_return std::nullopt;
    result.output = std::move(*answer);
    co_return result;
}

QFuture<std::optional<SSHRunner::Result>> RemoteConnection::runScript(const QString& script, QByteArray input,
                                                                      std::chrono::duration<double> timeout,
                                                                      qsizetype expectedOutput) {
    return Platform::launch(this, scriptTask(script, std::move(input), timeout, expectedOutput));
}

Platform::Task<std::optional<RemotePathKind>> RemoteConnection::pathKindTask(QString path) {
    if (!co_await awaited(ensureConnected(), false)) co_return std::nullopt;
    const auto answer = co_await awaited(run(SSHCommand::kindScript, (path + u'\n').toUtf8(), 15s), notRun());
    if (!answer) co_return std::nullopt;
    co_return remotePathKind(answer->trimmed());
}

QFuture<std::optional<RemotePathKind>> RemoteConnection::pathKind(const QString& path) {
    // A line feed would split the path into two arguments.
    if (holdsLineFeed(path)) return Platform::finished<std::optional<RemotePathKind>>(std::nullopt);
    return Platform::launch(this, pathKindTask(path));
}

Platform::Task<RemoteFileRead> RemoteConnection::readFileTask(QString path) {
    const RemoteFileRead failure{RemoteFileRead::Case::failed, {}};
    const auto answer = co_await awaited(run(SSHCommand::readHomeFileScript, (path + u'\n').toUtf8(), 20s), notRun());
    if (!answer) co_return failure;
    const qsizetype end = answer->indexOf(u'\n');
    if (end < 0) co_return failure;
    const QStringView word = QStringView(*answer).left(end);
    if (word == u"nodir") co_return RemoteFileRead{RemoteFileRead::Case::noDirectory, {}};
    if (word == u"missing") co_return RemoteFileRead{RemoteFileRead::Case::missing, {}};
    if (word == u"file") co_return RemoteFileRead{RemoteFileRead::Case::contents, answer->mid(end + 1).toUtf8()};
    co_return failure;
}

QFuture<RemoteFileRead> RemoteConnection::readFile(const QString& path) {
    if (!state_.isConnected() || holdsLineFeed(path))
        return Platform::finished(RemoteFileRead{RemoteFileRead::Case::failed, {}});
    return Platform::launch(this, readFileTask(path));
}

QFuture<bool> RemoteConnection::writeFile(const QByteArray& contents, const QString& path) {
    if (!state_.isConnected() || holdsLineFeed(path)) return Platform::finished(false);
    return run(SSHCommand::saveWithBackupScript, (path + u'\n').toUtf8() + contents, 20s)
        .then(QtFuture::Launch::Sync,
              [](const std::expected<QString, RemoteError>& answer) { return answer.has_value(); });
}

Platform::Task<std::optional<QStringList>> RemoteConnection::subdirectoriesTask(QString path) {
    if (!co_await awaited(ensureConnected(), false)) co_return std::nullopt;
    const auto answer = co_await awaited(run(SSHCommand::directoriesScript, (path + u'\n').toUtf8(), 15s), notRun());
    if (!answer) co_return std::nullopt;
    co_return answer->split(u'\n', Qt::SkipEmptyParts);
}

QFuture<std::optional<QStringList>> RemoteConnection::subdirectories(const QString& path) {
    if (holdsLineFeed(path)) return Platform::finished<std::optional<QStringList>>(std::nullopt);
    return Platform::launch(this, subdirectoriesTask(path));
}

Platform::Task<std::expected<qint64, RemoteError>> RemoteConnection::sizeTask(QString path) {
    const auto result = co_await awaited(runScript(SSHCommand::sizeScript, (path + u'\n').toUtf8(), 60s),
                                         std::optional<SSHRunner::Result>());
    if (!result) co_return std::unexpected(RemoteError::install(tr("Not connected to the machine.")));
    if (result->status == 3) co_return std::unexpected(RemoteError::install(tr("It's no longer on the machine.")));
    bool number = false;
    const qint64 size = QString::fromUtf8(result->output).trimmed().toLongLong(&number);
    if (result->status != 0 || !number)
        co_return std::unexpected(RemoteError::install(tr("The download didn't finish.")));
    co_return size;
}

QFuture<std::expected<qint64, RemoteError>> RemoteConnection::size(const QString& path) {
    if (holdsLineFeed(path))
        return Platform::finished<std::expected<qint64, RemoteError>>(
            std::unexpected(RemoteError::install(tr("The file name isn't supported."))));
    return Platform::launch(this, sizeTask(path));
}
