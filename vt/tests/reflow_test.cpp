// Lines keep their text and their ends through a change of width, through a replay into a
// fresh terminal (an attach, a hand-off), and through a replay that a resize cuts in two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::all_lines;
using testing::make_terminal;
using testing::replay_of;
using testing::screen_text;

// The lines with the blanks they start with taken off.
std::vector<std::string> texts(const std::string& lines) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

const std::vector<std::string>& outputs() {
    static const std::vector<std::string> cases = {
        "one\r\ntwo\r\nthree\r\n$ echo https://example.org/docs/and/then/some/more/stuff/here\r\n"
        "https://example.org/docs\r\n$ cd",
        "user@host:~/tmp$ cd ~/code/notes && ls -la and more words here\r\nhttps://example.org/docs\r\n$ ",
        "short\r\n" + std::string(80, 'x') + "\r\n" + std::string(79, 'y') + "\r\nend\r\n$ cd",
        std::string(40, 'a') + "\r\n" + std::string(39, 'b') + "\xe4\xb8\xad" + "c\r\n$ ",
        [] {
            std::string out;
            for (int i = 0; i < 12; ++i) out += "line " + std::to_string(i) + " " + std::string(i * 7, 'q') + "\r\n";
            return out + "$ cd";
        }(),
    };
    return cases;
}

// A split narrows the pane: while blank rows remain below the cursor, the lines that grew
// take their room and the first line stays on the screen whole.
TEST(Reflow, NarrowingKeepsTheTopOfTheScreenWhileBlankRowsRemainBelow) {
    auto terminal = make_terminal(40, 10);
    terminal->write("$ cd ~/code/notes/with/a/long/path/name\r\nhttps://example.org/docs\r\n$ ");
    ASSERT_EQ(terminal->resize(20, 10, 0, 0), Result::SUCCESS);
    EXPECT_EQ(terminal->scrollback_rows(), 0u);
    EXPECT_EQ(screen_text(*terminal), "$ cd ~/code/notes/wi\nth/a/long/path/name\nhttps://example.org/\ndocs\n$");
    EXPECT_EQ(terminal->cursor().y, 4);

    // With no room left, the oldest rows go into the history, the cursor's row stays shown.
    auto full = make_terminal(40, 3);
    full->write("first line that is long enough to wrap at twenty\r\nsecond\r\n$ ");
    ASSERT_EQ(full->resize(20, 3, 0, 0), Result::SUCCESS);
    EXPECT_EQ(full->scrollback_rows(), 2u);
    EXPECT_EQ(screen_text(*full), "t twenty\nsecond\n$");
    EXPECT_EQ(all_lines(*full), "first line that is long enough to wrap at twenty\nsecond\n$");
}

// Narrower, wider, and replayed into a fresh terminal at any step on the way: the same lines.
TEST(Reflow, LinesStayWholeThroughWidthsAndReplays) {
    std::vector<std::vector<std::uint16_t>> widths = {{20, 40}, {13, 29, 40}, {7, 40}, {20, 20}};
    for (std::uint16_t width = 3; width < 40; width += 4) widths.push_back({width});
    for (std::size_t output = 0; output < outputs().size(); ++output) {
        for (const auto& steps : widths) {
            for (int replay_at = -1; replay_at < static_cast<int>(steps.size()); ++replay_at) {
                SCOPED_TRACE("output " + std::to_string(output) + ", " + std::to_string(steps.size()) +
                             " widths from " + std::to_string(steps.front()) + ", replay " + std::to_string(replay_at));
                auto terminal = make_terminal(40, 10);
                terminal->write(outputs()[output]);
                const std::string before = all_lines(*terminal);
                for (std::size_t step = 0; step < steps.size(); ++step) {
                    ASSERT_EQ(terminal->resize(steps[step], 10, 0, 0), Result::SUCCESS);
                    if (static_cast<int>(step) != replay_at) continue;
                    auto restored = make_terminal(steps[step], 10);
                    restored->write(replay_of(*terminal).value());
                    terminal = std::move(restored);
                }
                terminal->write("\r\nnext output\r\n$ ");
                EXPECT_EQ(all_lines(*terminal), before + "\nnext output\n$");
            }
        }
    }
}

// A restored terminal narrows while the screen's replay is still arriving, at any byte of it
// (a carriage return parsed before the resize, its line feed after; a row just filled). No
// line loses text or runs into the next; the line that follows may start further right.
TEST(Reflow, AReplayCutByANarrowingKeepsEveryLineWhole) {
    for (std::size_t output = 0; output < outputs().size(); ++output) {
        for (const std::uint16_t narrow : {7, 13, 20, 33}) {
            auto original = make_terminal(40, 6);
            original->write(outputs()[output]);
            const std::vector<std::string> lines = texts(all_lines(*original));
            const std::string replay = replay_of(*original).value();
            for (std::size_t cut = 0; cut <= replay.size(); ++cut) {
                auto restored = make_terminal(40, 6);
                restored->write(replay.substr(0, cut));
                ASSERT_EQ(restored->resize(narrow, 6, 0, 0), Result::SUCCESS);
                restored->write(replay.substr(cut));
                ASSERT_EQ(texts(all_lines(*restored)), lines)
                    << "output " << output << ", narrowed to " << narrow << " after byte " << cut;
            }
        }
    }
}

}  // namespace
}  // namespace vt
