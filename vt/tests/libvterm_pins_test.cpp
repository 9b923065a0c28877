// What the engine relies on in the installed libvterm, pinned against the library itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include <vterm.h>

namespace {

// A terminal with libvterm's screen layer, recording what the callbacks hand over. libvterm keeps
// the addresses of `callbacks` and of the object itself, so a Raw must stay where it was built; a
// copy would also share `vt` and free it twice.
struct Raw {
    VTerm* vt;
    VTermScreen* screen;
    std::vector<int> pushed_widths;
    int popped = 0;
    std::string title;
    std::string output;
    VTermScreenCallbacks callbacks{};

    Raw(int rows, int cols) : vt(vterm_new(rows, cols)), screen(vterm_obtain_screen(vt)) {
        vterm_set_utf8(vt, 1);
        callbacks.sb_pushline = [](int cols, const VTermScreenCell*, void* user) {
            static_cast<Raw*>(user)->pushed_widths.push_back(cols);
            return 1;
        };
        // A scrollback with one line to give: the first call fills in a 'P' followed by empty
        // cells and returns 1, a later call returns 0 for nothing left.
        callbacks.sb_popline = [](int cols, VTermScreenCell* cells, void* user) {
            auto& raw = *static_cast<Raw*>(user);
            if (raw.popped == 1) return 0;
            ++raw.popped;
            for (int col = 0; col < cols; ++col) {
                cells[col] = VTermScreenCell{};
                cells[col].width = 1;
                cells[col].chars[0] = col == 0 ? 'P' : 0;
            }
            return 1;
        };
        callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            // Each call replaces the title, so a string handed over in pieces would leave its last
            // piece here.
            if (prop == VTERM_PROP_TITLE) static_cast<Raw*>(user)->title = value->string ? value->string : "";
            return 1;
        };
        vterm_screen_set_callbacks(screen, &callbacks, this);
        // Without this libvterm keeps no second buffer, and the scrollback test could not reach an
        // alternate screen.
        vterm_screen_enable_altscreen(screen, 1);
        vterm_output_set_callback(
            vt, [](const char* s, size_t len, void* user) { static_cast<Raw*>(user)->output.append(s, len); }, this);
        // The reset sets up the state that the first write needs, with the callbacks already in
        // place.
        vterm_screen_reset(screen, 1);
    }
    ~Raw() { vterm_free(vt); }
    void write(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int row, int col) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, {row, col}, &cell);
        return cell;
    }
};

TEST(LibvtermPins, OscSplitAcrossWritesIsNotSeenWhole) {
    Raw whole(5, 20);
    whole.write("\x1b]2;hello\x07");
    EXPECT_EQ(whole.title, "hello");

    Raw split(5, 20);
    split.write("\x1b]2;hel");
    split.write("lo\x07");
    EXPECT_NE(split.title, "hello");
}

TEST(LibvtermPins, WideCharacterMarksItsSecondCell) {
    Raw raw(5, 20);
    raw.write("\xe4\xb8\xad");  // U+4E2D, two cells wide
    EXPECT_EQ(raw.cell(0, 0).chars[0], 0x4e2du);
    EXPECT_EQ(raw.cell(0, 0).width, 2);
    EXPECT_EQ(raw.cell(0, 1).chars[0], 0xffffffffu);
}

TEST(LibvtermPins, CombiningMarkJoinsThePreviousCell) {
    Raw raw(5, 20);
    raw.write("e\xcc\x81x");  // e, U+0301, x
    EXPECT_EQ(raw.cell(0, 0).chars[0], U'e');
    EXPECT_EQ(raw.cell(0, 0).chars[1], 0x301u);
    // The x in the very next cell shows that the mark took no cell of its own.
    EXPECT_EQ(raw.cell(0, 1).chars[0], U'x');
}

