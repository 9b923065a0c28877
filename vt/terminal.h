#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/result.h"

namespace vt {

struct Color {
    enum class Kind : std::uint8_t { DEFAULT, PALETTE, RGB };
    Kind kind = Kind::DEFAULT;
    std::uint8_t index = 0;
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

// The pen of a cell: what SGR sets.
struct Style {
    Color fg, bg;
    std::uint8_t underline = 0;  // 0 none, 1 single, 2 double, 3 curly
    std::uint8_t font = 0;       // 0 primary, 1 to 9 alternative fonts
    bool bold = false, italic = false, blink = false, reverse = false, strike = false;
    // Byte for byte, as one comparison: every cell stored or drawn compares its style, and
    // member by member that was a chain of seventeen.
    bool operator==(const Style& other) const { return std::memcmp(this, &other, sizeof(Style)) == 0; }
};
// Only one-byte members, so no padding: equal bytes are equal styles.
static_assert(sizeof(Style) == 17);

// One cell as shown. `text` is empty for a cell nothing was written to; the right
// half of a wide character has width 0 and no text.
struct Cell {
    std::u32string text;
    std::uint8_t width = 1;
    Style style;
    bool protected_cell = false;  // DECSCA
    std::string hyperlink;        // URI of the OSC 8 link the cell was written in, empty for none
    std::string hyperlink_id;     // its id= parameter
    bool operator==(const Cell&) const = default;
};

// A cell as drawing needs it, without copies of its text or link.
struct DrawnCell {
    char32_t ch = 0;  // 0: nothing written; the right half of a wide character too
    std::uint8_t width = 1;
    std::uint8_t marks = 0;  // its combining marks, the next ones in its row's `marks`
    Style style;
    bool operator==(const DrawnCell&) const = default;
};

struct DrawnRow {
    std::vector<DrawnCell> cells;  // one a column
    std::u32string marks;          // the cells' combining marks, in cell order
    bool operator==(const DrawnRow&) const = default;
};

// What may show differently on the active screen since the damage was last cleared: the
// whole screen, or a move of it by `scrolled` rows (up; down when negative), then the rows
// marked in `rows`, at their places after the move.
struct Damage {
    bool all = false;
    int scrolled = 0;
    std::vector<bool> rows;  // all true when `all`
};

enum class CursorShape : std::uint8_t { BLOCK, UNDERLINE, BAR };

struct Cursor {
    std::uint16_t x = 0, y = 0;  // on the active screen
    bool visible = true;
    bool blink = true;
    CursorShape shape = CursorShape::BLOCK;
};

// OSC 9;4: a program's progress report.
struct ProgressReport {
    enum class State : std::uint8_t { REMOVE, SET, ERROR, INDETERMINATE, PAUSE };
    State state = State::REMOVE;
    std::optional<std::uint8_t> progress;  // 0 to 100, when given
};

// OSC 133: prompt and command marks of the shell integration.
struct SemanticPrompt {
    enum class Kind : std::uint8_t { PROMPT_START, COMMAND_START, COMMAND_EXECUTED, COMMAND_FINISHED };
    Kind kind = Kind::PROMPT_START;
    std::optional<int> exit_code;  // COMMAND_FINISHED with a status
    std::string_view options;      // the key=value options after the mark, as written
};

// OSC 52: a program sets the clipboard. `data` is the base64 text as the program
// sent it; queries of the clipboard are never answered.
struct ClipboardWrite {
    std::string_view selection;  // "c", "p", "s", ... (empty means "s 0")
    std::string_view data;
};

// The largest screen. A larger size is cut down to it rather than refused, so a big real
// window still works while no request can make one screen cost gigabytes (a coloured
// clear costs some 36 bytes a cell). The history has its own limit in bytes.
inline constexpr std::uint16_t MAX_COLS = 1000;
inline constexpr std::uint16_t MAX_ROWS = 1000;
inline constexpr std::uint32_t MAX_CELLS = 500'000;

struct GridSize {
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    bool operator==(const GridSize&) const = default;
};

// The size a terminal takes for the one asked: each side at most its maximum, then fewer
// rows while the cells pass MAX_CELLS. A zero side stays zero.
GridSize bounded_size(std::uint16_t cols, std::uint16_t rows);

class Terminal;
class ReplayCapture;

using ProgressReportFn = void (*)(Terminal& terminal, void* userdata, const ProgressReport& report);
using SemanticPromptFn = void (*)(Terminal& terminal, void* userdata, const SemanticPrompt& mark);
using ClipboardWriteFn = void (*)(Terminal& terminal, void* userdata, const ClipboardWrite& write);
// OSC 22: the pointer shape a program asks for, by its CSS cursor name.
using PointerShapeFn = void (*)(Terminal& terminal, void* userdata, std::string_view name);
// OSC 52 query: a program asks to read the clipboard; without this callback it is dropped.
using ClipboardReadFn = void (*)(Terminal& terminal, void* userdata, std::string_view selection);
// Answers to terminal queries (device attributes, cursor reports, mode reports):
// without this callback they are dropped, which is what a terminal shadowing
// another one needs.
using WritePtyFn = void (*)(Terminal& terminal, void* userdata, std::string_view bytes);

enum class PointTag : std::uint8_t { ACTIVE, HISTORY };

// A cell position: ACTIVE counts rows from the top of the screen, HISTORY from the
// oldest row of the scrollback.
struct Point {
    PointTag tag = PointTag::ACTIVE;
    std::uint16_t x = 0;
    std::uint32_t y = 0;
};

// A checked reference to one cell; valid until the terminal is next written or resized.
struct GridRef {
    PointTag tag = PointTag::ACTIVE;
    std::uint16_t x = 0;
    std::uint32_t y = 0;
};

struct Selection {
    GridRef start, end;  // both included, start not after end
    bool rectangle = false;
};

enum class FormatterFormat : std::uint8_t { PLAIN = 0, VT = 1 };

struct FormatterScreenExtra {
    bool cursor = false;          // cursor position and shape
    bool style = false;           // the current pen
    bool hyperlink = false;       // the open OSC 8 link
    bool protection = false;      // DECSCA
    bool kitty_keyboard = false;  // keyboard protocol flags
    bool charsets = false;        // G0/G1 designations and the shift
};

struct FormatterExtra {
    bool palette = false;  // the colours OSC 4 changed
    bool modes = false;
    bool scrolling_region = false;
    bool tabstops = false;
    bool pwd = false;
    bool keyboard = false;  // keypad application mode
    FormatterScreenExtra screen;
};

struct FormatterTerminalOptions {
    FormatterFormat emit = FormatterFormat::PLAIN;
    bool unwrap = false;
    bool trim = false;
    FormatterExtra extra;
    std::optional<Selection> selection;  // none: the whole screen and history
};

// One terminal: feed it a program's output, read back its state. Used from one
// thread at a time.
class Terminal {
public:
    static constexpr std::size_t DEFAULT_SCROLLBACK_MAX_BYTES = 10'000'000;
    // Longer titles and directory reports are cut, so that reading them stays cheap; a
    // directory's limit holds a percent-encoded PATH_MAX.
    static constexpr std::size_t MAX_TITLE_BYTES = 4096;
    static constexpr std::size_t MAX_PWD_BYTES = 3 * 4096;
    // OSC 52 data beyond this is dropped: no clipboard takes a program's flood.
    static constexpr std::size_t MAX_CLIPBOARD_BYTES = 1024 * 1024;
    // The longest sequence the terminal acts on is a clipboard write: keeping more of an
    // unfinished one would only hold memory.
    static constexpr std::size_t DEFAULT_CONTINUATION_MAX_BYTES = MAX_CLIPBOARD_BYTES + 4096;

