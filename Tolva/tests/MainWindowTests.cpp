/*
 * Starts the whole application with a daemon of its own and proves, by typing a command and
 * reading the screen, that variables it was started with don't reach the shell.
 */
#include "LiveApp.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

using terminal_test::waitUntil;

TEST(MainWindow, ShowsAWorkingTerminalOfTheDaemonItStartedWithoutTheInheritedVariables) {
    LiveApp live;
    // Set before start(), so the application finds them in its environment.
    ScopedEnvironment inherited{
        {"TMUX", "/tmp/tmux-1000/default,4242,0"}, {"CLAUDECODE", "1"}, {"HERDR_X", "1"}};
    live.start();
    const auto daemon = live.app->terminals().daemon();
    ASSERT_TRUE(daemon);
    EXPECT_EQ(daemon->directory(), live.daemonDirectory());
    TerminalSession* session = live.terminal();
    ASSERT_TRUE(session) << "a prompt";
    EXPECT_EQ(session->daemon(), daemon);
    EXPECT_TRUE(waitUntil([&] { return daemon->hasSession(session->id()); })) << "the daemon lists it";
    EXPECT_EQ(live.window->size(), QSize(1280, 800));

    // The quotes split END, so the echoed command line can't match "\nEND"; only its output can.
    LiveApp::type(*session, "env | grep -cE '^(TMUX|CLAUDECODE|HERDR_)'; echo E''ND");
    ASSERT_TRUE(waitUntil([&] { return LiveApp::screen(*session).contains("\nEND"); }))
        << LiveApp::screen(*session).toStdString();
    EXPECT_TRUE(LiveApp::screen(*session).contains("\n0\nEND")) << LiveApp::screen(*session).toStdString();
    live.window->grab().save(QDir::temp().filePath("tolva-main-window.png"));
}
