#include <algorithm>
#include <array>
#include <string>

#include "vt/serializer.h"
#include "vt/terminal_state.h"
#include "vt/utf8.h"

namespace vt {
namespace {

using State = Terminal::State;

void append_number(std::string& out, unsigned value) { out += std::to_string(value); }

void append_color(std::string& out, const Color& color, bool foreground) {
    switch (color.kind) {
    case Color::Kind::DEFAULT: return;
    case Color::Kind::PALETTE:
        out += foreground ? ";38;5;" : ";48;5;";
        append_number(out, color.index);
        return;
    case Color::Kind::RGB:
        out += foreground ? ";38;2;" : ";48;2;";
        append_number(out, color.r);
        out += ';';
        append_number(out, color.g);
        out += ';';
        append_number(out, color.b);
        return;
    }
}

// SGR that sets exactly this pen, from whatever was before. The colours go into a
// second SGR when one would carry more parameters than libvterm holds.
void append_sgr(std::string& out, const Style& style) {
    std::string attributes = "\x1b[0";
    int count = 1;
    auto add = [&](bool on, const char* text, int args) {
        if (!on) return;
        attributes += text;
        count += args;
    };
    add(style.bold, ";1", 1);
    add(style.italic, ";3", 1);
    add(style.underline == 1, ";4", 1);
    add(style.underline == 2, ";21", 1);
    add(style.underline == 3, ";4:3", 2);
    add(style.blink, ";5", 1);
    add(style.reverse, ";7", 1);
    add(style.strike, ";9", 1);
    if (style.font != 0) {
        attributes += ';';
        append_number(attributes, 10u + style.font);
        ++count;
    }
    std::string colors;
    append_color(colors, style.fg, true);
    append_color(colors, style.bg, false);
    count += static_cast<int>(std::count(colors.begin(), colors.end(), ';'));
    out += attributes;
    if (count > 16) {
        out += "m\x1b[";
        colors.erase(0, 1);
    }
    out += colors;
    out += 'm';
}

void append_csi(std::string& out, unsigned count, char final) {
    out += "\x1b[";
    append_number(out, count);
    out += final;
}

// Walks a row's stored cells in order, keeping the offset of their combining marks.
class RowReader {
public:
    explicit RowReader(const Row& row) : row_(row) {}

    // The stored cell at `col`, or an empty default one past the stored cells.
    const Row::StoredCell& at(std::size_t col) {
        static const Row::StoredCell empty{0, NO_ATTRIBUTES, 1, 0};
        while (next_ < col && next_ < row_.cells.size()) offset_ += row_.cells[next_++].combining;
        return col < row_.cells.size() ? row_.cells[col] : empty;
    }
    const CellAttributes& attributes(const Row::StoredCell& cell) const {
        static const CellAttributes plain{};
        return cell.attributes == NO_ATTRIBUTES ? plain : row_.attributes_of(cell);
    }
    void append_text(std::string& out, const Row::StoredCell& cell) const {
        append_utf8(out, cell.ch);
        for (std::size_t n = 0; n < cell.combining; ++n) append_utf8(out, row_.extras[offset_ + n]);
    }
    std::size_t stored() const { return row_.cells.size(); }

private:
    static constexpr std::uint16_t NO_ATTRIBUTES = 0xffff;  // cells past the stored ones

