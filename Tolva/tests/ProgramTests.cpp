/*
 * Starts the built program as a separate process and judges it from outside, by its output, its
 * exit state, the daemon's log and the pid listening on the daemon's socket. Each test sets the
 * bundle id first, because the socket path and daemonPid() depend on it, and waits for the 连上了
 * tolvad line before it quits the program or uses the daemon. Tests that look at terminals connect
 * a DaemonClient of their own to the same daemon.
 */
#include "ProgramRun.h"
#include "QtPrinting.h"

#include "Platform/Bundle.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/tests/DaemonTesting.h"
#include "server/protocol/control_request.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Empty when the bundle gives no identifier, and with an empty id daemonPid() reports no daemon.
QString builtBundleID() { return Platform::Bundle(TOLVA_BUILD_DIR).identifier().value_or(QString()); }

// Reads the short name the kernel keeps, at most 15 characters and a newline, which is trimmed;
// empty when the process has gone.
QString processName(qint32 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// Signal 0 delivers nothing: the call only tells whether the pid exists and may be signalled.
bool isAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TEST(Program, StartsInOrderWithItsDaemonAndQuitsAtOnceOnSigterm) {
    ProgramRun run;
    run.setBundleID(builtBundleID());
    ASSERT_TRUE(run.waitForOutput("连上了 tolvad")) << run.output().toStdString();

    QStringList steps;
    // The whole output is one string, so the multiline option is what lets $ match at the end of
    // each line. The steps are compared as a full list: one added, dropped or moved fails the
    // test.
    const QRegularExpression step(QStringLiteral("start-up: (.+)$"), QRegularExpression::MultilineOption);
    for (auto match = step.globalMatch(run.output()); match.hasNext();) steps << match.next().captured(1).trimmed();
    EXPECT_EQ(steps, (QStringList{"delegate",         "environment",        "defaults",         "dependencies",
                                  "updater",          "exception recorder", "resources",        "projects",
                                  "daemon",           "terminals",          "machines",         "project artwork",
                                  "agents",           "launches",           "remote hooks",     "changes",
                                  "terminal hooks",   "phone layout",       "documents",        "quit flow",
                                  "daemon link",      "agent setup",        "phone settings",   "account",
                                  "review notes",     "worktree tasks",     "project launches", "notifications",
                                  "appearance",       "source control",     "git history",      "chats",
                                  "linked Macs",      "awake keeper",       "linked sessions",  "voice input",
                                  "device approvals", "device alerts",      "signals"}));
    EXPECT_TRUE(run.output().contains(QStringLiteral("启动 %1 ").arg(builtBundleID())));
    // Kept for the comparison after the exit, where an equal pid shows that the same daemon still
    // listens and not a newly started one.
    const auto daemon = run.daemonPid();
    ASSERT_TRUE(daemon) << "the daemon listens in <XDG_DATA_HOME>/<bundle id>/tolvad";

    // A system quit: no question, and the daemon is left alone.
    run.process().terminate();
    ASSERT_TRUE(run.process().waitForFinished(60000));
    // terminate() sends SIGTERM; a program killed by the signal would report CrashExit, so
    // NormalExit shows that it handled the signal and left by itself.
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0);
    EXPECT_EQ(run.daemonPid(), daemon);
}

// A system quit ends the program whatever its windows say, an alert up among them.
TEST(Program, SigtermWithAnAlertUpEndsTheProgram) {
    ProgramRun run({}, [](const QString& configHome) {
        // The configuration folder lies directly under the run's root, so its parent plus /data is
        // the folder the program gets as XDG_DATA_HOME.
        const QString folder = QFileInfo(configHome).path() + "/data/" + builtBundleID();
        QDir().mkpath(folder);
        QFile library(folder + "/projects.json");
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
        // Loading this file is expected to fail: the test waits for the program's error line about
        // it before sending the signal.
        library.write(R"({"version": 99, "projects": []})");
    });
    run.setBundleID(builtBundleID());
    ASSERT_TRUE(run.waitForOutput("读取项目列表失败")) << run.output().toStdString();
    ASSERT_TRUE(run.waitForOutput("连上了 tolvad")) << run.output().toStdString();
    run.process().terminate();
    ASSERT_TRUE(run.process().waitForFinished(60000)) << "held up by the alert";
    EXPECT_EQ(run.process().exitCode(), 0);
}