    // Columns and rows of at least 1, bounded as bounded_size() says.
    static std::expected<std::unique_ptr<Terminal>, Result> create(std::uint16_t cols, std::uint16_t rows);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Options. The callbacks run inside write(), in stream order, and must not write
    // to or resize the terminal they are called for.
    void set_userdata(void* userdata);
    void set_progress_report(ProgressReportFn callback);
    void set_semantic_prompt(SemanticPromptFn callback);
    void set_clipboard_write(ClipboardWriteFn callback);
    void set_write_pty(WritePtyFn callback);
    void set_pointer_shape(PointerShapeFn callback);
    void set_clipboard_read(ClipboardReadFn callback);
    // The colour scheme reported to programs (CSI ? 996 n, and on change while mode 2031 is set).
    void set_color_scheme(bool dark);
    void set_scrollback_max_bytes(std::size_t bytes);    // oldest rows go first
    void set_continuation_max_bytes(std::size_t bytes);  // an unfinished sequence beyond it is dropped

    void write(std::string_view bytes);
    // A write that stops after the repeat (REP) that brings the glyphs repeats wrote, counted
    // as the bytes they would have been sent as, to `repeat_budget`: what a few bytes stand
    // for is then charged as if it had been sent.
    struct Taken {
        std::size_t bytes = 0;     // of those given, from the start
        std::size_t repeated = 0;  // the repeated glyphs' bytes
    };
    Taken write(std::string_view bytes, std::size_t repeat_budget);
    // Bounded as bounded_size() says.
    Result resize(std::uint16_t cols, std::uint16_t rows, std::uint32_t cell_width_px, std::uint32_t cell_height_px);

    // Data.
    std::uint16_t cols() const;
    std::uint16_t rows() const;
    std::size_t scrollback_rows() const;
    // Rows ever pushed into the history, to follow rows while the oldest go.
    std::uint64_t scrollback_pushed() const;
    std::size_t scrollback_bytes() const;
    // The most the history has held at once, a reflow's rows on their way included.
    std::size_t scrollback_peak_bytes() const;
    std::string_view title() const;  // empty when none was set; at most MAX_TITLE_BYTES
    std::string_view pwd() const;    // as the program reported it (OSC 7), empty when none; at most MAX_PWD_BYTES
    // A DEC private mode (ansi false) or an ANSI mode; INVALID_VALUE for a mode not kept.
    std::expected<bool, Result> mode(std::uint16_t number, bool ansi = false) const;
    std::uint8_t kitty_keyboard_flags() const;
    Cursor cursor() const;
    bool alternate_screen() const;
    std::string_view hyperlink() const;  // URI of the open OSC 8 link, empty when none
    // An indexed colour as RGB, as the program set it or xterm's.
    Color palette_color(std::uint8_t index) const;
    // Whether the program changed the colour (OSC 4) since the last reset.
    bool palette_changed(std::uint8_t index) const;

    std::expected<GridRef, Result> grid_ref(Point point) const;
    std::expected<Cell, Result> cell(GridRef ref) const;
    // Whether the row of the cell ended by auto-wrap, its text going on in the next row.
    std::expected<bool, Result> wrapped(GridRef ref) const;

    std::expected<std::string, Result> format(const FormatterTerminalOptions& options) const;

    // What a drawing of the active screen must change; the cursor is not counted.
    Damage damage() const;
    void clear_damage();
    // A row of the screen or the history as drawn, into `out`, reusing its storage.
    Result read_row(Point row, DrawnRow& out) const;

    // The unfinished sequence at the end of what was written, kept for the next write.
    std::string_view continuation() const;

    struct State;

private:
    friend class ReplayCapture;
    Terminal();
    std::unique_ptr<State> state_;
};

}  // namespace vt
