// A machine's connection against plain ssh, on a loopback sshd: a script through the master
// beside "ssh -S <socket> host true", reading a repository's changes beside "git status", a
// folder up and down beside "tar c | ssh host tar x". Set TOLVA_BENCH_TRANSFER_MIB for the
// folder's size (1024 by default).
#include "Remote/RemoteTransfers.h"
#include "Remote/RemoteWorkspaceHost.h"
#include "Remote/tests/RemoteTesting.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <benchmark/benchmark.h>

using namespace RemoteTesting;

namespace {

// One server and one connection for every benchmark of a run.
struct Machine {
    Fixture fixture;
    std::unique_ptr<RemoteConnection> connection;
    std::shared_ptr<RemoteWorkspaceHost> host;

    static Machine* shared() {
        static Machine* machine = [] {
            auto made = new Machine;
            auto server = SSHServer::start();
            if (!server) return static_cast<Machine*>(nullptr);
            made->fixture.server = std::move(*server);
            made->connection = made->fixture.connected();
            if (!made->connection) return static_cast<Machine*>(nullptr);
            made->host = std::make_shared<RemoteWorkspaceHost>(
                [c = QPointer<RemoteConnection>(made->connection.get())] { return c; });
            return made;
        }();
        return machine;
    }
    SSHRunner::Result plain(const QString& command, std::optional<QByteArray> input = {}) const {
        const auto ssh = SSHCommand::make(connection->machine(), connection->controlPath()).value();
        return SSHRunner::runBlocking({fixture.server->wrapper(), ssh.arguments(command), std::move(input), {}, std::chrono::seconds(600)});
    }
};

#define MACHINE(state)                                              \
    Machine* machine = Machine::shared();                           \
    if (!machine) {                                                 \
        (state).SkipWithError("no test sshd");                      \
        return;                                                     \
    }

void ScriptThroughTheConnection(benchmark::State& state) {
    MACHINE(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(resultOf(machine->connection->runScript(SSHCommand::kindScript, "/\n", std::chrono::seconds(60))));
}
BENCHMARK(ScriptThroughTheConnection)->Unit(benchmark::kMillisecond);

// The same script run straight on this thread: what the connection adds is the difference.
void ScriptRunDirectly(benchmark::State& state) {
    MACHINE(state);
    for (auto _ : state) benchmark::DoNotOptimize(machine->plain(SSHCommand::shellCommand(SSHCommand::kindScript), "/\n"));
}
BENCHMARK(ScriptRunDirectly)->Unit(benchmark::kMillisecond);

void PlainSSHTrue(benchmark::State& state) {
    MACHINE(state);
    for (auto _ : state) benchmark::DoNotOptimize(machine->plain(QStringLiteral("true")));
}
BENCHMARK(PlainSSHTrue)->Unit(benchmark::kMillisecond);

// A repository of 20,000 files, a tenth of them changed.
QString repository(Machine& machine) {
    static const QString root = [&] {
        const QString folder = machine.fixture.server->home() + QStringLiteral("/big");
        const QString script = QStringLiteral(
            "mkdir -p \"$HOME/big\" && cd \"$HOME/big\" && git init -q && "
            "for d in $(seq 0 99); do mkdir -p d$d; for f in $(seq 0 199); do echo $f > d$d/f$f; done; done && "
            "git add . && git -c user.name=b -c user.email=b@b commit -qm all && "
            "for d in $(seq 0 9); do for f in $(seq 0 199); do echo more >> d$d/f$f; done; done");
        machine.plain(SSHCommand::shellCommand(script));
        return folder;
    }();
    return root;
}

void ChangesThroughTheHost(benchmark::State& state) {
    MACHINE(state);
    const QString root = repository(*machine);
    for (auto _ : state) benchmark::DoNotOptimize(resultOf(GitChangesReader::read(root, machine->host).future()));
}
BENCHMARK(ChangesThroughTheHost)->Unit(benchmark::kMillisecond);

void PlainGitStatus(benchmark::State& state) {
    MACHINE(state);
    repository(*machine);
    for (auto _ : state) benchmark::DoNotOptimize(machine->plain(QStringLiteral("cd big && git status --porcelain=v2")));
}
BENCHMARK(PlainGitStatus)->Unit(benchmark::kMillisecond);

qint64 transferBytes() {
    return qEnvironmentVariableIntValue("TOLVA_BENCH_TRANSFER_MIB") > 0
               ? qint64(qEnvironmentVariableIntValue("TOLVA_BENCH_TRANSFER_MIB")) << 20
               : qint64(1) << 30;
}

// A local folder of 64 MiB files of random bytes, made once.
const QTemporaryDir& localFolder() {
    static QTemporaryDir folder;
    static const bool made = [] {
        QDir().mkpath(folder.filePath("payload"));
        for (qint64 i = 0; i * (64 << 20) < transferBytes(); ++i)
            Platform::ProcessRunner::run({"sh", {"-c", QStringLiteral("head -c %1 /dev/urandom > payload/part%2").arg(std::min<qint64>(64 << 20, transferBytes() - i * (64 << 20))).arg(i)}, folder.path(), {}, {}, std::chrono::seconds(600)});
        return true;
    }();
    (void)made;
    return folder;
}

void FolderUpAndDown(benchmark::State& state) {
    MACHINE(state);
    const QString local = localFolder().filePath("payload");
    const QString remote = machine->fixture.server->home();
    for (auto _ : state) {
        machine->plain(SSHCommand::shellCommand("rm -rf \"$HOME/payload\""));
        const auto sent = resultOf(RemoteTransfers::uploadFiles(machine->connection.get(), {local}, RemoteTransfers::intoFolder(remote), {}));
        const auto back = resultOf(RemoteTransfers::download(machine->connection.get(), remote + "/payload", localFolder().filePath("back"), {}));
        if (!sent || !back) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(state.iterations() * transferBytes() * 2);
}
BENCHMARK(FolderUpAndDown)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void PlainTarThroughSSH(benchmark::State& state) {
    MACHINE(state);
    const auto ssh = SSHCommand::make(machine->connection->machine(), machine->connection->controlPath()).value();
    const QString sshLine = machine->fixture.server->wrapper() + u' ' + ssh.baseOptions().join(u' ') + QStringLiteral(" -T -- ") +
                            machine->connection->machine().host;
    const QString folder = localFolder().path();
    for (auto _ : state) {
        Platform::ProcessRunner::run({"sh", {"-c", QStringLiteral("tar -cf - payload | %1 'rm -rf plain && mkdir plain && tar -xf - -C plain' && "
                                                                  "%1 'tar -cf - -C plain payload' | (rm -rf back2 && mkdir back2 && tar -xf - -C back2)").arg(sshLine)},
                                      folder, {}, {}, std::chrono::seconds(1200)});
    }
    state.SetBytesProcessed(state.iterations() * transferBytes() * 2);
}
BENCHMARK(PlainTarThroughSSH)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
