/*
 * Runs the whole application with its own daemon and checks what its terminals do at the first
 * start, after menu splits and across a restart. Input goes to real shells, and the tests read the
 * result back from the terminal's screen or from files the programs write. Both arrive with a
 * delay, so nearly every step waits for a visible sign before the next one. Across a stop and
 * start only session ids and copied text are used to find and compare things, as the window and
 * its terminals are looked up again.
 */
#include "Agents/AgentMonitor.h"
#include "Tolva/tests/LiveApp.h"
#include "Tolva/tests/QtPrinting.h"

#include <QFile>
#include <QMenuBar>

#include <gtest/gtest.h>

using terminal_test::fileLines;
using terminal_test::loggedSizes;
using terminal_test::sizeLogger;
using terminal_test::waitUntil;

TEST(MainWindow, ShowsAWorkingTerminalOfTheDaemonItStartedWithoutTheInheritedVariables) {
    LiveApp live;
    // Set before start(), so the application inherits them as if launched from inside such a
    // session.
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

    // The shell joins E''ND into END, while the echoed command line keeps the quotes. A line
    // starting with END is therefore output, not the typed text. grep -c prints 0 but exits with
    // an error when nothing matches, so the commands are joined by a semicolon.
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
        // Assigned afresh on each poll, so a terminal that loses the focus again is not kept. With
        // `before` empty, any focused session counts as new. If the wait runs out the result is
        // null, even when a terminal without a prompt was found.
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
    // Qt gives the keyboard focus to a widget only in the active window, and the keys below go to
    // QApplication::focusWidget().
    ASSERT_TRUE(QTest::qWaitForWindowActive(live.window));
    RootView& root = live.window->findChild<RootWindow*>()->root();
    for (const QString& title : {QStringLiteral("New Terminal on the Right"), QStringLiteral("New Terminal Below"),
                                 QStringLiteral("New Terminal")}) {
        SCOPED_TRACE(title.toStdString());
        const std::optional<QUuid> before = root.focusedSessionID();
        QAction* item = nullptr;
        // The whole text is compared, so "New Terminal" doesn't pick one of the two longer titles.
        for (QAction* action : live.window->menuBar()->findChildren<QAction*>())
            if (action->text() == title) item = action;
        ASSERT_TRUE(item);
        // A disabled action ignores trigger(), and no terminal would appear.
        ASSERT_TRUE(waitUntil([&] { return item->isEnabled(); }));
        item->trigger();
        const std::shared_ptr<TerminalSession> added = newFocusedTerminal(live, root, before);
        ASSERT_TRUE(added) << "the new terminal's prompt";
        // The prompt can show before the focus has moved. Keys sent too early would land in the
        // terminal that had it before.
        ASSERT_TRUE(waitUntil([&] { return added->view()->hasFocus(); })) << "the new terminal has the focus";
        QTest::keyClicks(QApplication::focusWidget(), "echo typ''ed-here");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return LiveApp::screen(*added).contains("\ntyped-here"); }))
            << LiveApp::screen(*added).toStdString();
    }
    // The first terminal's pane and the two splits make three. The third menu item adds a terminal
    // but no pane.
    EXPECT_EQ(root.layout(*root.selectedWorkspace()).panes().size(), 3) << "the last one a tab of its pane";
    live.window->grab().save(QDir::temp().filePath("tolva-main-window-splits.png"));
}

// A stand-in agent that runs the hooks Tolva writes: it tells of a prompt, then goes on thinking,
// or gives its terminal to another program with no hook to say so.
const char* const standInAgent = R"(#!/usr/bin/env python3
import os, subprocess, sys, time
subprocess.run([os.environ["TOLVA_AGENT_HOOK"], "claude"],
               input=b'{"hook_event_name": "UserPromptSubmit", "session_id": "c1", "prompt": "go"}')
print("ASK" "ED", flush=True)
if sys.argv[1:] == ["leave"]:
    os.execvp("sleep", ["sleep", "600"])
time.sleep(600)
)";

