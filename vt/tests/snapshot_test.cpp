/*
 * Checks that a terminal can be turned into bytes which, written to a fresh terminal of the same
 * size, rebuild its state. The usual path is to write output to one terminal, take replay_of it,
 * write that to a second and compare the two with expect_same_terminal. Since no getter used there
 * shows tab stops, charsets or the saved cursor, the table of round trips also writes more output
 * to both and compares again. Other tests look at the bytes themselves, at a capture written out
 * in pieces while its terminal changes, and at a very long snapshot.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vt/snapshot.h"
#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::make_terminal;
using testing::replay_of;
using testing::screen_text;

// Both terminals must have at least this many rows in the area, and b must be as wide as a,
// because the references are dereferenced unchecked. A failed ASSERT leaves only this function, so
// the caller goes on with its other comparisons.
void expect_same_rows(const Terminal& a, const Terminal& b, PointTag tag, std::size_t rows) {
    for (std::uint32_t y = 0; y < rows; ++y) {
        // Two rows can show the same cells and still differ here: one ended by auto-wrap joins the
        // next row when the width changes, one ended by a line break does not.
        ASSERT_EQ(a.wrapped(*a.grid_ref({tag, 0, y})), b.wrapped(*b.grid_ref({tag, 0, y})))
            << (tag == PointTag::ACTIVE ? "screen" : "history") << " row " << y;
        for (std::uint16_t x = 0; x < a.cols(); ++x) {
            auto left = a.cell(*a.grid_ref({tag, x, y}));
            auto right = b.cell(*b.grid_ref({tag, x, y}));
            ASSERT_EQ(*left, *right) << (tag == PointTag::ACTIVE ? "screen" : "history") << " cell " << x << "," << y;
        }
    }
}

void expect_same_terminal(const Terminal& a, const Terminal& b) {
    // Compared first, since the walk over the history would otherwise ask b for rows it may not
    // have.
    ASSERT_EQ(a.scrollback_rows(), b.scrollback_rows());
    expect_same_rows(a, b, PointTag::HISTORY, a.scrollback_rows());
    expect_same_rows(a, b, PointTag::ACTIVE, a.rows());
    EXPECT_EQ(a.cursor().x, b.cursor().x);
    EXPECT_EQ(a.cursor().y, b.cursor().y);
    EXPECT_EQ(a.cursor().visible, b.cursor().visible);
    EXPECT_EQ(a.cursor().shape, b.cursor().shape);
    EXPECT_EQ(a.cursor().blink, b.cursor().blink);
    EXPECT_EQ(a.alternate_screen(), b.alternate_screen());
    // The flag is part of a mode's name: 4 and 20 are ANSI modes here, the others DEC private
    // ones.
    for (auto [number, ansi] : std::vector<std::pair<std::uint16_t, bool>>{{1, false},
                                                                           {5, false},
                                                                           {6, false},
                                                                           {7, false},
                                                                           {25, false},
                                                                           {66, false},
                                                                           {1000, false},
                                                                           {1002, false},
                                                                           {1004, false},
                                                                           {1006, false},
                                                                           {2004, false},
                                                                           {4, true},
                                                                           {20, true}})
        EXPECT_EQ(a.mode(number, ansi), b.mode(number, ansi)) << "mode " << number;
    // The counter is wider than the palette index, as an 8-bit one would go from 255 back to 0 and
    // the loop would not end.
    for (unsigned index = 0; index < 256; ++index)
        EXPECT_EQ(a.palette_color(static_cast<std::uint8_t>(index)), b.palette_color(static_cast<std::uint8_t>(index)))
            << "colour " << index;
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.pwd(), b.pwd());
    EXPECT_EQ(a.hyperlink(), b.hyperlink());
    EXPECT_EQ(a.kitty_keyboard_flags(), b.kitty_keyboard_flags());
    // The bytes of a sequence still waiting for its end. If they differed, the next write would
    // mean something else to each terminal.
    EXPECT_EQ(a.continuation(), b.continuation());
}

// One case of the table. The output brings the terminal into a state, and the text written
// afterwards brings out what the getters do not show.
struct RoundTrip {
    const char* name;
    std::string output;     // what the program wrote
    std::string afterward;  // written to both afterwards: the restored state must act the same
};

TEST(Snapshot, ReplayInAFreshTerminalReproducesIt) {
    const std::vector<RoundTrip> cases = {
        {"pens and characters",
         "\x1b[1;31mred\x1b[0m \x1b[3;4:3;38;2;10;20;30;48;5;200mfancy\x1b[0m \x1b[7;9;21;5;11mmore\x1b[0m\r\n"
         "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \x1b[44m\x1b[3X\x1b[0m\x1b[3Cend\r\n"
         "\x1b[42m\x1b[K\x1b[0mfull-width-row-xyz-0123456789",
         "\r\nnext"},
        {"history",
         [] {
             // Thirty lines and the tail take 31 rows, so 26 of them lie in the history of a
             // five-row screen.
             std::string out;
             for (int i = 0; i < 30; ++i)
                 out += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\x1b[0m\r\n";
             return out + "\xe4\xb8\xad tail";
         }(),
         "\r\nmore\r\nand more"},
        {"alternate screen",
         "primary\r\n\x1b]2;vim \x1b[1mfile\x1b[0m\x07\x1b[?1049h\x1b[?25l\x1b[2;3Hfull \x1b[7mscreen", "\x1b[5;1Hx"},
        {"scroll region and origin", "1\r\n2\r\n3\r\n4\r\n5\r\n6\x1b[2;4r\x1b[?6h\x1b[2;2Hin", "\r\na\r\nb\r\nc\r\nd"},
        {"modes", "\x1b[?1h\x1b[?2004h\x1b[?1000;1006h\x1b[?1004h\x1b[4h\x1b[20h\x1b=\x1b[>5u\x1b[5 qab\x1b[?7l",
         "\x1b[1;1Hzz\x1b[1;18Hwxyz"},
        {"charsets and pen", "\x1b(0lqk\x1b(B \x1b)0\x0eqq\x1b[1;35m", "x\x0fx"},
        {"tabs", "\x1b[3g\x1b[5G\x1bH\x1b[13G\x1bH\r", "\ta\tb\tc"},
        {"link and directory", "\x1b]7;file://h/srv\x07\x1b]8;id=1;http://x.test/\x1b\\link", "d"},
        {"wrapped history",
         [] {
             std::string out;
             // At 20 columns each run of 45 letters takes rows of 20, 20 and 5, so the first two
             // carry a wrap mark.
             for (int i = 0; i < 6; ++i)
                 out += "\x1b[3" + std::to_string(i % 8) + "m" + std::string(45, char('a' + i)) + "\x1b[0m\r\n";
             // a wide character that does not fit wraps early; a full row wraps on the next glyph
             return out + std::string(19, 'w') + "\xe4\xb8\xad" + std::string(20, 'x') + "y";
         }(),
         "\r\n" + std::string(25, 'z')},
        {"links",
         [] {
             std::string out;
             // Each row has one link of its own and one that all rows share by id and URI; the
             // replay has to keep both kinds apart.
             for (int i = 0; i < 8; ++i)
                 out += "\x1b]8;;http://h.test/" + std::to_string(i) + "\x1b\\file" + std::to_string(i) +
                        "\x1b]8;;\x1b\\ \x1b]8;id=x;http://same.test/\x1b\\same\x1b]8;;\x1b\\\r\n";
             return out + "\x1b]8;id=open;http://open.test/\x1b\\\x1b[1mstill \xe4\xb8\xad";
         }(),
         "open\x1b]8;;\x1b\\ closed"},
        {"protection",
         [] {
             std::string out;
             // Only "keep" and the wide character are written as protected. The selective erases
             // sent afterwards must take "lose" and leave those two, which works in the restored
             // terminal only if the protection was replayed.
             for (int i = 0; i < 7; ++i) out += "\x1b[1\"qkeep\x1b[0\"q lose \x1b[1\"q\xe4\xb8\xad\x1b[0\"q\r\n";
             return out + "\x1b[1\"qon";
         }(),
         "\x1b[?2J\x1b[1;1H\x1b[?2Kmore"},
        {"palette", "\x1b]4;1;#102030;200;rgb:a/b/c\x07\x1b[31mred", "\x1b]104;1\x07\x1b]4;2;#ffffff\x07"},
        {"primary screen behind the alternate one (1049)",
         "\x1b[32mprimary\x1b[0m\r\n" + std::string(25, 'p') +
             "\x1b[2;3H\x1b[1;4m\x1b(0\x1b[?1049h\x1b[0m\x1b(Balt\x1b[?25l",
         "\x1b[?1049lq after"},
        {"primary screen behind the alternate one (1047)", "primary\r\ntwo\x1b[?1047h\x1b[3;1Halt", "\x1b[?1047lback"},
        {"primary screen behind the alternate one (47)",
         "primary\x1b"
         "7\x1b[?47h\x1b[2;2Halt",
         "\x1b[?47l\x1b"
         "8back"},
        {"saved cursor",
         "\x1b[3;4H\x1b[1;32m\x1b[?25l\x1b[4 q\x1b(0\x1b[1\"q\x1b"
         "7\x1b[0m\x1b(B\x1b[0\"q\x1b[?25h\x1b[0 q\x1b[Hmoved",
         "\x1b"
         "8qq\x1b[2;1H\x1b[?2J"},
        {"unfinished sequence", "text\x1b[3", "1mred"},
        {"empty", "", "x"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = make_terminal(20, 5);
        original->write(c.output);
        auto snapshot = replay_of(*original);
        ASSERT_TRUE(snapshot);
        auto restored = make_terminal(20, 5);
        restored->write(*snapshot);
        expect_same_terminal(*original, *restored);
        // Hidden state shows itself now. In the tab case "a" lands in column 5 and "b" in column
        // 13 only if the stops came across, and in the charset case "x" is drawn as a line piece
        // only if the shift did.
        original->write(c.afterward);
        restored->write(c.afterward);
        expect_same_terminal(*original, *restored);
    }
}

// An unfinished string, of no use without its beginning, is replayed as its introducer alone:
// the fresh terminal swallows the rest of it as the first one does, and nothing of it is kept.
TEST(Snapshot, AnUnfinishedStringIsReplayedAsItsIntroducer) {
    struct Case {
        const char* name;
        // The introducer is all that the snapshot may carry of the string; the rest is what ends
        // the string later.
        std::string output, introducer, rest;
    };
    // 614,400 bytes. The last case sends it twice, 1,228,800 bytes, to go past what the terminal
    // keeps.
    const std::string long_body(600u << 10, 'A');
    // In the case of the begun terminator the introducer has a second ESC, because the backslash
    // that follows ends the string only if that ESC came before it.
    const std::vector<Case> cases = {
        {"osc", "\x1b]52;c;" + long_body, "\x1b]", "AAAA\x07"},
        {"dcs", "\x1bPz" + long_body, "\x1bP", "AA\x1b\\"},
        {"apc", "\x1b_G" + long_body, "\x1b_", "AA\x1b\\"},
        {"a terminator begun", "\x1b]2;title\x1b", "\x1b]\x1b", "\\"},
        {"past the limit", "\x1b]52;c;" + long_body + long_body, "\x1b]", "AAAA\x07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = make_terminal(20, 5);
        original->write("text" + c.output);
        auto snapshot = replay_of(*original);
        ASSERT_TRUE(snapshot);
        EXPECT_TRUE(snapshot->ends_with(c.introducer))
            << snapshot->substr(snapshot->size() - std::min<std::size_t>(snapshot->size(), 16));
        // Far below the length of the body, so a replay that carried the body along would fail
        // here.
        EXPECT_LT(snapshot->size(), 4096u);
        auto restored = make_terminal(20, 5);
        restored->write(*snapshot);
        EXPECT_EQ(restored->continuation(), c.introducer);
        // The same end goes to both. "more" right after "text" shows that the string was swallowed
        // up to its terminator and that drawing went on from there.
        for (Terminal* terminal : {original.get(), restored.get()}) {
            terminal->write(c.rest + "more");
            EXPECT_EQ(screen_text(*terminal), "textmore");
            EXPECT_EQ(terminal->continuation(), "");
        }
    }
}

TEST(Snapshot, ReplayAfterARewrapReproducesIt) {
    auto original = make_terminal(20, 5);
    // Each line is 33 letters and a wide character, 35 columns in all: two rows at width 20 and
    // three at width 13. Links, pens and wrap marks thus all move to other rows before the replay
    // is taken.
    for (int i = 0; i < 6; ++i)
        original->write("\x1b]8;;http://h.test/" + std::to_string(i) + "\x1b\\\x1b[3" + std::to_string(i) + "m" +
                        std::string(33, char('a' + i)) + "\xe4\xb8\xad\x1b[0m\x1b]8;;\x1b\\\r\n");
    original->write("$ tail");
    ASSERT_EQ(original->resize(13, 4, 0, 0), Result::SUCCESS);
    auto snapshot = replay_of(*original);
    ASSERT_TRUE(snapshot);
    // Made at the size the first terminal has after its resize, since the comparison expects equal
    // sizes.
    auto restored = make_terminal(13, 4);
    restored->write(*snapshot);
    expect_same_terminal(*original, *restored);
}

// Pins down the order of the parts in the bytes, which the round trips would not notice.
TEST(Snapshot, Layout) {
    auto terminal = make_terminal(10, 3);
    auto empty = replay_of(*terminal);
    EXPECT_TRUE(empty.value().starts_with("\x1b[H\x1b[2J"));  // no history part
    // A title that was never set is left out altogether.
    EXPECT_EQ(empty->find("\x1b]2;"), std::string::npos);

    terminal->write("a\r\nb\r\nc\r\nd\x1b]2;bad\x1b\\");
    // The bytes C2 9B and 7F are control characters within the title. They must not come back in
    // the replay, which has just "title"; the earlier title "bad" is gone as well.
    terminal->write("\x1b]2;t\xc2\x9bi\x7ftle\x07");
    auto snapshot = replay_of(*terminal);
    ASSERT_TRUE(snapshot);
    // On three rows the first two line breaks move the cursor down to the bottom row and the third
    // pushes "a" into the history. The screen is then drawn from the top left corner.
    EXPECT_TRUE(snapshot->starts_with("a\x1b[0m\r\n\r\n\r\n\x1b[H")) << ::testing::PrintToString(*snapshot);
    EXPECT_TRUE(snapshot->ends_with("\x1b]2;title\x07")) << ::testing::PrintToString(*snapshot);

    // An unfinished sequence has to come last, even after the title, or the bytes behind it would
    // be read as part of it.
    terminal->write("\x1b[");
    EXPECT_TRUE(replay_of(*terminal)->ends_with("\x07\x1b["));
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A capture is the snapshot of the moment it was taken, whatever the terminal does while it
// is written out piece by piece.
TEST(Snapshot, ACaptureWrittenInPiecesIsTheSnapshotOfItsMoment) {
    std::string links;
    for (int i = 0; i < 1500; ++i) links += "\x1b]8;;http://h.test/" + std::to_string(i) + "\x1b\\l\x1b]8;;\x1b\\";
    // Something done to the terminal after the capture was taken and partly written.
    struct Change {
        const char* name;
        std::function<void(Terminal&)> apply;
    };
    const std::vector<Change> changes = {
        {"more output than the history holds",
         [](Terminal& t) {
             for (int i = 0; i < 400; ++i) t.write("\x1b[35moverflow " + std::to_string(i) + "\r\n");
         }},
        {"history cleared", [](Terminal& t) { t.write("\x1b[3J\x1b[2Jgone"); }},
        {"narrower, the history rewrapped", [](Terminal& t) { t.resize(11, 5, 0, 0); }},
        {"taller, rows taken back from the history", [](Terminal& t) { t.resize(23, 12, 0, 0); }},
        {"links swept and renumbered", [&](Terminal& t) { t.write(links + "\r\n\x1b[3J"); }},
        {"alternate screen", [](Terminal& t) { t.write("\x1b[?1049h\x1b[2;2Hfull\x1b[?1049l\x1b[?1049hagain"); }},
        {"a wrap marked on the newest history row", [](Terminal& t) { t.write(std::string(23 * 5, 'w')); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto terminal = make_terminal(23, 5);
        // Small enough that the changes can push out rows which the writer has not reached yet.
        terminal->set_scrollback_max_bytes(12'000);
        for (int i = 0; i < 60; ++i)
            terminal->write("\x1b]8;;http://row.test/" + std::to_string(i % 7) + "\x1b\\\x1b[3" +
                            std::to_string(i % 8) + "mrow " + std::to_string(i) + " " +
                            std::string(static_cast<std::size_t>(i % 30), 'x') + "\x1b]8;;\x1b\\\x1b[0m\r\n");
        terminal->write("\x1b[1;44mscreen\x1b]2;title\x07\x1b[");
        // Taken with no write between it and the capture, so both describe the same moment, down
        // to the unfinished sequence at the end.
        const std::string whole = replay_of(*terminal).value();
        auto capture = capture_replay(*terminal);
        ASSERT_TRUE(capture);
        ReplayWriter writer(*capture);
        // The first piece is taken before the change, so that the change finds the writer part of
        // the way through.
        std::string pieces = writer.next(100);
        change.apply(*terminal);
        std::size_t count = 1;
        while (!writer.done()) {
            pieces += writer.next(100);
            ++count;
        }
        EXPECT_EQ(pieces, whole);
        // One piece came before the change, so at least ten came after it.
        EXPECT_GT(count, 10u);
    }
}

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// A restored session's snapshot comes in one write, however long.
TEST(Snapshot, ALongSnapshotWrittenInOneGoReproducesIt) {
    auto original = make_terminal(200, 50);
    for (int line = 0; line < 6000; ++line) {
        std::string row;
        // Neighbouring cells differ in colour, so the replay cannot cover a run of them with one
        // pen.
        for (int col = 0; col < 200; ++col)
            row += "\x1b[38;5;" + std::to_string((line + col) % 256) + "m" + char('a' + col % 26);
        original->write(row + "\r\n");
    }
    const std::string snapshot = replay_of(*original).value();
    // Stops the test if the snapshot is not over 3,145,728 bytes, as a shorter one would not try
    // what is meant here.
    ASSERT_GT(snapshot.size(), 3u << 20);
    auto restored = make_terminal(200, 50);
    restored->write(snapshot);
    EXPECT_EQ(restored->scrollback_rows(), original->scrollback_rows());
    // Equal replays stand in for a walk over each cell of both terminals.
    EXPECT_EQ(replay_of(*restored).value(), snapshot);
}

}  // namespace
}  // namespace vt
