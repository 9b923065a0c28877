// The terminal registry on the real tolvad in a temporary directory: terminals attach through
// the daemon's own client in their surfaces, and the release policy runs on the fake clock.

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"
#include "Terminal/tests/ScriptedTerminalSource.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <csignal>

using namespace terminal_test;
using State = TerminalSession::State;

namespace {

class RealRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        savedHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        TerminalDaemon::Options options;
        options.executor = &executor;
        daemon = std::make_shared<TerminalDaemon>(tolvad, QDir(root.path()).filePath(QStringLiteral("daemon")),
                                                  DaemonLauncher{DaemonLauncher::Spawn{}}, std::move(options));
        registry = std::make_unique<TerminalSessions>(daemon, executor, source);
        daemon->start([](const QByteArray&, bool) {});
        ASSERT_TRUE(wait([&] { return daemon->isConnected(); }));
        window.resize(800, 480);
        new QVBoxLayout(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override {
        registry.reset();
        const auto link = daemon->link();
        daemon.reset();
        if (link) {
            EXPECT_TRUE(link->waitUntilFinished(patience));
        }
        const QString directory = QDir(root.path()).filePath(QStringLiteral("daemon"));
        if (const auto pid = daemonPid(directory)) ::kill(*pid, SIGTERM);
        waitUntil([&] { return !daemonPid(directory); });
        qputenv("HOME", savedHome);
    }

    bool wait(const std::function<bool()>& condition) { return waitUntil(condition, &executor); }
    std::shared_ptr<TerminalSession> open(const QUuid& id) {
        auto terminal = registry->openSession(id, QUrl::fromLocalFile(home.path()));
        show(*terminal);
        return terminal;
    }
    void show(TerminalSession& terminal) {
        window.layout()->addWidget(terminal.view());
        terminal.view()->show();
        terminal.view()->setFocus();
    }
    static QString screen(const TerminalSession& terminal) {
        const auto* view = terminal.view();
        return view && view->surface() ? view->surface()->screenText() : QString();
    }
    bool screenHas(const TerminalSession& terminal, const QString& text) {
        return wait([&] { return screen(terminal).contains(text); });
    }
    std::optional<QString> readScreen(const QUuid& id) {
        const auto future = registry->readScreen(id);
        if (!wait([&] { return future.isFinished(); })) return std::nullopt;
        return future.result();
    }

    QTemporaryDir root = shortTemporaryDirectory();
    QTemporaryDir home;
    QByteArray savedHome;
    Platform::FakeMainExecutor executor;
    std::shared_ptr<TerminalDaemon> daemon;
    ScriptedTerminalSource source;
    std::unique_ptr<TerminalSessions> registry;
    QWidget window;
    const QUuid id = QUuid::createUuid();
};

TEST_F(RealRegistry, TypedKeysReachTheSessionWhoseScreenOutlivesAReleasedSurface) {
    const auto terminal = registry->openSession(id, QUrl::fromLocalFile(home.path()));
    auto shown = std::make_unique<TerminalView>(*terminal);
    window.layout()->addWidget(shown.get());
    ASSERT_TRUE(wait([&] { return terminal->view() && terminal->view()->isInWindow(); }));
    terminal->view()->setFocus();
    ASSERT_TRUE(wait([&] { return daemon->hasSession(id); }));
    // With no prompt after it, the output is the last thing the shell writes, so the screen
    // read once it shows is the screen for good.
    QTest::keyClicks(terminal->view(), QStringLiteral("PS1=; echo typed-$((6*7))"));
    QTest::keyClick(terminal->view(), Qt::Key_Return);
    ASSERT_TRUE(screenHas(*terminal, QStringLiteral("\ntyped-42"))) << screen(*terminal).toStdString();
    const auto read = readScreen(id);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->contains(QStringLiteral("\ntyped-42"))) << read->toStdString();
    const QString before = screen(*terminal);

    // Out of the window for two minutes: the surface goes, the daemon keeps the session.
    shown.reset();
    executor.advance(std::chrono::seconds(125));
    ASSERT_TRUE(terminal->isReleased());
    EXPECT_EQ(terminal->view(), nullptr);
    EXPECT_TRUE(daemon->hasSession(id));
    EXPECT_EQ(readScreen(id), read);