// A system quit with a program running in a terminal and no user manager to keep it: the
// windows closing on the way out ask nothing more, whatever the quit behaviour says.
TEST(Program, SigtermWithAProgramRunningEndsWithoutAQuestionAndLeavesTheDaemonAndTheProgram) {
    for (const auto behavior : {QuitBehavior::keepRunning, QuitBehavior::stopAll}) {
        const auto name = QuitBehaviors::rawValue(behavior).toStdString();
        ProgramRun run({}, [&](const QString& configHome) {
            // Stored in the run's own configuration folder before the program starts, so the
            // behaviour is in place when the quit comes.
            Platform::UserDefaults defaults(configHome + u'/' + builtBundleID() + QStringLiteral(".ini"));
            QuitBehaviors::store(behavior, defaults);
        });
        run.setBundleID(builtBundleID());
        ASSERT_TRUE(run.waitForOutput("连上了 tolvad")) << name << run.output().toStdString();
        const auto daemon = run.daemonPid();
        ASSERT_TRUE(daemon) << name;

        // A terminal of the application's own, with `sleep 1000` typed into it.
        auto stream = std::make_shared<DaemonTesting::SocketStream>(run.daemonSocket(builtBundleID()));
        ASSERT_TRUE(stream->isConnected()) << name;
        // A second connection beside the program's own. It has to outlast the program, as the
        // screen is read through it after the exit.
        DaemonClient client(stream);
        ASSERT_TRUE(DaemonTesting::eventually([&] { return client.isReady(); })) << name;
        // The daemon makes sessions for the projects of its layout only.
        const QUuid project = QUuid::createUuid();
        protocol::ControlRequest::Layout layout;
        layout.projects.push_back({JsonCoding::uuidText(project).toStdString(), "p", QDir::tempPath().toStdString()});
        stream->send(QByteArray::fromStdString(protocol::ControlRequest{layout}.serialize() + '\n'));
        // The layout is sent without waiting for an answer, so its project appearing in the
        // client's list is the sign that create() can use it.
        ASSERT_TRUE(DaemonTesting::eventually([&] { return !client.projects().empty(); })) << name;
        auto created = client.create(DaemonClient::NewSession::shell(), project);
        ASSERT_TRUE(DaemonTesting::eventually([&] { return created.isFinished(); })) << name;
        // A finished future can still hold no session id, so this is checked before the value is
        // taken.
        ASSERT_TRUE(created.result().has_value()) << name;
        const QUuid session = *created.result();
        client.sendPrompt(QStringLiteral("sleep 1000"), session);
        std::optional<qint32> sleeping;
        ASSERT_TRUE(DaemonTesting::eventually([&] {
            const auto entry = client.sessions().value(session);
            // Until the shell has started the command, the foreground process may be missing or be
            // something else, so the pid is kept only once its name is sleep.
            if (entry.foreground && processName(*entry.foreground) == u"sleep") sleeping = entry.foreground;
            return sleeping.has_value();
        })) << name;

        run.process().terminate();
        ASSERT_TRUE(run.process().waitForFinished(60000)) << name << ": held up by a question";
        EXPECT_EQ(run.process().exitCode(), 0) << name;
        // The daemon still answers, and was never asked to end.
        auto screen = client.readScreen(session);
        ASSERT_TRUE(DaemonTesting::eventually([&] { return screen.isFinished(); })) << name;
        // A failed read turns into an empty string and fails here, while the typed command on the
        // screen shows that the session survived.
        EXPECT_TRUE(screen.result().value_or(QString()).contains(QStringLiteral("sleep 1000"))) << name;
        EXPECT_EQ(run.daemonPid(), daemon) << name;
        EXPECT_TRUE(isAlive(*sleeping)) << name;
        // The log lies in the same folder as the socket. A daemon that still answers doesn't prove
        // that no exit was requested, so the log is searched for that message as well.
        QFile log(QFileInfo(run.daemonSocket(builtBundleID())).dir().filePath(QStringLiteral("tolvad.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << name;
        EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Tolva 让 tolvad 退出"))) << name;
    }
}

// Another start by the same user hands what it was given to the running program and ends;
// the running one, its daemon and its terminals go on as they were.
TEST(Program, ALaterStartHandsItsArgumentsToTheRunningOneAndEnds) {
    ProgramRun run;
    run.setBundleID(builtBundleID());
    ASSERT_TRUE(run.waitForOutput("连上了 tolvad")) << run.output().toStdString();
    const auto daemon = run.daemonPid();
    ASSERT_TRUE(daemon);
    auto stream = std::make_shared<DaemonTesting::SocketStream>(run.daemonSocket(builtBundleID()));
    ASSERT_TRUE(stream->isConnected());
    DaemonClient client(stream);
    ASSERT_TRUE(DaemonTesting::eventually([&] { return client.isReady(); }));
    // Returned as a set, so the comparison at the end doesn't depend on the order of the keys.
    const auto sessionIDs = [&client] {
        const auto keys = client.sessions().keys();
        return QSet<QUuid>(keys.begin(), keys.end());
    };
    const QSet<QUuid> sessions = sessionIDs();

    QTemporaryDir folder;
    const struct Case {
        const char* name;
        QStringList arguments;
        // What the running program must print: the number of items, then the items as addresses,
        // so a folder's path appears as a file URL. No arguments still give a line, with 0.
        QString handed;
    } cases[] = {
        {"nothing", {}, QStringLiteral("交来 0 项：")},
        {"a folder",
         {folder.path()},
         QStringLiteral("交来 1 项：%1").arg(QUrl::fromLocalFile(folder.path()).toDisplayString())},
        {"an address",
         {QStringLiteral("tolva-dev://auth?code=abc")},
         QStringLiteral("交来 1 项：tolva-dev://auth?code=abc")},
    };
    for (const Case& c : cases) {
        const auto again = run.startAgain(c.arguments);
        ASSERT_TRUE(again->waitForFinished(120000)) << c.name;
        EXPECT_EQ(again->exitStatus(), QProcess::NormalExit) << c.name;
        // This is the later process's output, kept apart from the running program's. The start-up
        // line would appear here if it had gone through a start of its own.
        const QString said = QString::fromUtf8(again->readAll());
        EXPECT_EQ(again->exitCode(), 0) << c.name << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("启动 %1 ").arg(builtBundleID())))
            << c.name << ": it started nothing of its own";
        // Searches everything read so far, so a line that arrived during an earlier wait is found
        // too.
        EXPECT_TRUE(run.waitForOutput(c.handed)) << c.name << run.output().toStdString();
    }

    // More folders than one request holds go over in several, every one of them.
    QStringList many;
    for (int i = 0; i < 1500; ++i) {
        many << folder.filePath(QStringLiteral("a folder of a selection, number %1").arg(i));
        QDir().mkpath(many.last());
    }
    const auto again = run.startAgain(many);
    // The running one's long lines of what it was given go on being read meanwhile.
    for (int turn = 0; turn < 1200 && again->state() != QProcess::NotRunning; ++turn) {
        // Both processes are served in turn, for at most 1200 turns of 50 + 50 ms, about two
        // minutes. QProcess empties the pipe only while it is being waited on here, and a full
        // pipe would block the running program's writes.
        run.process().waitForReadyRead(50);
        run.output();
        again->waitForFinished(50);
    }
    ASSERT_EQ(again->state(), QProcess::NotRunning);
    EXPECT_EQ(again->exitCode(), 0) << again->readAll().toStdString();
    const QRegularExpression handed(QStringLiteral("交来 (\\d+) 项"));
    // Adds up the numbers of all the handed-over lines, so it doesn't matter how the folders were
    // split. The three cases above gave 0 + 1 + 1 = 2, and the selection adds 1500, which makes
    // 1502.
    const auto count = [&] {
        int total = 0;
        for (auto match = handed.globalMatch(run.output()); match.hasNext();) total += match.next().captured(1).toInt();
        return total;
    };
    // The last folder's name is waited for before counting, because a sum taken earlier could miss
    // requests still on their way.
    EXPECT_TRUE(run.waitForOutput(QStringLiteral("number 1499"))) << run.output().toStdString();
    EXPECT_EQ(count(), 2 + 1500);

    EXPECT_EQ(run.process().state(), QProcess::Running);
    EXPECT_EQ(run.daemonPid(), daemon);
    EXPECT_TRUE(client.isReady());
    EXPECT_EQ(sessionIDs(), sessions);
}
