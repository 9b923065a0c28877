#include "vt/row.h"

namespace vt {
namespace {

constexpr std::uint32_t RIGHT_HALF = 0xffffffff;  // libvterm's mark of a wide character's second cell

bool same_color(const VTermColor& a, const VTermColor& b) {
    if (a.type != b.type) return false;
    if (a.type & VTERM_COLOR_DEFAULT_MASK) return true;
    if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool same_attributes(const VTermScreenCellAttrs& a, const VTermScreenCellAttrs& b) {
    return a.bold == b.bold && a.underline == b.underline && a.italic == b.italic && a.blink == b.blink &&
           a.reverse == b.reverse && a.strike == b.strike && a.font == b.font;
}

// Same pen, compared on libvterm's cells without converting them: rows are copied
// on every scrolled line, so this is the hot path.
bool same_pen(const VTermScreenCell& a, const VTermScreenCell& b) {
    return same_attributes(a.attrs, b.attrs) && same_color(a.fg, b.fg) && same_color(a.bg, b.bg);
}

bool empty_default(const VTermScreenCell& cell) {
    static const VTermScreenCellAttrs plain{};
    return cell.chars[0] == 0 && same_attributes(cell.attrs, plain) && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) &&
           VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

VTermColor color_to_vterm(const Color& color, bool foreground) {
    VTermColor out{};
    switch (color.kind) {
    case Color::Kind::DEFAULT:
        vterm_color_indexed(&out, 0);
        out.type |= foreground ? VTERM_COLOR_DEFAULT_FG : VTERM_COLOR_DEFAULT_BG;
        break;
    case Color::Kind::PALETTE:
        vterm_color_indexed(&out, color.index);
        break;
    case Color::Kind::RGB:
        vterm_color_rgb(&out, color.r, color.g, color.b);
        break;
    }
    return out;
}

}  // namespace

Color color_from_vterm(const VTermColor& color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) return {Color::Kind::PALETTE, color.indexed.idx, 0, 0, 0};
    return {Color::Kind::RGB, 0, color.rgb.red, color.rgb.green, color.rgb.blue};
}

Style style_from_cell(const VTermScreenCell& cell) {
    Style style;
    style.fg = color_from_vterm(cell.fg, true);
    style.bg = color_from_vterm(cell.bg, false);
    style.underline = static_cast<std::uint8_t>(cell.attrs.underline);
    style.font = static_cast<std::uint8_t>(cell.attrs.font);
    style.bold = cell.attrs.bold;
    style.italic = cell.attrs.italic;
    style.blink = cell.attrs.blink;
    style.reverse = cell.attrs.reverse;
    style.strike = cell.attrs.strike;
    return style;
}

std::size_t Row::bytes() const {
    return sizeof(Row) + cells.capacity() * sizeof(StoredCell) + styles.capacity() * sizeof(Style) +
           extras.capacity() * sizeof(char32_t);
}

Cell Row::cell(std::size_t col) const {
    if (col >= cells.size()) return {};
    std::size_t offset = 0;
    for (std::size_t i = 0; i < col; ++i) offset += cells[i].combining;
    const StoredCell& stored = cells[col];
    Cell out;
    out.width = stored.width;
    out.style = styles[stored.style];
    if (stored.ch != 0) {
        out.text.push_back(stored.ch);
        out.text.append(extras, offset, stored.combining);
    }
    return out;
}

Row row_from_cells(const VTermScreenCell* cells, int count) {
    int used = count;
    while (used > 0 && empty_default(cells[used - 1])) --used;
    Row row;
    row.cells.reserve(static_cast<std::size_t>(used));
    std::size_t extra_count = 0;
    for (int col = 0; col < used; ++col) {
        const VTermScreenCell& cell = cells[col];
        Row::StoredCell stored;
        std::size_t index = 0;
        if (col > 0 && same_pen(cell, cells[col - 1])) {
            index = row.cells.back().style;
        } else {
            Style style = style_from_cell(cell);
            while (index < row.styles.size() && !(row.styles[index] == style)) ++index;
            if (index == row.styles.size()) row.styles.push_back(style);
        }
        stored.style = static_cast<std::uint16_t>(index);
        if (cell.chars[0] == RIGHT_HALF) {
            stored.width = 0;
        } else {
            stored.ch = cell.chars[0];
            stored.width = static_cast<std::uint8_t>(cell.width);
            if (stored.ch != 0) {
                int n = 1;
                while (n < VTERM_MAX_CHARS_PER_CELL && cell.chars[n] != 0) ++n;
                stored.combining = static_cast<std::uint8_t>(n - 1);
                extra_count += stored.combining;
            }
        }
        row.cells.push_back(stored);
    }
    if (extra_count > 0) {
        row.extras.reserve(extra_count);
        for (int col = 0; col < used; ++col)
            for (int n = 1; n <= row.cells[col].combining; ++n) row.extras.push_back(cells[col].chars[n]);
    }
    row.styles.shrink_to_fit();
    return row;
}

void row_to_cells(const Row& row, VTermScreenCell* cells, int count) {
    std::size_t offset = 0;
    for (int col = 0; col < count; ++col) {
        VTermScreenCell& out = cells[col];
        out = VTermScreenCell{};
        Style style;
        if (static_cast<std::size_t>(col) < row.cells.size()) {
            const Row::StoredCell& stored = row.cells[col];
            style = row.styles[stored.style];
            out.chars[0] = stored.width == 0 ? RIGHT_HALF : stored.ch;
            for (int n = 0; n < stored.combining; ++n) out.chars[n + 1] = row.extras[offset + n];
            offset += stored.combining;
            // A wide character that no longer fits is shown as a blank.
            out.width = stored.width == 2 && col + 1 < count ? 2 : 1;
            if (stored.width == 2 && col + 1 >= count) out.chars[0] = 0;
        } else {
            out.width = 1;
        }
        out.fg = color_to_vterm(style.fg, true);
        out.bg = color_to_vterm(style.bg, false);
        out.attrs.bold = style.bold;
        out.attrs.underline = style.underline;
        out.attrs.italic = style.italic;
        out.attrs.blink = style.blink;
        out.attrs.reverse = style.reverse;
        out.attrs.strike = style.strike;
        out.attrs.font = style.font;
    }
}

}  // namespace vt
