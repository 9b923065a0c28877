/*
 * Checks that the damage a terminal reports is enough to bring an older copy of its screen up to
 * date, and that it marks no more than it must. The main test takes a copy, clears the damage,
 * writes a case's bytes, patches the copy with what damage() says and compares it with a fresh
 * read of every row. The other tests pin exact damage values for small writes and the cell layout
 * that read_row() gives for a history row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::make_terminal;

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and so do not compile in a
// function that returns one.
std::vector<DrawnRow> screen_rows(const Terminal& terminal) {
    std::vector<DrawnRow> rows(terminal.rows());
    for (std::uint32_t y = 0; y < terminal.rows(); ++y)
        EXPECT_EQ(terminal.read_row({PointTag::ACTIVE, 0, y}, rows[y]), Result::SUCCESS);
    return rows;
}

// What a drawing does with the damage: move what it kept, then read again the rows marked.
std::vector<DrawnRow> apply(const Terminal& terminal, std::vector<DrawnRow> kept, const Damage& damage) {
    // With `all` set the kept rows are worth nothing. A kept copy of another height would not line
    // up with the marks, so it is read anew too.
    if (damage.all || kept.size() != terminal.rows()) return screen_rows(terminal);
    std::vector<DrawnRow> moved(kept.size());
    const int rows = static_cast<int>(kept.size());
    for (int row = 0; row < rows; ++row) {
        // With 12 rows and scrolled 2, row 0 takes kept row 2 and row 9 takes kept row 11; rows 10
        // and 11 find no source and stay empty. They match the screen only if the damage marks
        // them. A negative `scrolled` leaves the gap at the top instead.
        const int from = row + damage.scrolled;
        if (from >= 0 && from < rows) moved[row] = kept[from];
    }
    // Comes after the move, because the marks name rows at their places after it.
    for (std::uint32_t row = 0; row < terminal.rows(); ++row)
        if (damage.rows[row]) {
            EXPECT_EQ(terminal.read_row({PointTag::ACTIVE, 0, row}, moved[row]), Result::SUCCESS);
        }
    return moved;
}

std::string numbered_lines(int count) {
    std::string text;
    // The colour cycles through 30 to 37, so neighbouring rows differ in style as well as text and
    // a row moved to the wrong place shows up.
    for (int i = 0; i < count; ++i) text += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
    return text;
}

// Whatever a program writes, the rows kept from before, changed as the damage says, are the
// rows the terminal now shows.
TEST(Damage, KeptRowsChangedAsTheDamageSaysMatchTheScreen) {
    const std::string filled = numbered_lines(30) + "\x1b[10;5Hmiddle";
    // Some literals are split because a hex escape takes every hex digit after it: "\x1b" followed
    // directly by c would be read as one escape.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text on one row", "\x1b[3;1Hhello"},
        {"a line feed at the bottom", "\x1b[12;1H\r\nnext"},
        {"many line feeds in one write", numbered_lines(5)},
        {"more lines than the screen", numbered_lines(40)},
        {"reverse index at the top", "\x1b[1;1H\x1bM\x1bMtop"},
        {"a scroll region", "\x1b[3;8r\x1b[8;1H\n\nin region\x1b[r"},
        {"scroll up and down", "\x1b[2S\x1b[1T"},
        {"insert and delete lines", "\x1b[4;1H\x1b[2L\x1b[9;1H\x1b[1M"},
        {"insert and delete characters", "\x1b[5;3H\x1b[4@\x1b[6;2H\x1b[3P"},
        {"erase in display and line", "\x1b[7;4H\x1b[K\x1b[2;1H\x1b[1J"},
        {"clear the screen", "\x1b[2J"},
        {"wide characters over narrow ones", "\x1b[6;1H\xe4\xb8\xad\xe6\x96\x87\x1b[6;2Hx"},
        {"combining marks", "\x1b[11;1He\xcc\x81"
                            "a\xcc\x88"},
        {"colours and styles", "\x1b[8;1H\x1b[1;4;41;38;5;200mstyled\x1b[0m"},
        {"the alternate screen and back", "\x1b[?1049hother\x1b[?1049l"},
        {"a palette change", "\x1b]4;1;rgb:12/34/56\x07"},
        {"a full reset", "\x1b"
                         "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(40, 12);
        terminal->write(filled);
        std::vector<DrawnRow> kept = screen_rows(*terminal);
        // Nothing may be written between the copy and this call, or that change would be missing
        // from both the copy and the damage.
        terminal->clear_damage();
        terminal->write(c.bytes);
        EXPECT_EQ(apply(*terminal, kept, terminal->damage()), screen_rows(*terminal));
    }
}

TEST(Damage, NamesOnlyTheRowsWrittenAndScrollsAsOneMove) {
    auto terminal = make_terminal(20, 6);
    terminal->write(numbered_lines(10));
    terminal->clear_damage();
    Damage damage = terminal->damage();
    EXPECT_FALSE(damage.all);
    EXPECT_EQ(damage.scrolled, 0);
    EXPECT_EQ(damage.rows, std::vector<bool>(6, false));

    terminal->write("\x1b[2;1Hab");
    damage = terminal->damage();
    EXPECT_EQ(damage.rows, (std::vector<bool>{false, true, false, false, false, false}));
    terminal->clear_damage();

    // Two lines scroll in at the bottom: one move, and the rows the new lines took.
    terminal->write("\x1b[6;1H\r\none\r\ntwo");
    // "one" was written on row 5 and carried to row 4 by the second line feed, so its mark has to
    // move with it.
    damage = terminal->damage();
    EXPECT_FALSE(damage.all);
    EXPECT_EQ(damage.scrolled, 2);
    EXPECT_EQ(damage.rows, (std::vector<bool>{false, false, false, false, true, true}));
    terminal->clear_damage();

    terminal->write("\x1b[8;1H");  // the cursor alone changes nothing drawn
    EXPECT_EQ(terminal->damage().rows, std::vector<bool>(6, false));
    terminal->write("\x1b[?1049h");
    EXPECT_TRUE(terminal->damage().all);
}

TEST(Damage, ReadRowCopiesHistoryRowsAndRefusesRowsOutside) {
    auto terminal = make_terminal(10, 3);
    terminal->write("\x1b[31ma\xe4\xb8\xad"
                    "e\xcc\x81\r\n2\r\n3\r\n4");
    // Four lines on three rows push exactly one into the history, so history row 1 is refused, as
    // is active row 3. The row kept is a in column 0, a wide character over columns 1 and 2, and e
    // with one combining mark in column 3.
    DrawnRow row;
    ASSERT_EQ(terminal->read_row({PointTag::HISTORY, 0, 0}, row), Result::SUCCESS);
    ASSERT_EQ(row.cells.size(), 10u);
    EXPECT_EQ(row.cells[0].ch, U'a');
    EXPECT_EQ(row.cells[0].style.fg.kind, Color::Kind::PALETTE);
    EXPECT_EQ(row.cells[1].width, 2);
    EXPECT_EQ(row.cells[2].width, 0);
    EXPECT_EQ(row.cells[3].ch, U'e');
    EXPECT_EQ(row.cells[3].marks, 1);
    EXPECT_EQ(row.marks, U"\u0301");
    EXPECT_EQ(row.cells[4].ch, 0u);
    EXPECT_EQ(terminal->read_row({PointTag::HISTORY, 0, 1}, row), Result::INVALID_VALUE);
    EXPECT_EQ(terminal->read_row({PointTag::ACTIVE, 0, 3}, row), Result::INVALID_VALUE);
}

}  // namespace
}  // namespace vt