TEST(LibvtermPins, OnlyFullScreenScrollsOfThePrimaryScreenReachScrollback) {
    Raw raw(3, 10);
    // Three rows hold a, b and c; the third line feed scrolls once and pushes the row of a.
    raw.write("a\r\nb\r\nc\r\nd");
    EXPECT_EQ(raw.pushed_widths.size(), 1u);

    raw.write("\x1b[2;3r\x1b[3H\n\n");  // scrolls inside a region below the top
    EXPECT_EQ(raw.pushed_widths.size(), 1u);

    // The region is reset first, so these scrolls cover the full height, and the alternate screen
    // alone accounts for the missing push.
    raw.write("\x1b[r\x1b[?1049h\x1b[3H\n\n\n");  // scrolls the alternate screen
    EXPECT_EQ(raw.pushed_widths.size(), 1u);
}

// libvterm's state layer alone, as the engine drives it: where glyphs go, and a
// resize callback that moves the cursor by a set delta.
struct RawState {
    VTerm* vt;
    VTermState* state;
    VTermStateCallbacks callbacks{};
    std::vector<VTermPos> glyphs;
    VTermPos resize_delta{0, 0};

    RawState(int rows, int cols) : vt(vterm_new(rows, cols)), state(vterm_obtain_state(vt)) {
        vterm_set_utf8(vt, 1);
        callbacks.putglyph = [](VTermGlyphInfo*, VTermPos pos, void* user) {
            static_cast<RawState*>(user)->glyphs.push_back(pos);
            return 1;
        };
        // Runs during vterm_set_size; libvterm adds the delta to the cursor, so {0, 0} asks for no
        // move.
        callbacks.resize = [](int, int, VTermPos* delta, void* user) {
            *delta = static_cast<RawState*>(user)->resize_delta;
            return 1;
        };
        vterm_state_set_callbacks(state, &callbacks, this);
        vterm_state_reset(state, 1);
    }
    ~RawState() { vterm_free(vt); }
    void write(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(state, &pos);
        return pos;
    }
};

TEST(LibvtermPins, ResizeStepsAPendingWrapOnOnlyWhenWider) {
    RawState wider(3, 10);
    // Ten glyphs fill the row: the cursor rests on column 9 with a wrap pending. Widening to 20
    // moves it on to column 10, where k then lands.
    wider.write("abcdefghij");
    vterm_set_size(wider.vt, 3, 20);
    EXPECT_EQ(wider.cursor().col, 10);
    wider.write("k");
    EXPECT_EQ(wider.glyphs.back().row, 0);
    EXPECT_EQ(wider.glyphs.back().col, 10);

    RawState taller(3, 10);
    taller.write("abcdefghij");
    vterm_set_size(taller.vt, 4, 10);
    EXPECT_EQ(taller.cursor().col, 9);
    taller.write("k");
    EXPECT_EQ(taller.glyphs.back().row, 1);  // the wrap is still pending
    EXPECT_EQ(taller.glyphs.back().col, 0);

    RawState moved(3, 10);
    moved.write("abcdefghij");
    // 9 - 2 puts the cursor on column 7, and k is written there rather than on the next row.
    moved.resize_delta = {0, -2};
    vterm_set_size(moved.vt, 4, 10);
    moved.write("k");
    EXPECT_EQ(moved.glyphs.back().row, 0);  // moving the cursor ends the pending wrap
    EXPECT_EQ(moved.glyphs.back().col, 7);
}

TEST(LibvtermPins, CsiSAndUDoNotSaveOrRestoreTheCursor) {
    RawState raw(5, 20);
    // Saved and restored, the cursor would be back at row 0, column 2. The column is 2 either way,
    // so the row is what tells.
    raw.write("ab\x1b[s\x1b[3;3H\x1b[u");
    EXPECT_EQ(raw.cursor().row, 2);
    EXPECT_EQ(raw.cursor().col, 2);
}

TEST(LibvtermPins, GrowingTallerTakesRowsBackFromScrollback) {
    Raw raw(3, 10);
    raw.write("a\r\nb\r\nc");
    // All three rows are in use, so the added one is filled through sb_popline and lands on top,
    // above a, b and c.
    vterm_set_size(raw.vt, 4, 10);
    EXPECT_EQ(raw.popped, 1);
    EXPECT_EQ(raw.cell(0, 0).chars[0], U'P');
}

