/*
 * Sends a terminal the bytes a program might write and checks what it then shows, reports and
 * answers. Text is compared through screen_text, which gives the rows without their trailing
 * blanks; cells, wrap marks, modes and colours are read where the text would not show the effect.
 * Seen records what comes through the callbacks and has to be attached before the write it should
 * observe. Tables of cases run each entry on a terminal of its own, so that no state passes from
 * one to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/tests/helpers.h"

namespace vt {
namespace {

using testing::make_terminal;
using testing::screen_text;

// Everything the terminal reports through its callbacks, in order.
struct Seen {
    // One string per event: a word for its kind, then its fields, with "-" for an optional number
    // that is absent.
    std::vector<std::string> events;
    // All bytes sent back to the program, run together; a test that asks in several steps clears
    // them in between.
    std::string answers;

    // The callbacks capture nothing and find this object through the userdata pointer. It must
    // therefore stay where it is for as long as the terminal is written to.
    void attach(Terminal& terminal) {
        terminal.set_userdata(this);
        terminal.set_progress_report([](Terminal&, void* user, const ProgressReport& report) {
            static_cast<Seen*>(user)->events.push_back("progress " + std::to_string(static_cast<int>(report.state)) +
                                                       " " +
                                                       (report.progress ? std::to_string(*report.progress) : "-"));
        });
        terminal.set_semantic_prompt([](Terminal&, void* user, const SemanticPrompt& mark) {
            static_cast<Seen*>(user)->events.push_back("mark " + std::to_string(static_cast<int>(mark.kind)) + " " +
                                                       (mark.exit_code ? std::to_string(*mark.exit_code) : "-") + " " +
                                                       std::string(mark.options));
        });
        terminal.set_clipboard_write([](Terminal&, void* user, const ClipboardWrite& write) {
            static_cast<Seen*>(user)->events.push_back("clipboard " + std::string(write.selection) + " " +
                                                       std::string(write.data));
        });
        terminal.set_write_pty(
            [](Terminal&, void* user, std::string_view bytes) { static_cast<Seen*>(user)->answers.append(bytes); });
    }
};

TEST(Terminal, RefusesAnEmptySize) {
    EXPECT_EQ(Terminal::create(0, 5).error(), Result::INVALID_VALUE);
    EXPECT_EQ(Terminal::create(5, 0).error(), Result::INVALID_VALUE);
    auto terminal = make_terminal(1, 1);
    EXPECT_EQ(terminal->resize(0, 3, 0, 0), Result::INVALID_VALUE);
    // The refused resize has left the old size in place.
    EXPECT_EQ(terminal->cols(), 1);
}

TEST(Terminal, OneColumnShowsWideCharactersAsReplacement) {
    auto terminal = make_terminal(1, 3);
    // A wide character needs two columns, so at width 1 the replacement character U+FFFD is drawn
    // for it. A letter with a combining mark takes one column and stays as it is.
    terminal->write("\xe4\xb8\xad\r\ne\xcc\x81");
    EXPECT_EQ(testing::screen_text(*terminal), "\xef\xbf\xbd\ne\xcc\x81");
    // More width does not bring the lost character back, as the cell holds the replacement; one
    // written from now on fits.
    ASSERT_EQ(terminal->resize(4, 3, 0, 0), Result::SUCCESS);
    terminal->write("\x1b[3;1H\xe4\xb8\xad");
    EXPECT_EQ(testing::screen_text(*terminal), "\xef\xbf\xbd\ne\xcc\x81\n\xe4\xb8\xad");
}

struct SplitCase {
    const char* name;
    std::string sequence;
    std::string pwd;    // expected working directory afterwards
    std::string event;  // expected single callback event, or empty
};

TEST(Terminal, SequenceSplitAtEveryByteIsSeenOnceAndWhole) {
    const std::vector<SplitCase> cases = {
        {"osc 7 bel", "\x1b]7;file://host/tmp/dir\x07", "file://host/tmp/dir", ""},
        {"osc 7 st", "\x1b]7;file://host/home/\xe4\xb8\xad\x1b\\", "file://host/home/\xe4\xb8\xad", ""},
        {"osc 9;4 set", "\x1b]9;4;1;42\x07", "", "progress 1 42"},
        {"osc 9;4 remove", "\x1b]9;4;0\x1b\\", "", "progress 0 -"},
        {"osc 133 prompt", "\x1b]133;A;aid=7\x1b\\", "", "mark 0 - aid=7"},
        {"osc 133 finished", "\x1b]133;D;2\x07", "", "mark 3 2 "},
        {"osc 52", "\x1b]52;c;aGVsbG8=\x07", "", "clipboard c aGVsbG8="},
    };
    for (const SplitCase& c : cases) {
        // The "ab" in front and the text behind let the cut fall outside the sequence too, and
        // also between the three bytes of the wide character.
        const std::string stream = "ab" + c.sequence +
                                   "\xe4\xb8\xad"
                                   "cd";
        // Runs up to and including the full length, so that the first and the last round have one
        // empty write.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            auto terminal = make_terminal(20, 3);
            Seen seen;
            seen.attach(*terminal);
            terminal->write(stream.substr(0, cut));
            // True only when the cut lies inside the sequence, which starts after the two bytes of
            // "ab". A cut at 5 leaves its first three bytes waiting.
            if (cut > 2 && cut < 2 + c.sequence.size()) {
                EXPECT_EQ(terminal->continuation(), c.sequence.substr(0, cut - 2));
            }
            terminal->write(stream.substr(cut));
            EXPECT_EQ(terminal->continuation(), "");
            EXPECT_EQ(terminal->pwd(), c.pwd);
            // Compares the whole list, so an event reported twice or in parts fails as well as one
            // that is missing.
            EXPECT_EQ(seen.events, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event});
            EXPECT_EQ(screen_text(*terminal), "ab\xe4\xb8\xad"
                                              "cd");
        }
    }
}

TEST(Terminal, UnfinishedSequencePastTheLimitIsDropped) {
    auto terminal = make_terminal(20, 3);
    // The first write leaves 10 bytes of the sequence waiting, which fits; the 8 bytes of the
    // second would make it 18.
    terminal->set_continuation_max_bytes(16);
    terminal->write("x\x1b]7;/a/b/c");
    EXPECT_EQ(terminal->continuation(), "\x1b]7;/a/b/c");
    terminal->write("/d/e/f/g");  // 18 bytes kept would pass the limit
    EXPECT_EQ(terminal->continuation(), "");
    terminal->write("/h\x07y");  // the rest of the dropped sequence is swallowed
    EXPECT_EQ(terminal->pwd(), "");
    EXPECT_EQ(screen_text(*terminal), "xy");
    // Dropping one sequence must not spoil the next.
    terminal->write("\x1b]7;/ok\x07");
    EXPECT_EQ(terminal->pwd(), "/ok");
}

TEST(Terminal, StringEndedByAnotherEscapeStillCounts) {
    auto terminal = make_terminal(20, 3);
    // The ESC may be the first half of the string's terminator or the start of something new, and
    // that is open until the next byte. The "[" shows that a CSI sequence begins: the title ends
    // there, and the sequence must still set bold.
    terminal->write("\x1b]2;first\x1b");
    terminal->write("[1mB");
    EXPECT_EQ(terminal->title(), "first");
    auto cell = terminal->cell(*terminal->grid_ref({PointTag::ACTIVE, 0, 0}));
    EXPECT_TRUE(cell->style.bold);
    EXPECT_EQ(cell->text, U"B");
}

TEST(Terminal, SgrWithManyParametersIsApplied) {
    auto terminal = make_terminal(20, 3);
    // The italic and the two colours stand at the end of a long list, so they would be lost if the
    // parameters were cut off after the first dozen.
    terminal->write(
        "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;3;38;5;200;48;2;1;2;3mX\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1HY");
    auto cell = terminal->cell(*terminal->grid_ref({PointTag::ACTIVE, 0, 0}));
    EXPECT_TRUE(cell->style.bold);
    EXPECT_TRUE(cell->style.italic);
    EXPECT_EQ(cell->style.fg, (Color{Color::Kind::PALETTE, 200}));
    EXPECT_EQ(cell->style.bg, (Color{Color::Kind::RGB, 0, 1, 2, 3}));
    EXPECT_EQ(screen_text(*terminal), "XY");  // the overlong cursor move was dropped
    // Here ESC - takes the "[" as its last byte, so what follows is plain text and not a long pen
    // change. After "XY" there is room for 18 of its characters on the 20-column row.
    terminal->write("\x1b-[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mZ");
    EXPECT_EQ(screen_text(*terminal), "XY1;1;1;1;1;1;1;1;1;\n1;1;1;1;1;1;1;1mZ");
}

TEST(Terminal, C1ControlsAreDroppedHoweverTheyAreCut) {
    // U+0080 and U+009B must vanish, while U+00A0, the first code after the C1 range, stays. Both
    // kinds start with the byte C2, so the terminal cannot decide before it has seen the second
    // byte.
    const std::string stream = "\x1b[4ha\xc2\x80x\xc2\x9b\xc2\xa0y\xc2";
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto terminal = make_terminal(20, 3);
        terminal->write(stream.substr(0, cut));
        terminal->write(stream.substr(cut));
        // Completes the C2 at the end of the stream to U+00B0, a printable character that must not
        // be lost with the controls.
        terminal->write("\xb0");
        EXPECT_EQ(screen_text(*terminal), "ax\xc2\xa0y\xc2\xb0");
    }
}

TEST(Terminal, RepeatsTheLastCharacter) {
    auto terminal = make_terminal(6, 3);
    // The first repeat has no character before it and does nothing. The tab goes to the last
    // column, so after "x" the two repeats wrap to the next row. A repeated wide character takes
    // two columns again.
    terminal->write("\x1b[5b\tx\x1b[2b\r\n\xe4\xb8\xad\x1b[b");
    EXPECT_EQ(screen_text(*terminal), "     x\nxx\n\xe4\xb8\xad\xe4\xb8\xad");

    // A count far beyond the screen fills it to its end, and at the end writes one glyph.
    auto full = make_terminal(6, 3);
    // From row 2, column 3 there is room for 4 glyphs on that row and 6 on the last. The repeat
    // stops there, so nothing scrolls and the history stays empty.
    full->write("\x1b[2;3He\xcc\x81\x1b[999999999b");
    const std::string e = "e\xcc\x81", row = e + e + e + e + e + e;
    EXPECT_EQ(screen_text(*full), "\n  " + e + e + e + e + "\n" + row);
    EXPECT_EQ(full->scrollback_rows(), 0u);
    // The cursor now waits at the last cell, so one more glyph wraps and scrolls the screen by a
    // row. A count taken at its word would scroll for a very long time.
    full->write("\x1b[999999999b");
    EXPECT_EQ(screen_text(*full), "  " + e + e + e + e + "\n" + row + "\n" + e);
}

TEST(Terminal, TitleAndWorkingDirectory) {
    auto terminal = make_terminal(20, 3);
    EXPECT_EQ(terminal->title(), "");
    terminal->write("\x1b]0;zero\x07");
    EXPECT_EQ(terminal->title(), "zero");
    // OSC 1 names the icon only and leaves the title alone. The directory is kept as it was sent,
    // whatever its scheme.
    terminal->write("\x1b]1;icon only\x07\x1b]7;kitty-shell-cwd://h/x\x07");
    EXPECT_EQ(terminal->title(), "zero");
    EXPECT_EQ(terminal->pwd(), "kitty-shell-cwd://h/x");
    // An empty title is a valid one and replaces the old.
    terminal->write("\x1b]2;\x07");
    EXPECT_EQ(terminal->title(), "");
}

TEST(Terminal, LongTitlesAndDirectoriesAreCutBeforeACharacter) {
    auto terminal = make_terminal(20, 3);
    // Filled with a character of three bytes, so that a cut at a fixed number of bytes can fall
    // inside one.
    std::string chinese;
    while (chinese.size() < 512u << 10) chinese += "\xe5\xad\x97";  // 字
    terminal->write("\x1b]0;" + chinese + "\x07");
    // The cut goes back to the last whole character: a limit of 1024 bytes, for instance, would
    // leave 1023, since 1024 % 3 is 1.
    EXPECT_EQ(terminal->title(), chinese.substr(0, Terminal::MAX_TITLE_BYTES - Terminal::MAX_TITLE_BYTES % 3));
    // One-byte characters can be cut exactly at the limit. The prefix is 9 bytes long, so the last
    // 9 letters fall off.
    terminal->write("\x1b]7;file://h/" + std::string(Terminal::MAX_PWD_BYTES, 'd') + "\x07");
    EXPECT_EQ(terminal->pwd(),
              ("file://h/" + std::string(Terminal::MAX_PWD_BYTES, 'd')).substr(0, Terminal::MAX_PWD_BYTES));
    terminal->write("\x1b]0;short\x07");
    EXPECT_EQ(terminal->title(), "short");
    // One longer than any sequence the terminal keeps is dropped whole.
    terminal->write("\x1b]0;" + chinese + chinese + chinese + "\x07");
    // The title before it stays; a dropped sequence is not cut to fit, as the long ones above
    // were.
    EXPECT_EQ(terminal->title(), "short");
}

TEST(Terminal, OverLargeSizesAreCutToTheLargestScreen) {
    const struct {
        // The expected sizes follow two bounds: 1000 for each side, and 500,000 cells, for which
        // the rows give way. 800 by 800 thus becomes 800 by 625, while 400 by 1000 is within both.
        std::uint16_t cols, rows;
        GridSize bounded;
    } cases[] = {
        {80, 24, {80, 24}},        {1000, 500, {1000, 500}}, {65535, 65535, {1000, 500}}, {65535, 10, {1000, 10}},
        {400, 65535, {400, 1000}}, {800, 800, {800, 625}},   {0, 65535, {0, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bounded_size(c.cols, c.rows), c.bounded) << c.cols << "x" << c.rows;
        // bounded_size accepts a width of zero, but a terminal cannot be made with one.
        if (c.cols == 0) continue;
        auto created = Terminal::create(c.cols, c.rows);
        ASSERT_TRUE(created.has_value());
        EXPECT_EQ(GridSize((*created)->cols(), (*created)->rows()), c.bounded);
        // A resize has to end at the same size as a creation, so both ways are tried.
        auto resized = make_terminal(10, 10);
        ASSERT_EQ(resized->resize(c.cols, c.rows, 0, 0), Result::SUCCESS);
        EXPECT_EQ(GridSize(resized->cols(), resized->rows()), c.bounded);
    }
}

struct ModeCase {
    const char* input;
    std::uint16_t mode;
    // Tells an ANSI mode from a DEC private one with the same number.
    bool ansi;
    bool expected;
};

TEST(Terminal, ModesFollowTheProgram) {
    // The first two entries write nothing and check that auto-wrap and the visible cursor are on
    // from the start. ESC = and ESC > are read back as mode 66.
    const std::vector<ModeCase> cases = {
        {"", 7, false, true},
        {"", 25, false, true},
        {"\x1b[?1h", 1, false, true},
        {"\x1b[?1h\x1b[?1l", 1, false, false},
        {"\x1b[?25l", 25, false, false},
        {"\x1b[?2004h", 2004, false, true},
        {"\x1b[?1000;1006h", 1006, false, true},
        {"\x1b[?1000;1006h", 1000, false, true},
        {"\x1b[?1004h", 1004, false, true},
        {"\x1b[?7l", 7, false, false},
        {"\x1b[?6h", 6, false, true},
        {"\x1b[?47h", 47, false, true},
        {"\x1b[?1047h", 1047, false, true},
        {"\x1b[?1049h", 1049, false, true},
        {"\x1b[4h", 4, true, true},
        {"\x1b[20h", 20, true, true},
        {"\x1b=", 66, false, true},
        {"\x1b=\x1b>", 66, false, false},
        {"\x1b[?1h\x1b[?2004h\x1b[!p", 1, false, false},    // soft reset
        {"\x1b[?1h\x1b[?2004h\x1b[!p", 2004, false, true},  // keeps bracketed paste
        {"\x1b[?2004h\x1b"
         "c",
         2004, false, false},  // hard reset
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)) + " mode " + std::to_string(c.mode));
        auto terminal = make_terminal(10, 3);
        terminal->write(c.input);
        EXPECT_EQ(terminal->mode(c.mode, c.ansi), c.expected);
    }
    auto terminal = make_terminal(10, 3);
    // A mode the terminal does not know gives an error, not false, so that it cannot be mistaken
    // for one that is off.
    EXPECT_EQ(terminal->mode(9999).error(), Result::INVALID_VALUE);
    EXPECT_EQ(terminal->mode(4).error(), Result::INVALID_VALUE);  // DEC 4 is not kept, ANSI 4 is
    terminal->write("\x1b[?1049h");
    EXPECT_TRUE(terminal->alternate_screen());
    terminal->write("\x1b[?25l");
    EXPECT_FALSE(terminal->cursor().visible);
}

TEST(Terminal, KeyboardProtocolFlags) {
    auto terminal = make_terminal(10, 3);
    terminal->write("\x1b[>1u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 1);
    terminal->write("\x1b[>31u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 31);
    // The second number says how the flags are applied. 3 takes the given bits away, so 31 without
    // 8 is 23; 2 adds them, and as 4 is already in 23, nothing changes.
    terminal->write("\x1b[=8;3u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 23);
    terminal->write("\x1b[=4;2u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 23 | 4);
    // Removes the top entry of the stack. The changes since the second push went into that entry,
    // so the 1 pushed first is back.
    terminal->write("\x1b[<u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 1);
    // Asking for more entries than there are empties the stack, which leaves no flags.
    terminal->write("\x1b[<5u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 0);
}

TEST(Terminal, QueriesAreAnsweredOnlyWhereAsked) {
    auto quiet = make_terminal(10, 3);
    quiet->write("\x1b[c\x1b[?u\x1b[6n");  // no callback: nothing to answer to, nothing breaks
    EXPECT_EQ(screen_text(*quiet), "");

    auto terminal = make_terminal(10, 3);
    Seen seen;
    seen.attach(*terminal);
    // Mode 2004 is asked for before and after it is set: the answer says 2 for off and 1 for on.
    // An unknown mode gets 0. The last query returns the size with the rows first, 3 and 10.
    terminal->write("\x1b[c\x1b[?u\x1b[?2004$p\x1b[?2004h\x1b[?2004$p\x1b[4$p\x1b[?9999$p\x1b[18t");
    EXPECT_EQ(seen.answers, "\x1b[?1;2c\x1b[?0u\x1b[?2004;2$y\x1b[?2004;1$y\x1b[4;2$y\x1b[?9999;0$y\x1b[8;3;10t");
    seen.answers.clear();
    terminal->write("\x1b[14t");  // no pixel size known yet
    EXPECT_EQ(seen.answers, "");
    // Gives the terminal its cell size, 8 by 16 pixels. The screen is then 5 * 16 = 80 pixels high
    // and 20 * 8 = 160 wide, and the answers put the height first.
    ASSERT_EQ(terminal->resize(20, 5, 8, 16), Result::SUCCESS);
    terminal->write("\x1b[14t\x1b[16t");
    EXPECT_EQ(seen.answers, "\x1b[4;80;160t\x1b[6;16;8t");
}

TEST(Terminal, GridRefsStayInsideTheirArea) {
    auto terminal = make_terminal(10, 3);
    EXPECT_TRUE(terminal->grid_ref({PointTag::ACTIVE, 9, 2}));
    EXPECT_EQ(terminal->grid_ref({PointTag::ACTIVE, 10, 0}).error(), Result::INVALID_VALUE);
    EXPECT_EQ(terminal->grid_ref({PointTag::ACTIVE, 0, 3}).error(), Result::INVALID_VALUE);
    // With no history yet, even its first row is out of range.
    EXPECT_EQ(terminal->grid_ref({PointTag::HISTORY, 0, 0}).error(), Result::INVALID_VALUE);
    // Four lines on three rows push "1" into the history, so the same point is now valid.
    terminal->write("1\r\n2\r\n3\r\n4");
    ASSERT_EQ(terminal->scrollback_rows(), 1u);
    auto ref = terminal->grid_ref({PointTag::HISTORY, 0, 0});
    ASSERT_TRUE(ref);
    EXPECT_EQ(terminal->cell(*ref)->text, U"1");
}

TEST(Terminal, PlainTextOfSelections) {
    auto terminal = make_terminal(10, 4);
    EXPECT_EQ(screen_text(*terminal), "");
    terminal->write("h\xe4\xb8\xad"
                    "e\xcc\x81  x   \r\n\r\n  two");
    EXPECT_EQ(screen_text(*terminal), "h\xe4\xb8\xad"
                                      "e\xcc\x81  x\n\n  two");

    FormatterTerminalOptions options;
    // From column 3 of the first row to column 3 of the third, both included. Without trim, the
    // first row runs to its right edge with its blanks, and the empty row between counts as ten
    // spaces.
    options.selection =
        Selection{*terminal->grid_ref({PointTag::ACTIVE, 3, 0}), *terminal->grid_ref({PointTag::ACTIVE, 3, 2}), false};
    EXPECT_EQ(terminal->format(options).value(), "e\xcc\x81  x   \n          \n  tw");
    // As a rectangle the same corners cover only column 3, which gives one character per row.
    options.selection->rectangle = true;
    EXPECT_EQ(terminal->format(options).value(), "e\xcc\x81\n \nw");
    // A selection whose end comes before its start is refused, not turned round.
    options.selection = Selection{options.selection->end, options.selection->start, false};
    EXPECT_EQ(terminal->format(options).error(), Result::INVALID_VALUE);
}

struct WrapCase {
    const char* name;
    std::string output;
    std::string wrapped;    // per screen row: 'w' wrapped, '.' not
    std::string unwrapped;  // the plain text, rows joined where they wrapped
};

TEST(Terminal, MarksRowsEndedByAutoWrap) {
    // The mark belongs to a row that a glyph ran out of. Moving the cursor away or breaking the
    // line at the edge sets none, and erasing the end of the row takes it off again. When the
    // screen scrolls, the mark goes with its row.
    const std::vector<WrapCase> cases = {
        {"full row, then more", "abcdefghijklm", "w..", "abcdefghijklm"},
        {"wide character that does not fit", "abcdefghi\xe4\xb8\xad", "w..", "abcdefghi\xe4\xb8\xad"},
        {"spaces at the edge stay", "abcde     fgh", "w..", "abcde     fgh"},
        {"full row, then a new line", "abcdefghij\r\nk", "...", "abcdefghij\nk"},
        {"full row, cursor moved back", "abcdefghij\x1b[1;3Hx\x1b[2;1Hy", "...", "abxdefghij\ny"},
        {"auto-wrap off", "\x1b[?7labcdefghijkl", "...", "abcdefghil"},
        {"end erased afterwards", "abcdefghijklm\x1b[1;5H\x1b[K", "...", "abcd\nklm"},
        {"two rows in one line", std::string(25, 'x'), "ww.", std::string(25, 'x')},
        {"wrap while scrolling", "1\r\n2\r\n" + std::string(15, 'y'), ".w.", "2\n" + std::string(15, 'y')},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(10, 3);
        terminal->write(c.output);
        std::string wrapped;
        for (std::uint32_t y = 0; y < 3; ++y) wrapped += *terminal->wrapped({PointTag::ACTIVE, 0, y}) ? 'w' : '.';
        EXPECT_EQ(wrapped, c.wrapped);
        FormatterTerminalOptions options;
        // With both options set, trimming must spare the blanks before a wrap, as in "abcde
        // fgh", because they lie in the middle of a line. The column left blank before a wide
        // character that did not fit is not text and drops out.
        options.unwrap = options.trim = true;
        options.selection = Selection{{PointTag::ACTIVE, 0, 0}, {PointTag::ACTIVE, 9, 2}, false};
        EXPECT_EQ(terminal->format(options).value(), c.unwrapped);
        // Without unwrap each screen row is a line again, which is what screen_text gives.
        options.unwrap = false;
        EXPECT_EQ(terminal->format(options).value(), screen_text(*terminal));
    }
}

TEST(Terminal, HistoryKeepsTheWrapMark) {
    auto terminal = make_terminal(10, 2);
    // The 35 letters take rows of 10, 10, 10 and 5, and "end" a fifth. Two rows fit on the screen,
    // so the three full ones are in the history and the short one, which did not wrap, is on top
    // of the screen.
    terminal->write(std::string(35, 'x') + "\r\nend");
    ASSERT_EQ(terminal->scrollback_rows(), 3u);
    for (std::uint32_t y = 0; y < 3; ++y) EXPECT_TRUE(*terminal->wrapped({PointTag::HISTORY, 0, y})) << y;
    EXPECT_FALSE(*terminal->wrapped({PointTag::ACTIVE, 0, 0}));
    // With no selection set, the text covers the history and the screen, joined across the border
    // between them.
    FormatterTerminalOptions options;
    options.unwrap = options.trim = true;
    EXPECT_EQ(terminal->format(options).value(), std::string(35, 'x') + "\nend");
}

TEST(Terminal, EveryCellKeepsItsLinkWhileOldLinksAreSwept) {
    auto terminal = make_terminal(10, 3);
    terminal->write("\x1b]8;id=k;http://kept.test/\x1b\\k\x1b]8;;\x1b\\\r\n");
    // Far more links than the table keeps without a sweep, each overwriting the last.
    for (int i = 0; i < 5000; ++i)
        terminal->write("\r\x1b]8;;http://x.test/" + std::to_string(i) + "\x1b\\ab\x1b]8;;\x1b\\");
    // This link is left open on purpose: hyperlink() must still report it at the end.
    terminal->write("\r\n\x1b]8;;http://open.test/\x1b\\o");
    // Gives the id, a space and the URI, so a lone space means that the cell has no link.
    auto link_of = [&](std::uint16_t x, std::uint32_t y) {
        Cell cell = *terminal->cell({PointTag::ACTIVE, x, y});
        return cell.hyperlink_id + " " + cell.hyperlink;
    };
    // The oldest link of all is still on the screen, so a sweep that went by age and not by use
    // would lose it.
    EXPECT_EQ(link_of(0, 0), "k http://kept.test/");
    EXPECT_EQ(link_of(1, 0), " ");
    EXPECT_EQ(link_of(0, 1), " http://x.test/4999");
    EXPECT_EQ(link_of(1, 1), " http://x.test/4999");
    EXPECT_EQ(link_of(2, 1), " ");
    EXPECT_EQ(link_of(0, 2), " http://open.test/");
    EXPECT_EQ(terminal->hyperlink(), "http://open.test/");
}

TEST(Terminal, ResizeRewrapsThePrimaryScreenButCutsTheAlternateOne) {
    auto terminal = make_terminal(10, 3);
    // Fifteen letters on a ten-column row wrap after "j". The last sequence moves the cursor back
    // from behind the "o" onto it, so that the resizes below have a known letter to follow.
    terminal->write("\x1b]8;;http://l.test/\x1b\\\x1b[31mabcdefghijklmno\x1b[0m\x1b]8;;\x1b\\\x1b[D");
    auto wraps = [&] {
        std::string marks;
        for (std::uint32_t y = 0; y < terminal->rows(); ++y)
            marks += *terminal->wrapped({PointTag::ACTIVE, 0, y}) ? 'w' : '.';
        return marks;
    };
    auto cursor = [&] { return std::to_string(terminal->cursor().x) + "," + std::to_string(terminal->cursor().y); };

    ASSERT_EQ(terminal->resize(20, 3, 0, 0), Result::SUCCESS);
    EXPECT_EQ(screen_text(*terminal), "abcdefghijklmno");
    EXPECT_EQ(wraps(), "...");
    EXPECT_EQ(cursor(), "14,0");  // still on the "o"
    // The "m" was on the second row before. Its link and its colour must have moved with it.
    Cell moved = *terminal->cell({PointTag::ACTIVE, 12, 0});
    EXPECT_EQ(moved.hyperlink, "http://l.test/");
    EXPECT_EQ(moved.style.fg.index, 1);

    // The rows the line grew by take the blank rows below the cursor first, and only then
    // push the rows above into the history.
    ASSERT_EQ(terminal->resize(4, 3, 0, 0), Result::SUCCESS);
    EXPECT_EQ(screen_text(*terminal), "efgh\nijkl\nmno");
    ASSERT_EQ(terminal->scrollback_rows(), 1u);
    EXPECT_TRUE(*terminal->wrapped({PointTag::HISTORY, 0, 0}));
    EXPECT_EQ(wraps(), "ww.");
    EXPECT_EQ(cursor(), "2,2");

    terminal->write("\x1b[?1049h\x1b[Hwxyz1234");
    // The alternate screen is showing, and its rows lose what lies beyond column 2. The same
    // resize also rewraps the hidden primary screen, where the 15 letters now take 8 rows, 3 on
    // the screen and 5 in the history.
    ASSERT_EQ(terminal->resize(2, 3, 0, 0), Result::SUCCESS);
    EXPECT_EQ(screen_text(*terminal), "wx\n12");
    terminal->write("\x1b[?1049l");
    EXPECT_EQ(screen_text(*terminal), "kl\nmn\no");  // the primary screen rewrapped meanwhile
    EXPECT_EQ(terminal->scrollback_rows(), 5u);
}

TEST(Terminal, ResizeKeepsAPendingWrap) {
    auto terminal = make_terminal(10, 3);
    // The tenth letter fills the row but does not wrap yet; only the next glyph does. A resize in
    // between must not forget that.
    terminal->write("abcdefghij");
    ASSERT_EQ(terminal->resize(10, 4, 0, 0), Result::SUCCESS);
    terminal->write("k");
    EXPECT_EQ(screen_text(*terminal), "abcdefghij\nk");
    EXPECT_TRUE(*terminal->wrapped({PointTag::ACTIVE, 0, 0}));

    // The eleven letters now fit on one row, so no wrap is waiting and the next glyph follows
    // directly.
    ASSERT_EQ(terminal->resize(20, 4, 0, 0), Result::SUCCESS);  // the cursor stays after the "k"
    terminal->write("l");
    EXPECT_EQ(screen_text(*terminal), "abcdefghijkl");
}

// The cursor stays at the right edge while the rows move under it: the next glyph still wraps.
TEST(Terminal, ResizeThatMovesTheCursorKeepsAPendingWrapAtTheRightEdge) {
    const struct {
        const char* name;
        std::uint16_t cols, rows;
        const char* before;
        std::uint16_t new_cols, new_rows;
        std::string screen;
        // The row that must carry the wrap mark once the "k" has been written.
        std::uint32_t wrapped_row;
    } cases[] = {
        {"lower, the top row into the history", 10, 3, "\r\n\r\nabcdefghij", 10, 2, "abcdefghij\nk", 0},
        {"taller, rows back from the history", 10, 3, "1\r\n2\r\n3\r\n4\r\nabcdefghij", 10, 5, "2\n3\n4\nabcdefghij\nk",
         3},
        {"narrower, the line cut at the edge", 10, 3, "abcdefghij", 5, 3, "abcde\nfghij\nk", 1},
        {"narrower, a line as long as two rows of the new width", 10, 3, "abcdefgh", 4, 3, "abcd\nefgh\nk", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(c.cols, c.rows);
        // In the last case the 8 letters leave the cursor short of the edge at width 10. Only the
        // cut to width 4 makes them end exactly there, and the "k" must wrap all the same.
        terminal->write(c.before);
        ASSERT_EQ(terminal->resize(c.new_cols, c.new_rows, 0, 0), Result::SUCCESS);
        terminal->write("k");
        EXPECT_EQ(screen_text(*terminal), c.screen);
        EXPECT_TRUE(*terminal->wrapped({PointTag::ACTIVE, 0, c.wrapped_row}));
    }
    // Cut elsewhere, the cursor is off the edge and the glyph follows on its row.
    auto terminal = make_terminal(10, 3);
    terminal->write("abcdefghij");
    // Ten letters at width 4 make rows of 4, 4 and 2, so there is room for the "k" after the "j".
    ASSERT_EQ(terminal->resize(4, 4, 0, 0), Result::SUCCESS);
    terminal->write("k");
    EXPECT_EQ(screen_text(*terminal), "abcd\nefgh\nijk");
    // Something other than a glyph first ends the pending wrap, as it does in libvterm.
    terminal = make_terminal(10, 3);
    terminal->write("\r\n\r\nabcdefghij");
    ASSERT_EQ(terminal->resize(10, 2, 0, 0), Result::SUCCESS);
    // The backspace moves from the last column to the one before it, so the "k" replaces the "i"
    // and the row does not wrap.
    terminal->write("\bk");
    EXPECT_EQ(screen_text(*terminal), "\nabcdefghkj");
}

TEST(Terminal, CsiSAndUSaveAndRestoreTheCursorWhileNoSideMarginsCanBeSet) {
    const struct {
        const char* name;
        const char* written;
        std::string screen;
        // Column of the cursor after the "Z", which shows where the restore had put it.
        std::uint16_t x;
    } cases[] = {
        {"saved and restored", "\x1b[31mab\x1b[s\x1b[0m\x1b[3;5Hxy\x1b[uZ", "abZ\n\n    xy", 3},
        {"side margins allowed again", "\x1b[?69h\x1b[?69lab\x1b[s\x1b[3;5Hxy\x1b[uZ", "abZ\n\n    xy", 3},
        // With side margins allowed, CSI s sets them and homes the cursor; nothing is saved.
        {"side margins allowed", "\x1b[?69hab\x1b[s\x1b[3;5Hxy\x1b[uZ", "Zb\n\n    xy", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto terminal = make_terminal(20, 5);
        terminal->write(c.written);
        EXPECT_EQ(screen_text(*terminal), c.screen);
        EXPECT_EQ(terminal->cursor().x, c.x);
        EXPECT_EQ(terminal->cursor().y, 0);
    }
    // The pen comes back with the position, as with ESC 7 and ESC 8.
    auto terminal = make_terminal(20, 5);
    // The pen is reset between saving and restoring, so the "Z" is red only if the colour was
    // saved with the position.
    terminal->write("\x1b[31m\x1b[s\x1b[0m\x1b[3;5H\x1b[uZ");
    EXPECT_EQ(terminal->cell({PointTag::ACTIVE, 0, 0})->style.fg.index, 1);
    // The keyboard protocol's CSI u forms are untouched.
    terminal->write("\x1b[>5u\x1b[3;5H\x1b[?u");
    EXPECT_EQ(terminal->kitty_keyboard_flags(), 5);
    EXPECT_EQ(terminal->cursor().y, 2);
}

// As in tmux, a new height ends the scroll region, for the engine underneath too:
// scrolling and edits then cover the whole screen.
TEST(Terminal, ANewHeightEndsTheScrollRegion) {
    // The first region lies wholly below the new five rows; the second starts inside them and ends
    // below. Both have to go.
    for (const char* region : {"\x1b[9;11r", "\x1b[2;11r"}) {
        auto terminal = make_terminal(20, 12);
        terminal->write(region);
        ASSERT_EQ(terminal->resize(20, 5, 0, 0), Result::SUCCESS);
        // Inserts, deletes and scrolls on the bottom row, where a region that was still in force
        // would reach past the screen.
        terminal->write("\x1b[5;1Hab\x1b[2@cd\x1b[2P\x1b[1L\x1b[1M\n\n\n\x1b[1T\x1b[1S");
        // Six lines on five rows push out just the first, provided that the whole screen scrolls.
        terminal->write("\x1b[H\x1b[2J1\r\n2\r\n3\r\n4\r\n5\r\n6");
        EXPECT_EQ(screen_text(*terminal), "2\n3\n4\n5\n6") << region;
    }
}

TEST(Terminal, PaletteIsSetAskedForAndReset) {
    auto terminal = make_terminal(10, 3);
    Seen seen;
    seen.attach(*terminal);
    auto rgb = [&](std::uint8_t index) {
        Color color = terminal->palette_color(index);
        return std::to_string(color.r) + "," + std::to_string(color.g) + "," + std::to_string(color.b);
    };
    // Entry 1 is a basic colour, 21 the pure blue of the colour cube, which starts at 16, and 255
    // the last step of the grey ramp.
    EXPECT_EQ(rgb(1), "205,0,0");
    EXPECT_EQ(rgb(21), "0,0,255");
    EXPECT_EQ(rgb(255), "238,238,238");

    // One sequence sets several entries. The parts of an rgb: colour are scaled by their number of
    // digits, so 8000 becomes 128; in the # form the digits are the high ones, so #123 is 16, 32,
    // 48. Entry 300 does not exist and is passed over.
    terminal->write("\x1b]4;1;rgb:ff/80/0;2;#123;3;rgb:ffff/0000/8000;4;bogus;300;#fff\x07");
    EXPECT_EQ(rgb(1), "255,128,0");
    EXPECT_EQ(rgb(2), "16,32,48");
    EXPECT_EQ(rgb(3), "255,0,128");
    EXPECT_EQ(rgb(4), "0,0,238");  // a spec not understood changes nothing

    terminal->write("\x1b]4;1;?;5;?\x1b\\");
    terminal->write("\x1b]4;2;?\x07");
    EXPECT_EQ(seen.answers,
              "\x1b]4;1;rgb:ffff/8080/0000\x1b\\\x1b]4;5;rgb:cdcd/0000/cdcd\x1b\\\x1b]4;2;rgb:1010/2020/3030\x07");

    // With a number only that entry goes back to its default; without one, as below, all of them
    // do.
    terminal->write("\x1b]104;1\x07");
    EXPECT_EQ(rgb(1), "205,0,0");
    EXPECT_EQ(rgb(2), "16,32,48");
    terminal->write("\x1b]104\x07");
    EXPECT_EQ(rgb(2), "0,205,0");
}

TEST(Terminal, Mode47SwitchesScreensAsLibvtermDoesFor1047) {
    auto terminal = make_terminal(10, 3);
    terminal->write("main\x1b[?47h\x1b[2;1Halt");
    EXPECT_TRUE(terminal->alternate_screen());
    EXPECT_EQ(screen_text(*terminal), "\nalt");
    // The cursor comes back from behind "alt", in column 4 of the second row, and goes up one. The
    // "x" therefore replaces the "n"; had the old position been restored, it would follow it.
    terminal->write("\x1b[?47l\x1b[Ax");
    EXPECT_FALSE(terminal->alternate_screen());
    EXPECT_EQ(screen_text(*terminal), "maix");  // the cursor stayed where it was
}

}  // namespace
}  // namespace vt
