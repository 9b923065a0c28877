// The terminal registry on the real tolvad in a temporary directory: terminals attach through
// the daemon's own client in their surfaces, and the release policy runs on the fake clock.

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/Surface/TerminalView.h"
#include "Terminal/tests/Surface/TerminalViewTesting.h"
#include "Terminal/tests/ScriptedTerminalSource.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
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
    // Waits off the main loop, as while a long pass of the window holds it: a terminal whose
    // program already runs gets on meanwhile, until `done` (by default, until its screen arrives
    // on the surface's own thread).
    static bool heldOffTheLoop(const TerminalSurfaceView& view, std::function<bool()> done = {}) {
        const te::Surface* surface = view.surface();
        if (!done) done = [surface] { return !surface->screenText().isEmpty(); };
        return Testing::until([&] { return surface->foreground_pid() == 0 || done(); });
    }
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
    EXPECT_TRUE(wait([&] { return screen(*terminal) == before; })) << "before:\n"
                                                                   << before.toStdString() << "\nafter:\n"
                                                                   << screen(*terminal).toStdString();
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

// The application quits and starts again: the daemon keeps the session, and its terminal comes
// back in a pane whose layout passes through other sizes before it settles, as a window's does
// while its splits and side panel are put in place.
TEST_F(RealRegistry, ARestoredTerminalsProgramIsGivenOnlyItsPanesSizeAndItsRowsStay) {
    QWidget frame;
    frame.resize(1800, 420);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* pane = new QWidget(&frame);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    pane->setGeometry(0, 0, 600, 400);
    pane->show();
    const auto showIn = [&](TerminalSession& terminal) {
        auto shown = std::make_unique<TerminalView>(terminal);
        column->addWidget(shown.get());
        return shown;
    };
    // The cells' width, and the terminal's padding on each side.
    double cell = 0;
    TerminalSurfaceView probe(QUrl::fromLocalFile(home.path()), {}, QStringLiteral("true"));
    ASSERT_TRUE(probe.surface());
    probe.surface()->ime_point(nullptr, nullptr, &cell, nullptr);
    constexpr int padding = 14;

    for (const int columns : {11, 25, 53, 80, 116, 200}) {
        SCOPED_TRACE(columns);
        const QUuid session = QUuid::createUuid();
        const QString sizes = QDir(home.path()).filePath(session.toString(QUuid::WithoutBraces) + ".sizes");
        const int width = padding * 2 + static_cast<int>(std::ceil((columns + 0.5) * cell));
        pane->setGeometry(0, 0, width, 400);
        auto terminal = registry->openSession(session, QUrl::fromLocalFile(home.path()));
        auto shown = showIn(*terminal);
        ASSERT_TRUE(wait(
            [&] { return terminal->view() && daemon->hasSession(session) && !screen(*terminal).trimmed().isEmpty(); }));
        const QString line = QStringLiteral("%1 %2").arg(columns).arg(QString(120, u'x'));
        QTest::keyClicks(terminal->view(),
                         QStringLiteral("clear; ") + sizeLogger(sizes, QStringLiteral("echo %1;").arg(line)));
        QTest::keyClick(terminal->view(), Qt::Key_Return);
        // Once cleared, the screen holds the line alone.
        ASSERT_TRUE(wait([&] {
            const QString shownText = screen(*terminal);
            return fileLines(sizes + ".pid").size() == 1 && shownText.startsWith(QStringLiteral("%1 x").arg(columns)) &&
                   shownText.count(u'x') == 120;
        })) << screen(*terminal).toStdString();
        const QStringList started = fileLines(sizes);
        ASSERT_EQ(started.size(), 1);
        EXPECT_TRUE(started[0].endsWith(QStringLiteral(" %1").arg(columns))) << started[0].toStdString();
        const QString before = screen(*terminal);
        frame.grab().save(QDir::temp().filePath(QStringLiteral("tolva-restore-before-%1-columns.png")).arg(columns));

        // Quit: the views and the registry go, the daemon keeps the session.
        shown.reset();
        terminal.reset();
        registry = std::make_unique<TerminalSessions>(daemon, executor, source);
        ASSERT_TRUE(daemon->hasSession(session));

        // Start again: shown in a pane that is laid out twice before its own size comes.
        terminal = registry->openSession(session, QUrl::fromLocalFile(home.path()));
        shown = showIn(*terminal);
        ASSERT_TRUE(heldOffTheLoop(*terminal->view()));
        for (const int passing : {width / 2 + 40, width + 300, width}) pane->setGeometry(0, 0, passing, 400);
        EXPECT_TRUE(wait([&] { return screen(*terminal) == before; })) << "before:\n"
                                                                       << before.toStdString() << "\nafter:\n"
                                                                       << screen(*terminal).toStdString();
        frame.grab().save(QDir::temp().filePath(QStringLiteral("tolva-restore-after-%1-columns.png")).arg(columns));
        EXPECT_EQ(loggedSizes(sizes, &executor).toStdString(), started[0].toStdString())
            << "only the pane's size, as the program started";
    }
}

// A new pane is placed by passes one after the other, as a split puts it in place: its program
// starts once the pane has its size and is given no other (a shell would draw its first prompt
// again at each).
TEST_F(RealRegistry, ANewTerminalPlacedByPassingLayoutsIsGivenOnlyItsPanesSize) {
    const QString sizes = QDir(home.path()).filePath(QStringLiteral("new.sizes"));
    source.startup = [&](const QUuid&) -> std::optional<QString> {
        return QStringLiteral("exec ") + sizeLogger(sizes);
    };
    auto* pane = new QWidget(&window);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    pane->show();
    const auto terminal = registry->openSession(id, QUrl::fromLocalFile(home.path()));
    std::unique_ptr<TerminalView> shown;
    static constexpr int widths[] = {700, 180, 420, 230};
    constexpr int height = 400;
    // Each pass posts the next, as the window's passes do; the first holds the main loop a while.
    std::function<void(std::size_t)> pass = [&](std::size_t step) {
        pane->setGeometry(0, 0, widths[step], height);
        if (step == 0) {
            shown = std::make_unique<TerminalView>(*terminal);
            column->addWidget(shown.get());
            EXPECT_TRUE(heldOffTheLoop(*terminal->view(), [&] { return QFileInfo::exists(sizes + ".pid"); }));
        }
        if (step + 1 < std::size(widths))
            QMetaObject::invokeMethod(pane, [&pass, step] { pass(step + 1); }, Qt::QueuedConnection);
    };
    pass(0);
    ASSERT_TRUE(wait([&] { return fileLines(sizes + ".pid").size() == 1; }));
    double cellWidth = 0, cellHeight = 0;
    terminal->view()->surface()->ime_point(nullptr, nullptr, &cellWidth, &cellHeight);
    const QString paneSize =
        QStringLiteral("%1 %2").arg(int((height - 2 * 8) / cellHeight)).arg(int((widths[3] - 2 * 14) / cellWidth));
    EXPECT_EQ(loggedSizes(sizes, &executor).toStdString(), paneSize.toStdString());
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
