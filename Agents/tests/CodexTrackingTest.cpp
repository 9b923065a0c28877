/*
 * Checks how a running Codex process is tied to its conversation: by the session file it holds
 * open, with the title taken from the index. The fixture starts real shell processes under the
 * name codex and gives the monitor a fake executor, so the monitor's timers move only when a test
 * advances them, while processes and worker threads run in real time. Tests therefore poll,
 * advancing the fake clock and running the real event loop until a condition holds. One test
 * follows a single session through index changes, the other opens two session files at once.
 */
#include "Agents/AgentMonitor.h"
#include "Agents/CodexSessions.h"

#include "HookTesting.h"
#include "Platform/Async/Background.h"

#include "TestSupport/FakeMainExecutor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using hook_test::waitFor;

const QString hookProgram = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
const QString firstID = QStringLiteral("0f6c3b1e-2a4d-4b8e-9c11-7d2e5a6b3c40");
const QString secondID = QStringLiteral("5a1d6f0e-7b2c-4d3e-8f41-a2b3c4d5e6f7");

TEST(CodexSessions, SessionIDsOfRolloutPaths) {
    // An accepted name is "rollout-" (8), a timestamp (19), a hyphen and the id (36), 64
    // characters in front of ".jsonl", somewhere below a sessions folder. The row of 36 z has the
    // right length but is no UUID, so length alone does not decide.
    const struct {
        QString path;
        QString id;
    } cases[] = {
        {"/h/.codex/sessions/2026/01/02/rollout-2026-01-02T10-00-00-" + firstID + ".jsonl", firstID},
        {"/h/.codex/archive/rollout-2026-01-02T10-00-00-" + firstID + ".jsonl", {}},
        {"/h/sessions/rollout-" + firstID + ".jsonl", {}},  // 44 characters before ".jsonl"
        {"/h/sessions/rollout-2026-01-02T10-00-00-" + firstID + ".json", {}},
        {"/h/sessions/rollout-2026-01-02T10-00-00-" + QString(36, u'z') + ".jsonl", {}},
        {"/h/sessions/log-2026-01-02T10-00-00-" + firstID + ".jsonl", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CodexSessions::sessionID(c.path), c.id) << c.path.toStdString();
}

// A program named codex (the shell under that name) that opens its files after a moment.
class CodexTrackingTest : public testing::Test {
protected:
    // Declaration order matters: `index` is built from `home`, and `monitor` from `executor` and
    // `index`. Destruction runs the other way, so the monitor goes before the executor and the
    // folder it was given.
    QTemporaryDir home;
    Platform::FakeMainExecutor executor;
    QString index = home.filePath(QStringLiteral("session_index.jsonl"));
    AgentMonitor monitor{hookProgram, QString(), false, executor, index};
    std::vector<std::unique_ptr<QProcess>> processes;

    void SetUp() override {
        QDir().mkpath(home.filePath(QStringLiteral("sessions/2026")));
        // The link's name is what makes the shell pass for Codex, so the scripts need no real
        // Codex installed.
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), home.filePath(QStringLiteral("codex"))));
        append(index, firstID, "Fixing");
    }
    void TearDown() override {
        Platform::workPool().waitForDone(20000);  // index reads post to our executor
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(20000);
        }
    }

    // Creates the file when it is missing, which the replacement index relies on. The name goes
    // into the JSON as it is, so it must not need escaping. A failing ASSERT leaves only this
    // helper, not the calling test.
    static void append(const QString& path, const QString& id, const QByteArray& name) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"id": ")" + id.toUtf8() + R"(", "thread_name": ")" + name + "\"}\n");
    }
    QString rollout(const QString& id) {
        const QString path = home.filePath("sessions/2026/rollout-2026-01-02T10-00-00-" + id + ".jsonl");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    // With `sh -c`, the arguments after the script become $0, $1 and so on, so the first file is
    // "$0". The scripts open files with `exec`, which keeps the descriptors in the shell itself,
    // the process whose pid is returned.
    qint32 startCodex(const QString& script, const QStringList& files) {
        auto process = std::make_unique<QProcess>();
        process->start(home.filePath(QStringLiteral("codex")), QStringList{"-c", script} + files);
        EXPECT_TRUE(process->waitForStarted(20000));
        const auto pid = static_cast<qint32>(process->processId());
        processes.push_back(std::move(process));
        return pid;
    }
    // Each poll moves the fake clock by one second, so how many fake seconds pass depends on how
    // often the condition is tried.
    bool tickUntil(const std::function<bool()>& condition) {
        return waitFor([&] {
            executor.advance(1s);
            return condition();
        });
    }
};