TEST(LibvtermPins, EraseCharactersKeepsCellsEmptyWithThePenBackground) {
    Raw raw(3, 10);
    // From the first cell, the erase blanks a and b in palette colour 4 without moving the cursor;
    // the pen is then reset, and three steps forward end on column 3.
    raw.write("abcdef\x1b[H\x1b[48;5;4m\x1b[2X\x1b[0m\x1b[3C");
    VTermScreenCell erased = raw.cell(0, 1);
    EXPECT_EQ(erased.chars[0], 0u);
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&erased.bg));
    EXPECT_EQ(erased.bg.indexed.idx, 4);
    EXPECT_EQ(raw.cell(0, 2).chars[0], U'c');  // cursor forward writes nothing
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(raw.vt), &pos);
    EXPECT_EQ(pos.col, 3);
}

TEST(LibvtermPins, SgrFormsTheFormatterWrites) {
    Raw raw(3, 20);
    // The first sequence has 12 parameters, 4:3 counting as two. With the five of the background
    // it would have 17, one more than the crash test below shows to work.
    raw.write("\x1b[0;1;3;4:3;5;7;9;12;38;5;200m\x1b[48;2;1;2;3mX\x1b[0;21mY");
    VTermScreenCell x = raw.cell(0, 0);
    EXPECT_TRUE(x.attrs.bold && x.attrs.italic && x.attrs.blink && x.attrs.reverse && x.attrs.strike);
    EXPECT_EQ(x.attrs.underline, static_cast<unsigned>(VTERM_UNDERLINE_CURLY));
    EXPECT_EQ(x.attrs.font, 2u);
    EXPECT_EQ(x.fg.indexed.idx, 200);
    EXPECT_TRUE(VTERM_COLOR_IS_RGB(&x.bg));
    EXPECT_EQ(x.bg.rgb.blue, 3);
    EXPECT_EQ(raw.cell(0, 1).attrs.underline, static_cast<unsigned>(VTERM_UNDERLINE_DOUBLE));
}

// EXPECT_DEATH runs its block in a child process, so the crash leaves this one running, and the
// empty pattern accepts whatever the child prints.
TEST(LibvtermPinsDeathTest, MoreThanSixteenCsiParametersCrashIt) {
    // Why the engine never hands libvterm a CSI with more than 16 parameters.
    EXPECT_DEATH(
        {
            Raw raw(3, 20);
            raw.write("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m");
        },
        "");
    EXPECT_DEATH(
        {
            Raw raw(3, 20);
            raw.write("\x1b-[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m");  // ESC, intermediate, '[' starts a CSI too
        },
        "");
    Raw raw(3, 20);
    raw.write("\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1mA");
    EXPECT_TRUE(raw.cell(0, 0).attrs.bold);
}

TEST(LibvtermPinsDeathTest, WideCharacterInOneColumnCrashesIt) {
    // Why a terminal one column wide shows wide characters as U+FFFD.
    EXPECT_DEATH(
        {
            Raw raw(3, 1);
            raw.write("\xe4\xb8\xad");
        },
        "");
}

TEST(LibvtermPinsDeathTest, C1ControlInInsertModeCrashesIt) {
    // Why the engine drops C1 controls written in UTF-8.
    EXPECT_DEATH(
        {
            Raw raw(12, 28);
            raw.write("\x1b[4h\xc2\x80x");
        },
        "");
}

TEST(LibvtermPins, RepeatWithNothingBeforeItNeverReturns) {
    // Why the engine repeats characters itself: this child would hang in libvterm.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The alarm ends a child that hangs. Had the write returned, _exit(0) would give a normal
        // exit and the signal check would fail; _exit also skips the exit handlers copied from the
        // test process.
        alarm(2);
        Raw raw(3, 10);
        raw.write("\x1b[b");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM);
}

TEST(LibvtermPins, AnswersQueriesThroughTheOutputCallback) {
    Raw raw(3, 20);
    raw.write("\x1b[c");
    EXPECT_EQ(raw.output, "\x1b[?1;2c");
    raw.output.clear();
    // Cursor reports count from 1, as the move does, so 2;5 comes back unchanged. Output is
    // appended, hence the clear before it.
    raw.write("\x1b[2;5H\x1b[6n");
    EXPECT_EQ(raw.output, "\x1b[2;5R");
}

}  // namespace
