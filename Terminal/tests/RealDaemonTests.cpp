// The daemon handle against the real tolvad in a temporary directory, with a terminal
// session attached through the handle's own command line in a real pseudo-terminal.

#include "Terminal/Daemon/CachedBuild.h"
#include "Terminal/Daemon/DaemonLink.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "TerminalTestSupport.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>

using namespace terminal_test;

namespace {

// A command run by /bin/sh in a pseudo-terminal of its own.
class PtyCommand {
public:
    PtyCommand(const QString& command, const QString& directory) {
        // Both conversions happen before the fork, so the child just uses finished bytes and need
        // not allocate for them.
        const QByteArray commandBytes = command.toUtf8();
        const QByteArray directoryBytes = directory.toUtf8();
        // The child gets a session of its own, with the new pseudo-terminal as its controlling
        // terminal and as its standard input, output and error. The parent keeps the master side.
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            // _exit rather than exit: the child is a copy of the test process and must not run its
            // exit handlers or flush its buffers a second time.
            if (::chdir(directoryBytes.constData()) != 0) _exit(126);
            ::setenv("SHELL", "/bin/sh", 1);
            ::execl("/bin/sh", "sh", "-c", commandBytes.constData(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Nobody looks at the screen, but a full pseudo-terminal would stall the attach client.
        reader_ = std::thread([this] {
            char buffer[4096];
            // Ends on 0 or on an error. On Linux reading the master fails with EIO once no process
            // holds the other side any more.
            while (::read(master_, buffer, sizeof buffer) > 0) {}
        });
    }
    // The order matters. The hangup ends the shell, waitpid reaps it, and the master is closed
    // last because the reader uses the descriptor until it has been joined.
    ~PtyCommand() {
        ::kill(pid_, SIGHUP);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reader_.join();  // the reader sees the end once the terminal's last holder is gone
        ::close(master_);
    }
    // Sends the text as if typed at the keyboard; a command needs its own "\n" to be run. A short
    // write fails the test.
    void type(const std::string& text) { ASSERT_EQ(::write(master_, text.data(), text.size()), ssize_t(text.size())); }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::thread reader_;
};

// A file that can't be opened reads as empty, so a test can poll for text that another process has
// yet to write. Trimming drops the newline that `echo` leaves at the end.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Makes the parent folders as needed and replaces an existing file. It returns true when the whole
// text was taken and, if permissions were given, those were set too; without any, the file keeps
// its default ones.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

// A home of its own (the daemon finds agent transcripts under it) and a daemon directory
// whose path holds a quote and a space; the daemon is stopped at the end.
class RealDaemon : public ::testing::Test {
protected:
    void SetUp() override {
        home = QDir(root.path()).filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.toUtf8());
        // Kept as an optional because unset and empty are different states, and TearDown has to
        // restore whichever it was.
        savedRuntime =
            qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional(qgetenv("XDG_RUNTIME_DIR")) : std::nullopt;
        directory = QDir(root.path()).filePath(QStringLiteral("it's here"));
        project = QDir(root.path()).filePath(QStringLiteral("project"));
        QDir().mkpath(project);
        // The completion test finds this file by typing "al" in the session's folder.
        ASSERT_TRUE(writeFile(QDir(project).filePath(QStringLiteral("alpha.txt")), "a"));
    }
    void TearDown() override {
        if (handle) {
            // The link is fetched while the handle still exists, so that its end can be awaited
            // after the handle is gone.
            const auto link = handle->link();
            handle.reset();
            if (link) {
                EXPECT_TRUE(link->waitUntilFinished(patience));
            }
        }
        // The kill comes after the handle has been dropped: a live handle answers the loss of its
        // daemon by starting another one.
        if (const auto pid = daemonPid(directory)) ::kill(*pid, SIGTERM);
        // The daemon works in a folder under `root`, which is deleted with the fixture, so its end
        // is awaited here.
        waitUntil([&] { return !daemonPid(directory); });
        qputenv("HOME", savedHome);
        if (savedRuntime)
            qputenv("XDG_RUNTIME_DIR", *savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Builds the handle without starting it and turns its signals into text entries in `log`.
    // Tests compare those entries by content and by order. A test that needs start-up messages or
    // a changed environment sets that up before this call.
    void makeHandle(const QString& executable) {
        TerminalDaemon::Options options;
        // wait() hands this same executor to waitUntil(). Once a handle exists, tests should wait
        // through wait() or settle() rather than through the plain waitUntil().
        options.executor = &executor;
        handle = std::make_unique<TerminalDaemon>(executable, directory, DaemonLauncher{DaemonLauncher::Spawn{}},
                                                  std::move(options));
        QObject::connect(handle.get(), &TerminalDaemon::onSessionCreated,
                         [this](const QUuid& s, bool) { log.push_back("created " + s.toString()); });
        QObject::connect(handle.get(), &TerminalDaemon::onForegroundChange,
                         [this](const QUuid& s) { log.push_back("foreground " + s.toString()); });
        QObject::connect(handle.get(), &TerminalDaemon::onDirectoryChange,
                         [this](const QUuid& s, const QString&) { log.push_back("directory " + s.toString()); });
        QObject::connect(handle.get(), &TerminalDaemon::onSessionEnded,
                         [this](const QUuid& s) { log.push_back("ended " + s.toString()); });
        QObject::connect(handle.get(), &TerminalDaemon::onSessionsLost,
                         [this](const QList<QUuid>&) { log.push_back(QStringLiteral("lost")); });
        QObject::connect(handle.get(), &TerminalDaemon::onConnectionChange, [this](bool up) {
            log.push_back(up ? QStringLiteral("connected") : QStringLiteral("disconnected"));
        });
    }
    bool wait(const std::function<bool()>& condition) { return waitUntil(condition, &executor); }
    template <class T>
    std::optional<T> settle(const QFuture<T>& future) {
        // result() would block the thread on an unfinished future, so it is read after the wait
        // has succeeded. For futures that hold an optional the result has two layers: the outer
        // one is empty on a timeout, the inner one is the daemon's answer.
        if (!wait([&] { return future.isFinished(); })) return std::nullopt;
        return future.result();
    }
    // Counts whole entries, not parts of them, so an entry for one session is not mistaken for
    // another's.
    int logged(const QString& entry) const { return int(std::count(log.begin(), log.end(), entry)); }

    QTemporaryDir root = shortTemporaryDirectory();
    QString home, directory, project;
    QByteArray savedHome;
    std::optional<QByteArray> savedRuntime;
    Platform::FakeMainExecutor executor;
    // Declared after the executor it points to, so it would be destroyed first. `log`, declared
    // below, would go before it, and the signal lambdas write there; TearDown therefore drops the
    // handle while both still exist.
    std::unique_ptr<TerminalDaemon> handle;
    std::vector<QString> log;
};

// A data folder of 115 characters leaves no room for its sockets' paths: the daemon puts them
// in the runtime folder, where the application and a terminal's attach client find them.
TEST_F(RealDaemon, ADirectoryTooLongForItsSocketsIsServedThroughTheRuntimeFolder) {
    const QString runtime = QDir(root.path()).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The XDG specification asks for a runtime folder that its owner alone can access.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // The separator adds one character, so the total is 115 whatever the root's length: a root of
    // 20 characters gets 94 times "d", and 20 + 1 + 94 = 115.
    directory = QDir(root.path()).filePath(QString(114 - int(root.path().size()), u'd'));
    ASSERT_EQ(directory.size(), 115);
    // "/daemon.sock" adds 12 characters, which makes 127 bytes. A Linux socket address has room
    // for 108, its terminating NUL included.
    ASSERT_GT(QDir(directory).filePath(QStringLiteral("daemon.sock")).toUtf8().size(), 103);
    // True although the direct path is too long, because the way through the runtime folder counts
    // as fitting.
    ASSERT_TRUE(TerminalDaemon::socketPathFits(directory));
    const auto socket = DaemonLink::socketPathOf(directory);
    ASSERT_TRUE(socket && socket->startsWith(runtime + u'/')) << socket.value_or(QString()).toStdString();

    makeHandle(tolvad);
    handle->start([](const QByteArray&, bool) {});
    ASSERT_TRUE(wait([&] { return handle->isConnected(); }));
    // QDir::System makes Qt list sockets, and without QDir::Files ordinary files stay out of the
    // result. The names come back sorted.
    EXPECT_EQ(QFileInfo(*socket).dir().entryList(QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"daemon.sock", "hooks.sock"}));
    EXPECT_EQ(QFileInfo(QFileInfo(*socket).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0)
        << "the sockets' folder is private";
    const QUuid session = QUuid::createUuid();
    PtyCommand terminal(handle->attachCommand(session, QStringLiteral("/ignored")), project);
    // The session appears when the attach client in the pseudo-terminal has found the moved socket
    // on its own; the test passes it no socket path.
    EXPECT_TRUE(wait([&] { return handle->hasSession(session); }));
}

// One daemon is taken from its start through a kill to its successor, and the steps build on each
// other. `cat` stays in the foreground as the receiver of the prompt, and the transcript opened
// before the kill is the one that must be opened again after it.
TEST_F(RealDaemon, ASessionAttachedByItsCommandLineIsFollowedAndServed) {
    makeHandle(tolvad);
    handle->start([](const QByteArray&, bool) {});
    ASSERT_TRUE(wait([&] { return handle->isConnected(); }));  // started with `server --detach`
    EXPECT_EQ(log, std::vector<QString>{"connected"});
    // Cleared so that positions 0 and 1 below belong to the new session.
    log.clear();

    const QUuid session = QUuid::createUuid();
    PtyCommand terminal(handle->attachCommand(session, QStringLiteral("/ignored")), project);
    ASSERT_TRUE(wait([&] { return handle->hasSession(session); }));
    ASSERT_TRUE(wait([&] { return logged("foreground " + session.toString()) > 0; }));
    // Guards the two indexed reads. The order is part of the contract: a session is announced
    // before anything else is reported about it.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "created " + session.toString());
    EXPECT_EQ(log[1], "foreground " + session.toString());
    // The shell reports its folder the way shell integration does.
    terminal.type("printf '\\033]7;file://localhost%s\\033\\\\' \"$PWD\"\n");
    // The shell expands $PWD and printf turns the octal escapes into an OSC 7 sequence, from which
    // the daemon learns the folder.
    ASSERT_TRUE(wait([&] { return logged("directory " + session.toString()) > 0; }));

    terminal.type("cat\n");
    // `cat` starts some time after the line is typed, so the name is polled. An empty answer
    // counts as not yet.
    ASSERT_TRUE(wait([&] {
        const auto process = handle->foregroundProcess(session);
        return process && process->name == u"cat";
    }));
    // Read while `cat` is known to be in front; the prompt and the key press below both carry this
    // process id.
    const auto catPid = handle->foregroundPID(session);
    ASSERT_TRUE(catPid);

    const auto prompted = settle(handle->prompt(QStringLiteral("hello"), session, true, catPid));
    ASSERT_TRUE(prompted);
    // The outer value says that the answer arrived; an empty inner one means that the prompt was
    // accepted. A refusal comes as a word, as with the keys below.
    EXPECT_EQ(*prompted, std::nullopt);
    // Typed, submitted and echoed back by cat: twice on the screen.
    ASSERT_TRUE(wait([&] {
        const auto screen = settle(handle->readScreen(session));
        // The three parts ask in turn whether the read finished, whether it gave a screen, and
        // whether the text is there twice. The last stays false until `cat` has repeated the line.
        return screen && *screen && (*screen)->count(u"hello") == 2;
    }));
    // The line given as expected is not on the screen, so the request is answered with a refusal.
    const auto keyed =
        settle(handle->pressKeys({QStringLiteral("escape")}, session, {QStringLiteral("no such line")}, catPid));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(*keyed, QStringLiteral("screen-changed"));
    // The completion looks in the session's folder, where SetUp put alpha.txt.
    const auto completions =
        settle(handle->complete(QStringLiteral("file"), QStringLiteral("al"), QStringLiteral("claude"), session));
    ASSERT_TRUE(completions);
    ASSERT_FALSE(completions->empty());
    EXPECT_TRUE(completions->front().text.contains(u"alpha.txt"));
    // Eight bytes are enough here: the drop is judged by the file it leaves behind, not by a
    // readable picture.
    const auto dropped = settle(handle->drop(QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("shot.png"), session));
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(std::holds_alternative<ChatDrop::Saved>(dropped->value));
    EXPECT_TRUE(QFileInfo::exists(std::get<ChatDrop::Saved>(dropped->value).path));
    const auto status = settle(handle->network(std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(status && *status);
    EXPECT_FALSE((*status)->publicKey.isEmpty());
    // This transcript doesn't exist. The answer still has to arrive, as a finished future with an
    // empty inner value.
    const auto image = settle(handle->transcriptImage(session, QDir(home).filePath(".claude/none.jsonl"), 0, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, std::nullopt);

    // A transcript under the home's agent folder: its rows arrive, and come again after a restart.
    const QString transcript = QDir(home).filePath(QStringLiteral(".claude/projects/p/t.jsonl"));
    // One line of JSON with its newline is one row, which is the count expected in the backlog
    // below.
    ASSERT_TRUE(writeFile(transcript, R"({"type":"user","message":{"role":"user","content":"hi"}})"
                                      "\n"));
    std::vector<ChatTranscriptEvent> events;
    // The entry is stored under its key before openTranscript() names that key. It stays there
    // across the loss of the daemon, which is what lets the subscription be opened again.
    handle->transcripts().insert(
        QStringLiteral("T"),
        {session, AgentKind::claude, transcript, [&](const ChatTranscriptEvent& event) { events.push_back(event); }});
    handle->openTranscript(QStringLiteral("T"));
    ASSERT_TRUE(wait([&] { return !events.empty(); }));
    // Checked first because the next two lines look inside the batch.
    ASSERT_TRUE(events.front().batch());
    EXPECT_EQ(events.front().batch()->kind, TranscriptBatch::Kind::backlog);
    EXPECT_EQ(events.front().batch()->rows.size(), 1u);

    // The phone layout reaches the daemon's own file.
    handle->setLayout({{QUuid::createUuid(),
                        QStringLiteral("Proj"),
                        project,
                        {{session, QStringLiteral("shell"), std::nullopt, std::nullopt}},
                        false,
                        std::nullopt,
                        std::nullopt,
                        {}}});
    handle->sendLayout();
    // Another process writes this file, so its content is polled. A file that isn't there yet
    // reads as empty and the wait goes on.
    ASSERT_TRUE(
        wait([&] { return readFile(QDir(directory).filePath(QStringLiteral("layout.json"))).contains(u"Proj"); }));

    // Killing the daemon: "disconnected", then a new daemon through the same launcher.
    const auto first = daemonPid(directory);
    ASSERT_TRUE(first);
    // Cleared so that the entries after the kill start at the front and "disconnected" can be
    // counted from zero.
    log.clear();
    ::kill(*first, SIGKILL);
    ASSERT_TRUE(wait([&] { return logged(QStringLiteral("disconnected")) == 1; }));
    // The wait was for "disconnected", yet "lost" has to stand before it: the sessions are given
    // up before the connection is reported as down.
    EXPECT_EQ(log.front(), QStringLiteral("lost"));
    EXPECT_FALSE(handle->hasSession(session));
    // The test does nothing to bring the daemon back; the handle has to do that by itself. The
    // differing process ids below show that it is a new process.
    ASSERT_TRUE(wait([&] { return handle->isConnected(); }));
    const auto second = daemonPid(directory);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    // The subscription was opened again: the new daemon no longer has the session.
    ASSERT_TRUE(wait([&] { return events.size() == 2; }));
    // The session ended with the killed daemon, so the second event is a failure and not another
    // backlog. Two events in total also show that the first backlog wasn't repeated.
    EXPECT_EQ(events.back(), ChatTranscriptEvent::failed(QStringLiteral("no-session")));
}

TEST_F(RealDaemon, ClosingASessionEndsIt) {
    makeHandle(tolvad);
    handle->start([](const QByteArray&, bool) {});
    ASSERT_TRUE(wait([&] { return handle->isConnected(); }));
    const QUuid session = QUuid::createUuid();
    PtyCommand terminal(handle->attachCommand(session, std::nullopt), project);
    ASSERT_TRUE(wait([&] { return handle->hasSession(session); }));
    handle->close(session);
    // The end is reported by a signal some time after close() returns, so it is awaited before
    // hasSession() is asked. An exact count of 1 makes a second report that is already in the log
    // fail the test.
    ASSERT_TRUE(wait([&] { return logged("ended " + session.toString()) == 1; }));
    EXPECT_FALSE(handle->hasSession(session));
}

// A copy of the daemon, and the handle's executable: that copy plus one byte.
class RealUpgrade : public RealDaemon {
protected:
    void SetUp() override {
        RealDaemon::SetUp();
        older = QDir(root.path()).filePath(QStringLiteral("a/tolvad"));
        newer = QDir(root.path()).filePath(QStringLiteral("b/tolvad"));
        QFile original(tolvad);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray program = original.readAll();
        const auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Both copies are called tolvad and differ in their folder, so a path tells which build is
        // running while the program's name stays the same.
        ASSERT_TRUE(writeFile(older, program, executable));
        // A program still runs with a byte added after its end, but its content is no longer that
        // of the older copy. That makes it a different build with the same behaviour.
        ASSERT_TRUE(writeFile(newer, program + '\n', executable));
    }
    // The older daemon with one session whose shell wrote its pid into "shell-pid".
    void startOlderWithASession() {
        // With `--detach` the command returns while the daemon keeps running, so execute() does
        // not block for the daemon's lifetime.
        ASSERT_EQ(QProcess::execute(older, {QStringLiteral("server"), QStringLiteral("--detach"),
                                            QStringLiteral("--dir"), directory}),
                  0);
        session = QUuid::createUuid();
        // This handle is never started. It serves to build an attach command line that names the
        // older program.
        const TerminalDaemon olderHandle(older, directory, {DaemonLauncher::Spawn{}});
        terminal = std::make_unique<PtyCommand>(olderHandle.attachCommand(session, std::nullopt), project);
        ASSERT_TRUE(waitUntil([&] { return daemonPid(directory).has_value(); }));
        // The shell replaces `$$` with its own process id. The relative path lands in `project`,
        // the folder the terminal was started in.
        terminal->type("echo $$ > shell-pid\n");
        // The redirection creates the file before `echo` fills it, so the wait is for content and
        // not for the file to exist.
        ASSERT_TRUE(
            waitUntil([&] { return !readFile(QDir(project).filePath(QStringLiteral("shell-pid"))).isEmpty(); }));
        shellPid = readFile(QDir(project).filePath(QStringLiteral("shell-pid")));
        olderPid = daemonPid(directory);
    }

    // A handle on the newer build, connected once the daemon and it agree.
    void connectNewer() {
        // Set up before the handle exists, so that messages from the very first connection are
        // counted as well.
        recorder = std::make_unique<LogRecorder>();
        makeHandle(newer);
        handle->start([](const QByteArray&, bool) {});
        // A connection alone isn't enough: the session made under the older daemon has to be known
        // to the new handle too.
        ASSERT_TRUE(wait([&] { return handle->isConnected() && handle->hasSession(session); }));
        EXPECT_EQ(recorder->count(QStringLiteral("tolvad 不是该跑的版本")), 1);
        // Holds for both tests: a hand-over keeps the process and swaps the program inside it, and
        // a refusal leaves the process as it was.
        EXPECT_EQ(daemonPid(directory), olderPid);
    }

    QString older, newer, shellPid;
    std::unique_ptr<LogRecorder> recorder;
    QUuid session;
    std::optional<pid_t> olderPid;
    // Kept in the fixture because the session has to outlive startOlderWithASession(); destroying
    // it would hang up the shell.
    std::unique_ptr<PtyCommand> terminal;
};

TEST_F(RealUpgrade, AnOlderDaemonHandsOverToTheHandlesExecutable) {
    startOlderWithASession();
    connectNewer();
    EXPECT_EQ(logged(QStringLiteral("connected")), 1);  // the older daemon's welcome never reached the handle
    // /proc/<pid>/exe points to the program a process is running. The same process id with the
    // newer path means that the daemon replaced itself in place.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*olderPid)).symLinkTarget(), newer);
    EXPECT_TRUE(readFile(QDir(directory).filePath(QStringLiteral("tolvad.log"))).contains(newer));
    // Asks the same shell again after the hand-over. An equal process id shows that the session
    // went on, and was not replaced by a new one with a fresh shell.
    terminal->type("echo $$ > shell-pid-after\n");
    ASSERT_TRUE(wait([&] { return !readFile(QDir(project).filePath(QStringLiteral("shell-pid-after"))).isEmpty(); }));
    EXPECT_EQ(readFile(QDir(project).filePath(QStringLiteral("shell-pid-after"))), shellPid);
}

TEST_F(RealUpgrade, ARefusedHandOverKeepsTheOldBuildWithoutAskingAgain) {
    // A program that cannot read this build's hand-off files.
    ASSERT_TRUE(writeFile(newer, "#!/bin/sh\n[ \"$1\" = handoff-check ] && exit 3\nexit 0\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // `newer` is now a script that exits with 3 for `handoff-check` and with 0 for anything else.
    // It has to be in place before connectNewer() hands that path to the handle.
    startOlderWithASession();
    connectNewer();
    // One refusal and one reconnect. A handle that asked again after the refusal would raise these
    // counts.
    EXPECT_EQ(recorder->count(QStringLiteral("tolvad 没换成新版本，接着用旧的")), 1);
    EXPECT_EQ(recorder->count(QStringLiteral("和 tolvad 的连接断了，重连")), 1);
    // The process still runs the program it was started from, so the refused hand-over changed
    // nothing in it.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(*olderPid)).symLinkTarget(), older);
    // The old build now serves: a prompt gets its answer.
    const auto answered = settle(handle->readScreen(session));
    // Two checks in one: the answer arrived, and it holds a screen.
    ASSERT_TRUE(answered && *answered);
}

}  // namespace
