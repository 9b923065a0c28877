// One poll of the phone pane over ten real daemons whose statuses do not change: the time
// for the ten status requests one after another, and the redraws it causes (none).

#include "Platform/UserDefaults.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Phone/PhoneAccount.h"
#include "Tolva/Phone/MobileSettings.h"
#include "Tolva/Phone/PhonePaneModel.h"
#include "TestSupport/RecordingRemoteMachineAccess.h"
#include "TolvaCore/tests/DaemonTesting.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Signed out, no server, no devices and nobody waiting: the account costs the poll nothing.
class NoAccount final : public PhoneAccount {
public:
    using PhoneAccount::PhoneAccount;
    std::optional<QString> signedInEmail() const override { return std::nullopt; }
    QString server() const override { return {}; }
    bool isBusy() const override { return false; }
    std::optional<QString> error() const override { return std::nullopt; }
    std::vector<Device> devices() const override { return {}; }
    bool canReachAccount() const override { return false; }
    // The three operations return futures that have already finished, so code that waits on them
    // goes on without a network or an event loop turn.
    QFuture<void> reload() override { return QtFuture::makeReadyFuture(); }
    QFuture<void> removeDevice(const QString&) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> signOut() override { return QtFuture::makeReadyFuture(); }
};

// An empty waiting list, with decisions that do nothing, keeps device approvals out of the
// measured poll.
class NoApprovals final : public PhoneApprovals {
public:
    using PhoneApprovals::PhoneApprovals;
    std::vector<PendingDevice> pending() const override { return {}; }
    void approve(const PendingDevice&) override {}
    void deny(const PendingDevice&) override {}
};

// Makes a client handle on the given daemon's directory. The launcher's callback starts nothing
// and returns false, so the handle depends on that daemon, which must outlive it.
std::shared_ptr<TerminalDaemon> handleOn(const DaemonTesting::RealDaemon& daemon) {
    auto handle = std::make_shared<TerminalDaemon>(
        QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad"), daemon.directory(),
        DaemonLauncher{DaemonLauncher::External{[](std::stop_token) { return false; }}});
    // Whatever the daemon sends to this callback is dropped; the benchmark looks at connections
    // and statuses.
    handle->start([](const QByteArray&, bool) {});
    return handle;
}

void BM_PanePollOfTenUnchangedDaemons(benchmark::State& state) {
    // Declared before the sessions and the model, so the daemons are destroyed after everything
    // that talks to them.
    std::vector<std::unique_ptr<DaemonTesting::RealDaemon>> daemons;
    for (int i = 0; i < 10; ++i) daemons.push_back(std::make_unique<DaemonTesting::RealDaemon>());
    // Daemon 0 serves as the local one; the loop below adds 1 to 9 as remote machines, which makes
    // the ten statuses checked later.
    TerminalSessions terminals(handleOn(*daemons[0]));
    QList<RemoteMachine> list;
    for (int i = 1; i < 10; ++i) {
        RemoteMachine machine;
        machine.id = QUuid::createUuid();
        machine.name = QStringLiteral("Machine %1").arg(i);
        // The .invalid domain is reserved and resolves nowhere; the remote machine is reached
        // through the handle set below.
        machine.host = QStringLiteral("host.invalid");
        // The handle is filed under the ID the machine has in the list, which ties the two
        // together for the model.
        terminals.setRemoteDaemon(handleOn(*daemons[i]), machine.id);
        list << machine;
    }
    RecordingRemoteMachineAccess machines(list);
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    MobileSettings mobile(defaults, {});
    NoAccount account;
    NoApprovals approvals;
    PhonePaneModel model({terminals, machines, mobile, account, approvals}, QStringLiteral("tolva-dev"),
                         [](const QString&) { return std::optional<QImage>(); });
    const auto connected = [&] {
        if (!terminals.daemon()->isConnected()) return false;
        for (const auto& daemon : terminals.remoteDaemons())
            if (!daemon->isConnected()) return false;
        return true;
    };
    if (!DaemonTesting::eventually(connected)) return state.SkipWithError("daemons not connected");
    // Starts one refresh and waits until its future has finished; false means that the wait ran
    // out.
    const auto poll = [&] {
        const auto done = model.refreshStatuses();
        return DaemonTesting::eventually([&] { return done.isFinished(); });
    };
    // The first poll fills the empty model, which is a change. It runs before the spy and the
    // timing, so neither counts it.
    if (!poll() || model.statuses().size() != 10) return state.SkipWithError("no statuses");
    QSignalSpy redraws(&model, &PhonePaneModel::statusesChanged);
    for (auto _ : state)
        if (!poll()) return state.SkipWithError("a poll did not end");
    // Counts the signals over all timed polls, not per poll, so a single needless redraw shows.
    state.counters["redraws"] = double(redraws.count());
}
// Wall-clock time, because most of a poll may be spent waiting for other processes, which this
// thread's CPU time would leave out.
BENCHMARK(BM_PanePollOfTenUnchangedDaemons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
