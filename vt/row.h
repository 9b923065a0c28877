#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <vterm.h>

#include "vt/terminal.h"

namespace vt {

// One row of cells, stored compactly: a row of the scrollback, or a copy of a
// screen row taken for formatting. Empty cells at the end are not stored.
struct Row {
    struct StoredCell {
        char32_t ch = 0;           // 0: nothing written; the right half of a wide character too
        std::uint16_t style = 0;   // index into `styles`
        std::uint8_t width = 1;    // 0 for the right half of a wide character
        std::uint8_t combining = 0;  // further code points, in `extras` in cell order
    };

    std::vector<StoredCell> cells;
    std::vector<Style> styles;
    std::u32string extras;

    // What the row costs the scrollback.
    std::size_t bytes() const;
    std::size_t size() const { return cells.size(); }
    // The cell at `col` (empty beyond the stored cells).
    Cell cell(std::size_t col) const;
    // The style of a stored cell.
    const Style& style_of(const StoredCell& cell) const { return styles[cell.style]; }
};

// One cell of the live screen.
struct ScreenCell {
    std::array<char32_t, VTERM_MAX_CHARS_PER_CELL> chars{};  // chars[0] == 0: nothing written
    std::uint8_t width = 1;  // 2 for a wide character, 0 for its right half
    bool protected_cell = false;
    Style style;

    bool blank() const { return chars[0] == 0 && width == 1 && style == Style{}; }
};

using ScreenLine = std::vector<ScreenCell>;

Row row_from_line(const ScreenLine& line);
// Fills `line` (already as wide as the screen) from a stored row.
void line_from_row(const Row& row, ScreenLine& line);
Cell cell_from_screen(const ScreenCell& cell);
Color color_from_vterm(const VTermColor& color, bool foreground);

}  // namespace vt