    // Shown again, the view makes a new surface, which gets the daemon's screen.
    shown = std::make_unique<TerminalView>(*terminal);
    window.layout()->addWidget(shown.get());
    ASSERT_TRUE(wait([&] { return terminal->view() && shown->host().surface() == terminal->view(); }));
    EXPECT_FALSE(terminal->isReleased());
    EXPECT_TRUE(wait([&] { return screen(*terminal) == before; }))
        << "before:\n" << before.toStdString() << "\nafter:\n" << screen(*terminal).toStdString();
    EXPECT_EQ(terminal->state(), State::running);
}

TEST_F(RealRegistry, AReleasedTerminalWhoseShellTheDaemonEndedIsExited) {
    const auto terminal = open(id);
    ASSERT_TRUE(wait([&] { return daemon->hasSession(id); }));
    ASSERT_TRUE(wait([&] { return daemon->foregroundPID(id).has_value(); }));
    terminal->view()->setParent(nullptr);
    executor.advance(std::chrono::seconds(125));
    ASSERT_TRUE(terminal->isReleased());

    // The daemon types it: the terminal has no surface.
    const auto sent = registry->sendPrompt(QStringLiteral("exit"), id, true);
    ASSERT_TRUE(wait([&] { return sent.isFinished(); }));
    EXPECT_EQ(sent.result(), std::nullopt);
    ASSERT_TRUE(wait([&] { return terminal->state() == State::exited; }));
    EXPECT_FALSE(terminal->isReleased());
    EXPECT_FALSE(daemon->hasSession(id));
    // Shown, it offers a new shell.
    TerminalView shown(*terminal, &window);
    window.layout()->addWidget(&shown);
    ASSERT_TRUE(shown.placeholder());
    QStringList texts;
    for (const auto* label : shown.placeholder()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Shell Exited"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(terminal->view(), nullptr);
}

TEST_F(RealRegistry, KeepingOnlyTheListedTerminalsEndsTheOthersAtTheDaemon) {
    const QUuid other = QUuid::createUuid();
    const auto kept = open(id);
    const auto closed = open(other);
    ASSERT_TRUE(wait([&] { return daemon->hasSession(id) && daemon->hasSession(other); }));
    registry->keepOnly({id}, true);
    EXPECT_TRUE(wait([&] { return !daemon->hasSession(other); }));
    EXPECT_TRUE(daemon->hasSession(id));
    EXPECT_EQ(registry->session(other), nullptr);
    EXPECT_EQ(kept->state(), State::running);
}

TEST_F(RealRegistry, RestartTerminalsReopensTheShownTerminalsInTheNewDaemonWithTheirResumeCommands) {
    bool restarted = false;
    source.startup = [&](const QUuid&) -> std::optional<QString> {
        if (!restarted) return std::nullopt;
        return QStringLiteral("echo resumed-$((6*7))");
    };
    const QUuid hiddenID = QUuid::createUuid();
    const auto shown = open(id);
    const auto hidden = registry->openSession(hiddenID, QUrl::fromLocalFile(home.path()));
    ASSERT_TRUE(wait([&] { return daemon->hasSession(id) && daemon->hasSession(hiddenID); }));
    const auto oldDaemon = daemonPid(daemon->directory());
    ASSERT_TRUE(oldDaemon);

    restarted = true;
    registry->restartEarlierLoginTerminals();
    // The old daemon ends the attach clients; the new one gets the shown terminal anew.
    ASSERT_TRUE(wait([&] { return daemon->isConnected() && daemonPid(daemon->directory()) != oldDaemon; }));
    ASSERT_TRUE(wait([&] { return shown->state() == State::running && shown->view(); }));
    EXPECT_TRUE(screenHas(*shown, QStringLiteral("resumed-42\n"))) << screen(*shown).toStdString();
    EXPECT_TRUE(wait([&] { return daemon->hasSession(id); }));
    EXPECT_TRUE(wait([&] { return hidden->state() == State::exited; }));
    EXPECT_FALSE(daemon->hasSession(hiddenID));
    EXPECT_FALSE(registry->reopensAfterRestart());
}

}  // namespace