// Started again, the window shows an agent only where it still runs: the terminal whose agent
// went on to another program after its hooks told of a prompt shows none, the one whose agent
// still thinks shows it thinking.
TEST(MainWindow, ARestartShowsAnAgentOnlyWhereItStillRuns) {
    LiveApp live;
    live.start();
    TerminalSession* first = live.terminal();
    ASSERT_TRUE(first) << "a prompt";
    const QString agent = live.root.filePath(QStringLiteral("bin/claude"));
    ASSERT_TRUE(QDir(live.root.path()).mkpath(QStringLiteral("bin")));
    {
        // The block ends the life of the QFile, which writes out and closes the script before it
        // is made executable and run.
        QFile script(agent);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(standInAgent);
    }
    ASSERT_TRUE(QFile::setPermissions(agent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QUuid left = first->id();
    // Its hooks go first, so they are replayed before the other's.
    LiveApp::type(*first, agent + QStringLiteral(" leave"));
    // The script prints this only after its hook command has returned, so the prompt has been told
    // of by then. With "leave" it next replaces itself with sleep, in the same process and without
    // another hook.
    ASSERT_TRUE(waitUntil([&] { return LiveApp::screen(*first).contains("\nASKED"); }))
        << LiveApp::screen(*first).toStdString();
    RootView& root = live.window->findChild<RootWindow*>()->root();
    root.splitWithNewTerminal(PaneLayout::Edge::trailing, *root.selectedWorkspace());
    const std::shared_ptr<TerminalSession> second = newFocusedTerminal(live, root, left);
    ASSERT_TRUE(second) << "the new terminal's prompt";
    const QUuid stays = second->id();
    LiveApp::type(*second, agent);
    // Reads live.app on each call, so the same lambda serves before and after the restart.
    const auto thinking = [&](const QUuid& session) {
        const auto activity = live.app->agents().activity(session);
        return activity && activity->agent == AgentKind::claude && activity->status == AgentStatus::working;
    };
    ASSERT_TRUE(waitUntil([&] { return thinking(stays); })) << LiveApp::screen(*second).toStdString();

    live.stop();
    live.start();
    ASSERT_TRUE(waitUntil([&] { return thinking(stays) && live.app->agents().runningAgents().contains(stays); }))
        << "the agent that still runs is restored";
    // Checked after the other agent is back: right after a start there may be no activities at
    // all, and an absence would prove nothing.
    EXPECT_TRUE(waitUntil([&] { return !live.app->agents().activities().contains(left); }))
        << "no agent where another program runs now";
    live.window->grab().save(QDir::temp().filePath("tolva-agents-after-restart.png"));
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
    // The numbers 1 to 60 joined by dashes take 170 characters: 9 + 51 × 2 digits and 59 dashes.
    // Any narrower terminal wraps them, so a different width on the way back would move the row
    // breaks and show in the comparison.
    LiveApp::type(*split, QStringLiteral("clear; ") + sizeLogger(sizes, QStringLiteral("seq -s - 1 60;")));
    ASSERT_TRUE(waitUntil([&] {
        return fileLines(sizes + ".pid").size() == 1 && LiveApp::screen(*split).startsWith("1-2-");
    })) << LiveApp::screen(*split).toStdString();
    const QString before = LiveApp::screen(*split);
    const QStringList started = fileLines(sizes);
    // Exactly one size must be logged before the restart, or the comparison at the end would have
    // no clear starting point. It also makes started[0] valid.
    ASSERT_EQ(started.size(), 1);
    live.window->grab().save(QDir::temp().filePath("tolva-split-before-restart.png"));

    live.stop();
    live.start();
    std::shared_ptr<TerminalSession> again;
    ASSERT_TRUE(waitUntil([&] {
        // The session is found again by its id, and its screen must equal the text copied before
        // the stop, row breaks included.
        again = live.app->terminals().session(id);
        return again && again->view() && LiveApp::screen(*again) == before;
    })) << "before:\n"
        << before.toStdString() << "\nafter:\n"
        << (again ? LiveApp::screen(*again).toStdString() : "");
    live.window->grab().save(QDir::temp().filePath("tolva-split-after-restart.png"));
    EXPECT_EQ(loggedSizes(sizes).toStdString(), started[0].toStdString()) << "sizes the program was given";
}
