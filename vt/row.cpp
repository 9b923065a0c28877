#include "vt/row.h"

namespace vt {

Color color_from_vterm(const VTermColor& color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) return {Color::Kind::PALETTE, color.indexed.idx, 0, 0, 0};
    return {Color::Kind::RGB, 0, color.rgb.red, color.rgb.green, color.rgb.blue};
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

Cell cell_from_screen(const ScreenCell& cell) {
    Cell out;
    out.width = cell.width;
    out.style = cell.style;
    for (char32_t c : cell.chars) {
        if (c == 0) break;
        out.text.push_back(c);
    }
    return out;
}

Row row_from_line(const ScreenLine& line) {
    std::size_t used = line.size();
    while (used > 0 && line[used - 1].blank()) --used;
    Row row;
    row.cells.reserve(used);
    std::size_t extra_count = 0;
    for (std::size_t col = 0; col < used; ++col) {
        const ScreenCell& cell = line[col];
        Row::StoredCell stored;
        std::size_t index = 0;
        if (col > 0 && cell.style == line[col - 1].style) {
            index = row.cells.back().style;
        } else {
            while (index < row.styles.size() && !(row.styles[index] == cell.style)) ++index;
            if (index == row.styles.size()) row.styles.push_back(cell.style);
        }
        stored.style = static_cast<std::uint16_t>(index);
        stored.width = cell.width;
        stored.ch = cell.chars[0];
        if (stored.ch != 0) {
            std::size_t n = 1;
            while (n < cell.chars.size() && cell.chars[n] != 0) ++n;
            stored.combining = static_cast<std::uint8_t>(n - 1);
            extra_count += stored.combining;
        }
        row.cells.push_back(stored);
    }
    if (extra_count > 0) {
        row.extras.reserve(extra_count);
        for (std::size_t col = 0; col < used; ++col)
            for (std::size_t n = 1; n <= row.cells[col].combining; ++n) row.extras.push_back(line[col].chars[n]);
    }
    return row;
}

void line_from_row(const Row& row, ScreenLine& line) {
    std::size_t offset = 0;
    for (std::size_t col = 0; col < line.size(); ++col) {
        ScreenCell& cell = line[col];
        cell = ScreenCell{};
        if (col >= row.cells.size()) continue;
        const Row::StoredCell& stored = row.cells[col];
        cell.style = row.styles[stored.style];
        cell.width = stored.width;
        cell.chars[0] = stored.ch;
        for (std::size_t n = 0; n < stored.combining; ++n) cell.chars[n + 1] = row.extras[offset + n];
        offset += stored.combining;
    }
    // A wide character cut by the right edge is shown as blank.
    if (!line.empty() && line.back().width == 2) line.back() = ScreenCell{{}, 1, false, line.back().style};
    if (!line.empty() && line.front().width == 0) line.front() = ScreenCell{{}, 1, false, line.front().style};
}

}  // namespace vt
