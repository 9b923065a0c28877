#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vterm.h>

#include "vt/terminal.h"

namespace vt {

// What a cell carries besides its text.
struct CellAttributes {
    Style style;
    std::uint32_t link = 0;  // index into the terminal's link table, 0 for none
    bool protected_cell = false;  // DECSCA: selective erase leaves it
    bool operator==(const CellAttributes&) const = default;
};

// One row of cells, stored compactly: a row of the scrollback, or a copy of a
// screen row taken for formatting. Empty cells at the end are not stored.
struct Row {
    struct StoredCell {
        char32_t ch = 0;             // 0: nothing written; the right half of a wide character too
        std::uint16_t attributes = 0;  // index into `attributes`
        std::uint8_t width = 1;      // 0 for the right half of a wide character
        std::uint8_t combining = 0;  // further code points, in `extras` in cell order
    };

    std::vector<StoredCell> cells;
    std::vector<CellAttributes> attributes;
    std::u32string extras;
    bool wrapped = false;  // the row ended by auto-wrap: its text goes on in the next row

    // What the row costs the scrollback.
    std::size_t bytes() const;
    std::size_t size() const { return cells.size(); }
    // The cell at `col` (empty beyond the stored cells), its link as an index.
    Cell cell(std::size_t col) const;
    const CellAttributes& attributes_of(const StoredCell& cell) const { return attributes[cell.attributes]; }
    // Appends a cell, its combining marks starting at `marks` in `from.extras`.
    void append(const Row& from, const StoredCell& cell, std::size_t marks);
    // Appends an empty cell with these attributes.
    void append_blank(const CellAttributes& with);

private:
    std::uint16_t attributes_index(const CellAttributes& with);
};

// One cell of the live screen.
struct ScreenCell {
    std::array<char32_t, VTERM_MAX_CHARS_PER_CELL> chars{};  // chars[0] == 0: nothing written
    std::uint8_t width = 1;  // 2 for a wide character, 0 for its right half
    CellAttributes attributes;

    bool blank() const { return chars[0] == 0 && width == 1 && attributes == CellAttributes{}; }
};

// One row of the live screen. A row never written, or erased back to blanks,
// stores no cells: most of a screen is empty most of the time.
class ScreenLine {
public:
    ScreenLine() = default;
    explicit ScreenLine(std::size_t width) : width_(static_cast<std::uint16_t>(width)) {}

    bool wrapped = false;

    std::size_t size() const { return width_; }
    // The cell at `col`, blank where nothing is stored.
    const ScreenCell& operator[](std::size_t col) const { return col < cells_.size() ? cells_[col] : BLANK; }
    // The stored cells: none, or the whole width.
    std::span<const ScreenCell> stored() const { return cells_; }
    std::span<ScreenCell> stored() { return cells_; }
    // All the cells, stored from now on, to change them.
    std::span<ScreenCell> store() {
        if (cells_.empty()) cells_.resize(width_);
        return cells_;
    }
    // Back to blanks, giving the cells up.
    void clear() { cells_ = {}; }
    void resize(std::size_t width);

private:
    static const ScreenCell BLANK;
    std::vector<ScreenCell> cells_;
    std::uint16_t width_ = 0;
};

Row row_from_line(const ScreenLine& line);
// A screen line `width` wide showing a stored row.
ScreenLine line_from_row(const Row& row, std::size_t width);
Color color_from_vterm(const VTermColor& color, bool foreground);

}  // namespace vt
