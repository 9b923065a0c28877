/*
 * Writes escape sequences to terminals from new_terminal and reads back what a session needs of
 * them: progress, title, directory and text. Progress sits beside the terminal in the returned
 * state and changes during write, so it can be read straight afterwards. Error wrapping and
 * compact_text are checked without a terminal.
 */
#include "server/session/screen.h"

#include "base/error.h"
#include "vt/result.h"
#include "vt/tests/helpers.h"

#include <gtest/gtest.h>

namespace server::session {
namespace {

TEST(SessionScreen, AnEngineFailureIsTheCauseOfTheSessionsError) {
    const base::Error error = base::Error(vt::Error(vt::Result::OUT_OF_MEMORY)).context("outer");
    EXPECT_EQ(error.chain(), (std::vector<std::string>{"outer", "libghostty-vt 返回 -1"}));
}

TEST(SessionScreen, ZeroSizeGivesOneByOne) {
    auto state = new_terminal(0, 0);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->terminal->cols(), 1);
    EXPECT_EQ(state->terminal->rows(), 1);
    EXPECT_EQ(*state->progress, Progress::none);
}

TEST(SessionScreen, ProgressReportsReachTheCell) {
    auto state = new_terminal(20, 4);
    ASSERT_TRUE(state);
    // State 1 at 50 percent is active; state 0 below gives inactive, which differs from the none
    // of a terminal that has had no report.
    state->terminal->write("\x1b]9;4;1;50\x07");
    EXPECT_EQ(*state->progress, Progress::active);
    state->terminal->write("\x1b]9;4;0\x07");
    EXPECT_EQ(*state->progress, Progress::inactive);
}

TEST(SessionScreen, TitleDirectoryAndPlainText) {
    auto state = new_terminal(20, 4);
    ASSERT_TRUE(state);
    vt::Terminal& terminal = *state->terminal;
    EXPECT_EQ(terminal_title(terminal), std::nullopt);
    EXPECT_EQ(plain_screen_text(terminal), "");
    // The lone \xff is not UTF-8, so the title holds U+FFFD in its place. Trailing blanks go from
    // the text, leading ones stay.
    terminal.write("\x1b]2;build \xff\x07\x1b]7;file://host/tmp\x07hello\r\n  world  ");
    EXPECT_EQ(terminal_title(terminal), "build \xef\xbf\xbd");
    EXPECT_EQ(terminal_pwd(terminal), "file://host/tmp");
    EXPECT_EQ(plain_screen_text(terminal), "hello\n  world");
}

TEST(SessionScreen, SnapshotRebuildsTheScreen) {
    auto state = new_terminal(20, 3);
    ASSERT_TRUE(state);
    // Four lines on three rows push "one" into the history. The write stops inside a sequence, and
    // the snapshot must end with that same piece so that the bytes that follow can complete it.
    state->terminal->write("one\r\ntwo\r\nthree\r\nfour\x1b]2;t\x1b\\\x1b[1");
    auto snapshot = vt::testing::replay_of(*state->terminal);
    ASSERT_TRUE(snapshot);
    auto copy = new_terminal(20, 3);
    copy->terminal->write(*snapshot);
    EXPECT_EQ(plain_screen_text(*copy->terminal), plain_screen_text(*state->terminal));
    EXPECT_TRUE(snapshot->ends_with("\x1b[1"));
}

// The session's own terminal, with the daemon's limit, whose copy a later attach or restart is given.
TEST(SessionScreen, ANarrowerWidthAndBackKeepsTheHistorysLines) {
    vt::testing::expect_widths_keep_history([] { return std::move(new_terminal(80, 24)->terminal); },
                                            vt::Terminal::DEFAULT_SCROLLBACK_MAX_BYTES);
}

TEST(CompactText, FoldsWhiteSpaceAndBoxDrawing) {
    // Box drawing counts as white space: a run inside the text becomes one space, a run at either
    // end vanishes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"  ", ""},
        {"\xe2\x94\x80\xe2\x94\x82\xe2\x95\xad", ""},  // ─│╭
        {"a  b\n\nc", "a b c"},
        {"\xe2\x94\x82 Do you trust \xe2\x94\x82\n\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80 this?", "Do you trust this?"},
        {"\xe3\x80\x80x\xc2\xa0y\t", "x y"},
    };
    for (const auto& [text, compact] : cases) EXPECT_EQ(compact_text(text), compact) << text;
}

}  // namespace
}  // namespace server::session