TEST_F(CodexTrackingTest, AdoptsTheOneSessionFileItsProcessOpensAndFollowsTheIndex) {
    const QUuid session = QUuid::createUuid();
    // The pause before the file is opened lets the monitor see the process first: the agent is
    // known at once, the conversation only after a later scan.
    const qint32 pid = startCodex(QStringLiteral("sleep 1; exec 3<\"$0\"; sleep 60"), {rollout(firstID)});
    monitor.foregroundChanged(ForegroundProcess::local(pid), session);
    EXPECT_EQ(monitor.runningAgents().value(session), AgentKind::codex);
    ASSERT_TRUE(tickUntil([&] { return monitor.activities().contains(session); }));
    EXPECT_EQ(monitor.activity(session)->conversationID, firstID);
    EXPECT_EQ(monitor.activity(session)->title, QStringLiteral("Fixing"));

    QSignalSpy changes(&monitor, &AgentMonitor::activitiesChanged);
    append(index, firstID, "Renamed");
    ASSERT_TRUE(tickUntil([&] { return monitor.activity(session)->title == QStringLiteral("Renamed"); }));
    append(index, firstID, "Renamed");  // the same name again changes nothing
    // Half a second of real time gives a wrong extra signal the chance to arrive; the spy must
    // still hold just the one from the rename to Renamed.
    QDeadlineTimer settle(500);
    tickUntil([&] { return settle.hasExpired(); });
    EXPECT_EQ(changes.count(), 1);

    // Replaced by a rename: the new file is watched.
    const QString replacement = home.filePath(QStringLiteral("new.jsonl"));
    append(replacement, firstID, "Third");
    // `QFile::rename` does not overwrite, so with the old index in place the second branch removes
    // it first. For a moment there is no index at all, and the monitor has to cope with that too.
    ASSERT_TRUE(QFile::rename(replacement, index) || (QFile::remove(index) && QFile::rename(replacement, index)));
    ASSERT_TRUE(tickUntil([&] { return monitor.activity(session)->title == QStringLiteral("Third"); }));
    // An append after the swap shows that the new file is followed, not merely read once.
    append(index, firstID, "Fourth");
    EXPECT_TRUE(tickUntil([&] { return monitor.activity(session)->title == QStringLiteral("Fourth"); }));

    // Codex leaves the foreground: the timer stops, the conversation stays.
    monitor.foregroundChanged(ForegroundProcess::remote({"vim", std::nullopt, {"vim"}}), session);
    EXPECT_EQ(monitor.activity(session)->conversationID, firstID);
}

TEST_F(CodexTrackingTest, TwoOpenSessionFilesAreLeftUnresolved) {
    const QUuid session = QUuid::createUuid();
    const qint32 pid =
        startCodex(QStringLiteral("exec 3<\"$0\" 4<\"$1\"; sleep 60"), {rollout(firstID), rollout(secondID)});
    // The shell opens the files one after the other. Without this wait a scan could see just the
    // first and adopt it.
    ASSERT_TRUE(waitFor([&] { return CodexSessions::openSessionIDs(pid).size() == 2; }));
    monitor.foregroundChanged(ForegroundProcess::local(pid), session);
    executor.advance(3s);
    // Order matters: the workers must finish before `runPosted` delivers what they posted.
    // Otherwise the check below could pass merely because no result had arrived yet.
    Platform::workPool().waitForDone(20000);  // the scans end on the main thread
    executor.runPosted();
    EXPECT_FALSE(monitor.activities().contains(session));
    monitor.foregroundChanged(std::nullopt, session);
    EXPECT_EQ(executor.pendingCount(), 0u);  // no timer without a Codex foreground
}

}  // namespace
