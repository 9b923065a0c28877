#include "Tolva/tests/LiveApp.h"
#include "Tolva/tests/QtPrinting.h"

#include <QMenuBar>

#include <gtest/gtest.h>

using terminal_test::fileLines;
using terminal_test::loggedSizes;
using terminal_test::sizeLogger;
using terminal_test::waitUntil;

TEST(MainWindow, ShowsAWorkingTerminalOfTheDaemonItStartedWithoutTheInheritedVariables) {
    LiveApp live;
    ScopedEnvironment inherited{{"TMUX", "/tmp/tmux-1000/default,4242,0"}, {"CLAUDECODE", "1"}, {"HERDR_X", "1"}};
    live.start();
    const auto daemon = live.app->terminals().daemon();
    ASSERT_TRUE(daemon);
    EXPECT_EQ(daemon->directory(), live.daemonDirectory());
    TerminalSession* session = live.terminal();
    ASSERT_TRUE(session) << "a prompt";
    EXPECT_EQ(session->daemon(), daemon);
    EXPECT_TRUE(waitUntil([&] { return daemon->hasSession(session->id()); })) << "the daemon lists it";
    EXPECT_EQ(live.window->size(), QSize(1280, 800));

    LiveApp::type(*session, "env | grep -cE '^(TMUX|CLAUDECODE|HERDR_)'; echo E''ND");
    ASSERT_TRUE(waitUntil([&] { return LiveApp::screen(*session).contains("\nEND"); }))
        << LiveApp::screen(*session).toStdString();
    EXPECT_TRUE(LiveApp::screen(*session).contains("\n0\nEND")) << LiveApp::screen(*session).toStdString();
    live.window->grab().save(QDir::temp().filePath("tolva-main-window.png"));
}

namespace {

// The terminal that took the focus from `before`, once it shows its prompt.
std::shared_ptr<TerminalSession> newFocusedTerminal(LiveApp& live, RootView& root, const std::optional<QUuid>& before) {
    std::shared_ptr<TerminalSession> added;
    const bool prompted = waitUntil([&] {
        const std::optional<QUuid> focused = root.focusedSessionID();
        added = focused && focused != before ? live.app->terminals().session(*focused) : nullptr;
        return added && added->view() && !LiveApp::screen(*added).trimmed().isEmpty();
    });
    return prompted ? added : nullptr;
}

}  // namespace

// Typed as a person types: to whatever has the keyboard focus.
TEST(MainWindow, TheMenuSplitsLeaveTypedTextInTheNewTerminal) {
    LiveApp live;
    live.start();
    ASSERT_TRUE(live.terminal()) << "a prompt";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(live.window));
    live.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(live.window));
    RootView& root = live.window->findChild<RootWindow*>()->root();
    for (const QString& title : {QStringLiteral("New Terminal on the Right"), QStringLiteral("New Terminal Below"),
                                 QStringLiteral("New Terminal")}) {
        SCOPED_TRACE(title.toStdString());
        const std::optional<QUuid> before = root.focusedSessionID();
        QAction* item = nullptr;
        for (QAction* action : live.window->menuBar()->findChildren<QAction*>())
            if (action->text() == title) item = action;
        ASSERT_TRUE(item);
        ASSERT_TRUE(waitUntil([&] { return item->isEnabled(); }));
        item->trigger();
        const std::shared_ptr<TerminalSession> added = newFocusedTerminal(live, root, before);
        ASSERT_TRUE(added) << "the new terminal's prompt";
        ASSERT_TRUE(waitUntil([&] { return added->view()->hasFocus(); })) << "the new terminal has the focus";
        QTest::keyClicks(QApplication::focusWidget(), "echo typ''ed-here");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return LiveApp::screen(*added).contains("\ntyped-here"); }))
            << LiveApp::screen(*added).toStdString();
    }
    EXPECT_EQ(root.layout(*root.selectedWorkspace()).panes().size(), 3) << "the last one a tab of its pane";
    live.window->grab().save(QDir::temp().filePath("tolva-main-window-splits.png"));
}

// Quit and started again, a narrow split's terminal comes back at its own size only, its rows
// as they were.
TEST(MainWindow, ARestartGivesANarrowSplitsTerminalOnlyItsSizeAndKeepsItsRows) {
    LiveApp live;
    live.start();
    ASSERT_TRUE(live.terminal()) << "a prompt";
    live.window->resize(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return live.window->size() == QSize(1000, 700); }));
    RootView& root = live.window->findChild<RootWindow*>()->root();
    const QUuid workspace = *root.selectedWorkspace();
    const std::optional<QUuid> first = root.focusedSessionID();
    root.splitWithNewTerminal(PaneLayout::Edge::trailing, workspace);
    const std::shared_ptr<TerminalSession> split = newFocusedTerminal(live, root, first);
    ASSERT_TRUE(split) << "the new terminal's prompt";
    const QUuid id = split->id();
    const QString sizes = live.root.filePath(QStringLiteral("split.sizes"));
    LiveApp::type(*split, QStringLiteral("clear; ") + sizeLogger(sizes, QStringLiteral("seq -s - 1 60;")));
    ASSERT_TRUE(waitUntil([&] {
        return fileLines(sizes + ".pid").size() == 1 && LiveApp::screen(*split).startsWith("1-2-");
    })) << LiveApp::screen(*split).toStdString();
    const QString before = LiveApp::screen(*split);
    const QStringList started = fileLines(sizes);
    ASSERT_EQ(started.size(), 1);
    live.window->grab().save(QDir::temp().filePath("tolva-split-before-restart.png"));

    live.stop();
    live.start();
    std::shared_ptr<TerminalSession> again;
    ASSERT_TRUE(waitUntil([&] {
        again = live.app->terminals().session(id);
        return again && again->view() && LiveApp::screen(*again) == before;
    })) << "before:\n"
        << before.toStdString() << "\nafter:\n"
        << (again ? LiveApp::screen(*again).toStdString() : "");
    live.window->grab().save(QDir::temp().filePath("tolva-split-after-restart.png"));
    EXPECT_EQ(loggedSizes(sizes).toStdString(), started[0].toStdString()) << "sizes the program was given";
}
