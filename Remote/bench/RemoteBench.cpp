// A machine's connection against plain ssh, on a loopback sshd: a script through the master
// beside "ssh -S <socket> host true", reading a repository's changes beside "git status", a
// folder up and down beside "tar c | ssh host tar x". Set TOLVA_BENCH_TRANSFER_MIB for the
// folder's size (1024 by default).
#include "Remote/RemoteTransfers.h"
#include "Remote/RemoteWorkspaceHost.h"
#include "Remote/tests/RemoteTesting.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <benchmark/benchmark.h>

#include <csignal>

using namespace RemoteTesting;

namespace {

// One server and one connection for every benchmark of a run.
struct Machine {
    // Members end in reverse order: the host is let go first, then the connection, and the fixture
    // with its server last, so the connection still has its server while it closes.
    Fixture fixture;
    std::unique_ptr<RemoteConnection> connection;
    std::shared_ptr<RemoteWorkspaceHost> host;

    // Ended at exit, so the server, the master and the host's daemon do not outlive the run.
    static Machine* shared() {
        // Runs once, at the first call. A failed start is remembered as null too, so the later
        // benchmarks skip without trying again.
        static const std::unique_ptr<Machine> machine = [] {
            auto made = std::make_unique<Machine>();
            auto server = SSHServer::start();
            if (!server) return std::unique_ptr<Machine>();
            made->fixture.server = std::move(*server);
            made->connection = made->fixture.connected();
            if (!made->connection) return std::unique_ptr<Machine>();
            // The host gets a way to look the connection up, not the connection itself. The
            // QPointer reads as null once the connection is deleted, where a raw pointer would
            // dangle.
            made->host = std::make_shared<RemoteWorkspaceHost>(
                [c = QPointer<RemoteConnection>(made->connection.get())] { return c; });
            return made;
        }();
        return machine.get();
    }
    // Runs one command with the ssh program and blocks this thread until it ends, for at most 600
    // seconds. The options are made from the connection's own machine and control path, so the
    // figures compare the same route with and without the connection's code around it.
    SSHRunner::Result plain(const QString& command, std::optional<QByteArray> input = {}) const {
        const auto ssh = SSHCommand::make(connection->machine(), connection->controlPath()).value();
        return SSHRunner::runBlocking(
            {fixture.server->wrapper(), ssh.arguments(command), std::move(input), {}, std::chrono::seconds(600)});
    }
};

// A macro because its return has to leave the benchmark that uses it, and because it declares
// `machine` there. Use it once, at the top of the function, before the timed loop.
#define MACHINE(state)                                                                                                 \
    Machine* machine = Machine::shared();                                                                              \
    if (!machine) {                                                                                                    \
        (state).SkipWithError("no test sshd");                                                                         \
        return;                                                                                                        \
    }

void ScriptThroughTheConnection(benchmark::State& state) {
    MACHINE(state);
    // resultOf waits for the future, so each iteration covers the whole round trip and not just
    // the start of the script.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            resultOf(machine->connection->runScript(SSHCommand::kindScript, "/\n", std::chrono::seconds(60))));
}
BENCHMARK(ScriptThroughTheConnection)->Unit(benchmark::kMillisecond);

// The same script run straight on this thread: what the connection adds is the difference.
void ScriptRunDirectly(benchmark::State& state) {
    MACHINE(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(machine->plain(SSHCommand::shellCommand(SSHCommand::kindScript), "/\n"));
}
BENCHMARK(ScriptRunDirectly)->Unit(benchmark::kMillisecond);

// The remote command does nothing, so the figure is the floor: what one ssh run costs by itself.
void PlainSSHTrue(benchmark::State& state) {
    MACHINE(state);
    for (auto _ : state) benchmark::DoNotOptimize(machine->plain(QStringLiteral("true")));
}
BENCHMARK(PlainSSHTrue)->Unit(benchmark::kMillisecond);

// A repository of 20,000 files, a tenth of them changed.
QString repository(Machine& machine) {
    // Built by the first benchmark that asks and shared after that, since making it is slow. The
    // returned path comes from the server's home and the script goes by $HOME, so both have to
    // name the same folder.
    static const QString root = [&] {
        const QString folder = machine.fixture.server->home() + QStringLiteral("/big");
        // 100 folders of 200 files make the 20,000; one more line in each file of d0 to d9 then
        // changes 10 x 200 = 2,000 of them after the commit. The name and email are given with -c
        // so the commit does not depend on a git configuration.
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
    // Fetched before the loop, so building the repository is not timed.
    const QString root = repository(*machine);
    for (auto _ : state) benchmark::DoNotOptimize(resultOf(GitChangesReader::read(root, machine->host)));
}
BENCHMARK(ChangesThroughTheHost)->Unit(benchmark::kMillisecond);

void PlainGitStatus(benchmark::State& state) {
    MACHINE(state);
    // Called for its effect alone: the folder has to exist before the loop's "cd big".
    repository(*machine);
    for (auto _ : state)
        benchmark::DoNotOptimize(machine->plain(QStringLiteral("cd big && git status --porcelain=v2")));
}
BENCHMARK(PlainGitStatus)->Unit(benchmark::kMillisecond);

qint64 transferBytes() {
    // An unset, unreadable, zero or negative value falls back to 1 GiB. The value is widened
    // before the shift by 20 turns MiB into bytes: 2048 would become 2^31, which no longer fits an
    // int.
    return qEnvironmentVariableIntValue("TOLVA_BENCH_TRANSFER_MIB") > 0
               ? qint64(qEnvironmentVariableIntValue("TOLVA_BENCH_TRANSFER_MIB")) << 20
               : qint64(1) << 30;
}

// A local folder of 64 MiB files of random bytes, made once.
const QTemporaryDir& localFolder() {
    // Both statics last for the run: the folder is removed at exit, and the lambda fills it only
    // at the first call.
    static QTemporaryDir folder;
    static const bool made = [] {
        QDir().mkpath(folder.filePath("payload"));
        // The last file takes what is left. For 100 MiB, part0 gets 64 MiB and part1 gets min(64,
        // 100 - 64) = 36; at i = 2 the offset of 128 is past the end and the loop stops.
        for (qint64 i = 0; i * (64 << 20) < transferBytes(); ++i)
            Platform::ProcessRunner::run({"sh",
                                          {"-c", QStringLiteral("head -c %1 /dev/urandom > payload/part%2")
                                                     .arg(std::min<qint64>(64 << 20, transferBytes() - i * (64 << 20)))
                                                     .arg(i)},
                                          folder.path(),
                                          {},
                                          {},
                                          std::chrono::seconds(600)});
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
        // Clears the last round's copy so that each upload starts without one. This is inside the
        // timed loop, as the rm -rf of the tar benchmark is.
        machine->plain(SSHCommand::shellCommand("rm -rf \"$HOME/payload\""));
        const auto sent = resultOf(
            RemoteTransfers::uploadFiles(machine->connection.get(), {local}, RemoteTransfers::intoFolder(remote), {}));
        const auto back = resultOf(RemoteTransfers::download(machine->connection.get(), remote + "/payload",
                                                             localFolder().filePath("back"), {}));
        if (!sent || !back) state.SkipWithError("transfer failed");
    }
    // Times two because the payload goes up and comes back: at the default size, 2 iterations x 1
    // GiB x 2 = 4 GiB.
    state.SetBytesProcessed(state.iterations() * transferBytes() * 2);
}
BENCHMARK(FolderUpAndDown)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void PlainTarThroughSSH(benchmark::State& state) {
    MACHINE(state);
    const auto ssh = SSHCommand::make(machine->connection->machine(), machine->connection->controlPath()).value();
    // The ssh command as text, because the pipes below are run by a local sh, which splits the
    // line into words again.
    const QString sshLine = machine->fixture.server->wrapper() + u' ' + ssh.baseOptions().join(u' ') +
                            QStringLiteral(" -T -- ") + machine->connection->machine().host;
    const QString folder = localFolder().path();
    for (auto _ : state) {
        // arg fills in both places of %1 with the same ssh line. The first pipe unpacks the
        // payload into a new `plain` on the server, the second packs it there and unpacks it into
        // a new `back2` here; && keeps the way back from running if the way up failed.
        Platform::ProcessRunner::run(
            {"sh",
             {"-c",
              QStringLiteral("tar -cf - payload | %1 'rm -rf plain && mkdir plain && tar -xf - -C plain' && "
                             "%1 'tar -cf - -C plain payload' | (rm -rf back2 && mkdir back2 && tar -xf - -C back2)")
                  .arg(sshLine)},
             folder,
             {},
             {},
             std::chrono::seconds(1200)});
    }
    state.SetBytesProcessed(state.iterations() * transferBytes() * 2);
}
BENCHMARK(PlainTarThroughSSH)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// /bin/sh on a new terminal of the daemon behind the socket (both sides the same shell), ready
// for keys; -1 when none.
int attachedShell(const QString& socket, const QString& folder) {
    const int terminal = connectTo(socket);
    if (terminal < 0) return -1;
    // The greeting is one line of JSON ended by a newline. A new UUID each time asks for a session
    // of its own, so benchmarks do not share a shell.
    const QByteArray hello = "{\"role\":\"attach\",\"protocol\":1,\"session\":\"" +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                             "\",\"cols\":80,\"rows\":24,\"create\":{\"cwd\":\"" + QFile::encodeName(folder) +
                             "\",\"env\":{\"SHELL\":\"/bin/sh\"},\"startup\":null}}\n";
    if (!send(terminal, hello) || !readUntil(terminal, "\n").contains("\"attached\"")) return -1;
    return terminal;
}

// Frames typed bytes: a byte 0x01, the length in four bytes with the lowest first, then the bytes.
// "q" becomes 01 01 00 00 00 71.
QByteArray input(const QByteArray& typed) {
    QByteArray frame(1, '\x01');
    for (int shift = 0; shift < 32; shift += 8) frame += char((typed.size() >> shift) & 0xff);
    return frame + typed;
}

// One key typed, until the terminal's echo of it comes back.
void echoKeys(benchmark::State& state, int terminal) {
    // Waits for the shell to be ready. The terminal echoes the command as typed, with $((1+1)) in
    // it, so READY-2 can only come from the shell having run it.
    if (terminal < 0 || !send(terminal, input("echo READY-$((1+1))\n")) ||
        !readUntil(terminal, "READY-2").contains("READY-2")) {
        state.SkipWithError("no terminal");
        return;
    }
    for (auto _ : state) {
        // No newline follows, so the shell has no command to run and the time is that of the echo.
        send(terminal, input("q"));
        readUntil(terminal, "q");
    }
    ::close(terminal);
}

void KeyEchoThroughTheBridge(benchmark::State& state) {
    MACHINE(state);
    echoKeys(state, attachedShell(machine->connection->bridgeSocketPath(), machine->fixture.server->home()));
}
BENCHMARK(KeyEchoThroughTheBridge)->Unit(benchmark::kMicrosecond);

// The same against a daemon of this machine, attached to its own socket.
void KeyEchoLocalAttach(benchmark::State& state) {
    QTemporaryDir folder(QStringLiteral("/tmp/tolva-echo-XXXXXX"));
    const QString daemon = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolvad");
    Platform::ProcessRunner::run(
        {daemon, {"server", "--dir", folder.path(), "--detach"}, {}, {}, {}, std::chrono::seconds(60)});
    const QString socket = folder.filePath("daemon.sock");
    // The control connection below needs the socket, so wait until its file is there.
    until([&] { return QFileInfo::exists(socket); });
    // The daemon's pid from its welcome, to end it afterwards.
    const int control = connectTo(socket);
    send(control, "{\"role\":\"control\",\"protocol\":1}\n");
    const QByteArray welcome = readUntil(control, "\n");
    const auto at = welcome.indexOf("\"pid\":");
    // Takes the text from after the six characters of "pid": up to the next comma, so "pid":4312,
    // gives 4312. Without the key, or with text that is not a number, the pid is 0.
    const pid_t pid = at < 0 ? 0 : welcome.mid(at + 6).split(',').first().trimmed().toInt();
    echoKeys(state, attachedShell(socket, folder.path()));
    ::close(control);
    // kill with 0 would signal this process's own group, so a pid that was not found is left
    // alone.
    if (pid > 0) ::kill(pid, SIGTERM);
}
BENCHMARK(KeyEchoLocalAttach)->Unit(benchmark::kMicrosecond);

}  // namespace
