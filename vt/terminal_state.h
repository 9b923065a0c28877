#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vterm.h>

#include "vt/links.h"
#include "vt/modes.h"
#include "vt/palette.h"
#include "vt/scanner.h"
#include "vt/scrollback.h"
#include "vt/terminal.h"

namespace vt {

// Character sets designated into G0 and G1, and which one is shifted in.
struct Charsets {
    char g0 = 'B', g1 = 'B';
    bool shifted = false;  // SO: G1 is in GL
    bool operator==(const Charsets&) const = default;
};

// What DECSC (and entering the alternate screen with 1049) saves, as libvterm
// saves it, to restore with DECRC.
struct SavedCursor {
    bool valid = false;  // something was saved
    VTermPos pos{0, 0};
    Style pen;
    bool visible = true, blink = true;
    CursorShape shape = CursorShape::BLOCK;
    Charsets charsets;
    bool protection = false;
};

struct Terminal::State final : Scanner::Sink {
    explicit State(Terminal& owner) : owner(owner) {}
    ~State();

    Terminal& owner;
    VTerm* vterm = nullptr;
    VTermState* vstate = nullptr;

    // The screen is ours: libvterm's state layer tells it what to change. Lines are
    // moved, not copied, when they scroll.
    std::vector<ScreenLine> primary, alternate;
    Style pen_style;
    bool pen_protected = false;
    std::array<char32_t, VTERM_MAX_CHARS_PER_CELL> last_glyph{};  // the last character written, for REP
    std::uint8_t last_glyph_width = 1;
    // The bytes of the glyphs repeats wrote in this write, and how many it may write.
    std::size_t repeated = 0;
    std::size_t repeat_budget = SIZE_MAX;

    Scanner scanner;
    Modes modes;
    Scrollback history;

    std::string title, pwd;
    Palette palette;
    LinkTable links;
    std::uint32_t link = 0;  // the open OSC 8 link, given to each glyph written
    Charsets charsets;
    bool protection = false;
    SavedCursor saved;
    bool keypad_application = false;
    std::vector<bool> tabstops;
    int region_top = 0, region_bottom = 0;  // rows [top, bottom); bottom 0 means the whole screen
    bool engine_region = false;             // libvterm may hold a region (it also takes one-row ones)
    std::uint8_t kitty_flags = 0;
    std::vector<std::uint8_t> kitty_stack;

    // Besides each line's own mark: the whole screen changed, or moved up by `scrolled` rows.
    bool damaged_all = true;
    int scrolled = 0;

    bool cursor_visible = true, cursor_blink = true, altscreen = false;
    CursorShape cursor_shape = CursorShape::BLOCK;
    bool initial_blink = true;
    CursorShape initial_shape = CursorShape::BLOCK;
    std::uint32_t cell_width_px = 0, cell_height_px = 0;

    // Where the last glyph ended (col may be one past the last column), to see the
    // next glyph wrap; invalid once the cursor went elsewhere. `rewrap`: libvterm lost
    // the pending wrap there, and the next glyph wraps by our hand.
    struct GlyphEnd {
        int row = 0, col = 0;
        bool valid = false;
        bool rewrap = false;
    } glyph_end;

    void* userdata = nullptr;
    ProgressReportFn progress_report = nullptr;
    SemanticPromptFn semantic_prompt = nullptr;
    ClipboardWriteFn clipboard_write = nullptr;
    WritePtyFn write_pty = nullptr;
    PointerShapeFn pointer_shape = nullptr;
    ClipboardReadFn clipboard_read = nullptr;
    bool dark = false;

    // Scanner::Sink
    void text(std::string_view bytes) override;
    Scanner::Disposition classify(const Sequence& sequence) override;
    void handle(const Sequence& sequence) override;
    bool full() const override { return repeated >= repeat_budget; }

    void answer(std::string_view bytes);
    void report_color_scheme();
    void handle_escape(std::string_view bytes);
    void cursor_escape(char final);
    void repeat_glyph(int asked);
    // Cells from the cursor to the screen's end; the next row's start after a pending wrap.
    int cells_left() const;
    void write_long_csi(std::string_view bytes);
    void handle_csi(const CsiParts& csi);
    void handle_osc(std::string_view body, std::string_view terminator);
    void set_palette(std::string_view pairs, std::string_view terminator);
    void reset_palette(std::string_view indexes);
    void set_mode(const CsiParts& csi, bool value);
    void reset_tabstops(int from);
    void reset_scroll_region();
    void save_cursor();
    void restore_cursor();
    void hard_reset();

    int cols() const;
    int rows() const;
    // The alternate screen holds lines only while it is shown: entering it clears it anyway,
    // and most terminals never use it.
    void switch_screen(bool alternate_shown);
    std::vector<ScreenLine>& lines() { return altscreen ? alternate : primary; }
    const std::vector<ScreenLine>& lines() const { return altscreen ? alternate : primary; }
    ScreenCell erased_cell() const;
    void erase(VTermRect rect, bool selective);
    void scroll(VTermRect rect, int downward, int rightward);
    void put_glyph(const VTermGlyphInfo& info, VTermPos pos);
    void mark_wrap(int row, int width);
    void follow_scroll(VTermRect rect, int downward, bool full_width, bool into_history);
    void cursor_moved(VTermPos pos);
    void open_link(std::string_view id, std::string_view uri);
    void sweep_links();
    void resize_screen(int rows, int cols, VTermPos& delta);
    // Rewraps the primary screen and its history to a new width; `cursor`, on the
    // primary screen, moves with its cell.
    void reflow_primary(int new_cols, VTermPos* cursor);
    VTermPos cursor_position() const;
    Style pen() const;
};

}  // namespace vt