    const Row& row_;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
};

// How a row's end is written as plain text.
enum class RowEnd {
    KEEP,  // every cell, blanks too
    TRIM,  // without trailing blanks
    JOIN,  // the row goes on in the next one: without the cells never written
};

void plain_row(const Row& row, std::size_t first, std::size_t last, RowEnd end, std::string& line) {
    RowReader reader(row);
    for (std::size_t col = first; col <= last; ++col) {
        const Row::StoredCell& cell = reader.at(col);
        if (cell.width == 0) continue;
        if (cell.ch == 0) {
            if (col >= reader.stored() && end != RowEnd::KEEP) break;
            line += ' ';
        } else {
            reader.append_text(line, cell);
        }
    }
    if (end == RowEnd::TRIM) line.erase(line.find_last_not_of(' ') + 1);
}

void append_link(std::string& out, const Hyperlink* link) {
    out += "\x1b]8;";
    if (link && !link->id.empty()) out += "id=" + link->id;
    out += ';';
    if (link) out += link->uri;
    out += "\x1b\\";
}

void vt_row(const LinkList& links, const Row& row, std::size_t first, std::size_t last, Emitted& emitted,
            std::string& out) {
    RowReader reader(row);
    std::size_t col = first;
    while (col <= last) {
        const Row::StoredCell& cell = reader.at(col);
        if (cell.width == 0) {
            ++col;
            continue;
        }
        const CellAttributes& attributes = reader.attributes(cell);
        if (cell.ch == 0) {
            // A run of untouched cells: skip it, or erase it with its pen.
            const Style& style = attributes.style;
            std::size_t end = col;
            while (end <= last && reader.at(end).ch == 0 && reader.at(end).width != 0 &&
                   reader.attributes(reader.at(end)).style == style)
                ++end;
            bool trailing = end > last || end >= reader.stored();
            auto count = static_cast<unsigned>(end - col);
            if (!(style == Style{})) {
                if (!(emitted.pen == style)) append_sgr(out, emitted.pen = style);
                append_csi(out, count, 'X');
            }
            if (!trailing) append_csi(out, count, 'C');
            if (trailing && style == Style{}) break;
            col = end;
            continue;
        }
        emitted.set(links, attributes, out);
        reader.append_text(out, cell);
        ++col;
    }
}

// Whether written out, `row` leaves the cursor where the terminal replaying it
// wraps on the first glyph of `next`: past its last column, or on the last column
// before a wide glyph.
bool wraps_into(const Row& row, const Row& next, std::size_t cols) {
    if (next.cells.empty() || next.cells[0].ch == 0) return false;
    auto written = [&](std::size_t col) {
        return col < row.size() && (row.cells[col].ch != 0 || row.cells[col].width == 0);
    };
    return written(cols - 1) || (cols >= 2 && next.cells[0].width == 2 && written(cols - 2));
}

// A wrap that scrolls paints the new row with the pen of the glyph that wrapped;
// the cells the row did not store were blank, so blank them again.
void clear_after_wrap(const Row& row, std::size_t cols, Emitted& emitted, std::string& out) {
    const Style& first = row.attributes_of(row.cells[0]).style;
    if (row.size() >= cols || (first.fg == Color{} && first.bg == Color{})) return;
    append_sgr(out, emitted.pen = Style{});
    out += '\r';
    append_csi(out, static_cast<unsigned>(row.size()), 'C');
    out += "\x1b[K";
}

int cursor_style_code(CursorShape shape, bool blink) {
    switch (shape) {
    case CursorShape::UNDERLINE: return blink ? 3 : 4;
    case CursorShape::BAR: return blink ? 5 : 6;
    case CursorShape::BLOCK: break;
    }
    return blink ? 1 : 2;
}

// Designations and shift that differ from a fresh terminal's.
void append_charsets(const Charsets& charsets, std::string& out) {
    if (charsets.g0 != 'B') (out += "\x1b(") += charsets.g0;
    if (charsets.g1 != 'B') (out += "\x1b)") += charsets.g1;
    if (charsets.shifted) out += '\x0e';
}

void append_cursor_style(CursorShape shape, bool blink, std::string& out) {
    append_csi(out, static_cast<unsigned>(cursor_style_code(shape, blink)), ' ');
    out += 'q';
}

bool is_alternate_screen_mode(std::uint16_t number) { return number == 47 || number == 1047 || number == 1049; }

void append_extras(const State& state, const FormatterExtra& extra, std::string& out) {
    if (extra.palette) {
        for (unsigned index = 0; index < 256; ++index) {
            if (!state.palette.changed(static_cast<std::uint8_t>(index))) continue;
            out += "\x1b]4;";
            append_number(out, index);
            out += ';' + color_spec(state.palette.get(static_cast<std::uint8_t>(index))) + "\x1b\\";
        }
    }
    if (extra.modes) {
        for (const ModeInfo& mode : Modes::known()) {
            bool value = *state.modes.get(mode.number, mode.ansi);
            if (value == mode.initial || is_alternate_screen_mode(mode.number) || mode.number == 66) continue;
            out += mode.ansi ? "\x1b[" : "\x1b[?";
            append_number(out, mode.number);
            out += value ? 'h' : 'l';
        }
    }
    if (extra.scrolling_region && state.region_bottom != 0) {
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(state.region_top + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(state.region_bottom));
        out += 'r';
    }
    if (extra.tabstops) {
        bool standard = true;
        for (std::size_t col = 0; col < state.tabstops.size(); ++col) standard &= state.tabstops[col] == (col % 8 == 0);
        if (!standard) {
            out += "\x1b[3g";
            for (std::size_t col = 0; col < state.tabstops.size(); ++col) {
                if (!state.tabstops[col]) continue;
                append_csi(out, static_cast<unsigned>(col + 1), 'G');
                out += "\x1bH";
            }
        }
    }
    if (extra.screen.charsets) append_charsets(state.charsets, out);
    if (extra.keyboard && state.keypad_application) out += "\x1b=";
    if (extra.screen.kitty_keyboard && state.kitty_flags != 0) {
        out += "\x1b[>";
        append_number(out, state.kitty_flags);
        out += 'u';
    }
    if (extra.screen.cursor) {
        VTermPos pos = state.cursor_position();
        int row = pos.row;
        if (*state.modes.get(6, false) && state.region_bottom != 0) row -= state.region_top;
        out += "\x1b[";
        append_number(out, static_cast<unsigned>(std::max(row, 0) + 1));
        out += ';';
        append_number(out, static_cast<unsigned>(std::clamp(pos.col, 0, state.cols() - 1) + 1));
        out += 'H';
        if (state.cursor_shape != state.initial_shape || state.cursor_blink != state.initial_blink)
            append_cursor_style(state.cursor_shape, state.cursor_blink, out);
    }
    if (extra.screen.style) {
        Style pen = state.pen();
        if (!(pen == Style{})) append_sgr(out, pen);
    }
    if (extra.screen.protection && state.protection) out += "\x1b[1\"q";
    if (extra.screen.hyperlink && state.link != 0) append_link(out, state.links.find(state.link));
    if (extra.pwd && !state.pwd.empty()) out += "\x1b]7;" + state.pwd + "\x1b\\";
}

// Lines `first` to `last` of the selection: history rows, then rows of `screen`.
void append_lines(const State& state, const std::vector<ScreenLine>& screen, const FormatterTerminalOptions& options,
                  const Selection& selection, std::size_t first, std::size_t last, Emitted& emitted, std::string& out) {
    const std::size_t history = state.history.size();
    const auto cols = static_cast<std::size_t>(state.cols());
    const bool vt = options.emit == FormatterFormat::VT;
    VtRows rows(cols, options.unwrap && !selection.rectangle);
    std::size_t newlines = 0;
    // Taken in turn, so that the previous screen row stays readable while the next is taken.
    std::array<Row, 2> screen_rows;
    std::size_t screen_rows_taken = 0;
    const Row* previous = nullptr;
    for (std::size_t line = first; line <= last; ++line) {
        const Row* row = nullptr;
        if (line < history) {
            row = &state.history[line];
        } else {
            Row& taken = screen_rows[screen_rows_taken++ % 2];
            taken = row_from_line(screen[line - history]);
            row = &taken;
        }
        const bool joined = previous && previous->wrapped && options.unwrap && !selection.rectangle;
        std::size_t from = selection.rectangle || line == first ? selection.start.x : 0;
        std::size_t to = selection.rectangle || line == last ? selection.end.x : cols - 1;
        if (from > to) std::swap(from, to);
        if (vt) {
            rows.add(state.links.list(), *row, from, to, emitted, out);
        } else {
            if (previous && !joined) ++newlines;
            const bool joins_next = row->wrapped && options.unwrap && !selection.rectangle && line != last;
            std::string text;
            plain_row(*row, from, to, !options.trim ? RowEnd::KEEP : joins_next ? RowEnd::JOIN : RowEnd::TRIM, text);
            if (!options.trim || !text.empty()) {
                out.append(newlines, '\n');
                newlines = 0;
                out += text;
            }
        }
        previous = row;
    }
}

// DECSC's saved state, written so the replaying terminal saves the same; `enter`
// switches to the alternate screen at the moment of saving, as 1049 does.
void append_saved_cursor(const State& state, std::string_view enter, Emitted& emitted, std::string& out) {
    const SavedCursor& saved = state.saved;
    out += "\x1b[";
    append_number(out, static_cast<unsigned>(saved.pos.row + 1));
    out += ';';
    append_number(out, static_cast<unsigned>(saved.pos.col + 1));
    out += 'H';
    emitted.set(state.links.list(), {saved.pen, 0, saved.protection}, out);
    const bool shaped = saved.shape != state.initial_shape || saved.blink != state.initial_blink;
    if (!saved.visible) out += "\x1b[?25l";
    if (shaped) append_cursor_style(saved.shape, saved.blink, out);
    append_charsets(saved.charsets, out);
    out += "\x1b"
           "7";
    out += enter;
    // Back to a fresh terminal's state: what follows sets the present one.
    emitted.reset(state.links.list(), out);
    if (!saved.visible) out += "\x1b[?25h";
    if (shaped) append_cursor_style(state.initial_shape, state.initial_blink, out);
    if (!(saved.charsets == Charsets{})) out += saved.charsets.shifted ? "\x1b(B\x1b)B\x0f" : "\x1b(B\x1b)B";
}

// The last cell of the screen.
GridRef selection_end(const State& state) {
    return {PointTag::ACTIVE, static_cast<std::uint16_t>(state.cols() - 1),
            static_cast<std::uint32_t>(state.rows() - 1)};
}

}  // namespace

void Emitted::set(const LinkList& links, const CellAttributes& want, std::string& out) {
    if (!(pen == want.style)) append_sgr(out, pen = want.style);
    if (link != want.link) append_link(out, find_link(links, link = want.link));
    if (protected_cell != want.protected_cell) {
        protected_cell = want.protected_cell;
        out += protected_cell ? "\x1b[1\"q" : "\x1b[0\"q";
    }
}

void Emitted::reset(const LinkList& links, std::string& out) {
    if (!(pen == Style{})) out += "\x1b[0m";
    pen = Style{};
    set(links, CellAttributes{}, out);
}

void VtRows::add(const LinkList& links, const Row& row, std::size_t from, std::size_t to, Emitted& emitted,
                 std::string& out) {
    const bool joined = previous_ && previous_->wrapped && unwrap_;
    const bool wraps = joined && wraps_into(*previous_, row, cols_);
    if (previous_ && !wraps) {
        if (!(emitted.pen == Style{})) append_sgr(out, emitted.pen = Style{});
        out += "\r\n";
    }
    vt_row(links, row, from, to, emitted, out);
    if (wraps) clear_after_wrap(row, cols_, emitted, out);
    previous_ = &row;
}

void append_screen_start(const State& state, const FormatterExtra& extra, Emitted& emitted, std::string& out,
                         const std::function<void(Emitted&, std::string&)>& primary_rows) {
    // The primary screen behind the alternate one comes first, then the switch.
    std::string enter;
    if (extra.modes && state.altscreen) {
        out += "\x1b[H\x1b[2J";
        primary_rows(emitted, out);
        enter = "\x1b[?";
        append_number(enter, *state.modes.get(1049, false) ? 1049 : *state.modes.get(1047, false) ? 1047 : 47);
        enter += 'h';
    }
    if (extra.screen.cursor && state.saved.valid)
        append_saved_cursor(state, enter, emitted, out);
    else
        out += enter;
    if (extra.screen.cursor) out += "\x1b[H\x1b[2J";
}

void append_vt_end(const State& state, const FormatterExtra& extra, Emitted& emitted, std::string& out) {
    emitted.reset(state.links.list(), out);
    append_extras(state, extra, out);
}

std::expected<std::string, Result> Terminal::format(const FormatterTerminalOptions& options) const {
    const State& state = *state_;
    const std::size_t history = state.history.size();
    const auto rows = static_cast<std::size_t>(state.rows());
    auto line_of = [&](const GridRef& ref) { return ref.tag == PointTag::HISTORY ? ref.y : history + ref.y; };

    Selection selection{{PointTag::HISTORY, 0, 0}, selection_end(state)};
    if (history == 0) selection.start.tag = PointTag::ACTIVE;
    if (options.selection) {
        selection = *options.selection;
        for (const GridRef& ref : {selection.start, selection.end})
            if (!grid_ref({ref.tag, ref.x, ref.y})) return std::unexpected(Result::INVALID_VALUE);
    }
    std::size_t first = line_of(selection.start), last = line_of(selection.end);
    if (first > last || (first == last && selection.start.x > selection.end.x))
        return std::unexpected(Result::INVALID_VALUE);

    std::string out;
    Emitted emitted;
    const bool vt = options.emit == FormatterFormat::VT;
    if (vt && first >= history)
        append_screen_start(state, options.extra, emitted, out, [&](Emitted& primary, std::string& to) {
            const Selection whole{{PointTag::ACTIVE, 0, 0}, selection_end(state)};
            append_lines(state, state.primary, options, whole, history, history + rows - 1, primary, to);
            primary.reset(state.links.list(), to);
        });
    append_lines(state, state.lines(), options, selection, first, last, emitted, out);
    if (vt) append_vt_end(state, options.extra, emitted, out);
    return out;
}

}  // namespace vt
