#pragma once

#include <algorithm>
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
    bool protected_cell = false;  // DECSCA: selective erase leaves it
    std::uint32_t link = 0;       // index into the terminal's link table, 0 for none
    bool operator==(const CellAttributes&) const = default;
};
// The flag fills the byte after the style, before the link's alignment: every cell of every
// written line carries these, and the parse walks them.
static_assert(sizeof(CellAttributes) == 24);

// One row of cells, stored compactly: a row of the scrollback, or a copy of a
// screen row taken for formatting. Empty cells at the end are not stored.
struct Row {
    struct StoredCell {
        char32_t ch = 0;               // 0: nothing written; the right half of a wide character too
        std::uint16_t attributes = 0;  // index into `attributes`
        std::uint8_t width = 1;        // 0 for the right half of a wide character
        std::uint8_t combining = 0;    // further code points, in `extras` in cell order
    };

    std::vector<StoredCell> cells;
    std::vector<CellAttributes> attributes;
    std::u32string extras;
    bool wrapped = false;  // the row ended by auto-wrap: its text goes on in the next row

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

// One cell of the live screen. Its combining marks, rare, are kept by its line.
struct ScreenCell {
    char32_t ch = 0;  // 0: nothing written
    CellAttributes attributes;
    std::uint16_t marks = 0;  // 1 + the index of the cell's marks in its line, 0 for none
    std::uint8_t width = 1;   // 2 for a wide character, 0 for its right half

    bool blank() const { return ch == 0 && width == 1 && attributes == CellAttributes{}; }
};
static_assert(sizeof(ScreenCell) == 32);

// One row of the live screen. A row never written, or erased back to blanks,
// stores no cells: most of a screen is empty most of the time.
class ScreenLine {
public:
    ScreenLine() = default;
    explicit ScreenLine(std::size_t width) : width_(static_cast<std::uint16_t>(width)) {}

    bool wrapped = false;

    std::size_t size() const { return width_; }
    // Whether the line may show differently since the damage was last cleared: any change
    // of its cells marks it, and it keeps the mark when it moves.
    bool damaged() const { return damaged_; }
    void mark_damaged() { damaged_ = true; }
    void clear_damage() { damaged_ = false; }
    // The cell at `col`, blank where nothing is stored.
    const ScreenCell& operator[](std::size_t col) const { return col < cells_.size() ? cells_[col] : BLANK; }
    // The stored cells: none, or the whole width.
    std::span<const ScreenCell> stored() const { return cells_; }
    std::span<ScreenCell> stored() {
        damaged_ = true;
        written_end_ = width_;
        return cells_;
    }
    // Every cell from here on is blank, so a search for the line's end starts here: every
    // line that scrolls into the history is searched, and most end well before the edge.
    std::size_t written_end() const { return written_end_; }
    // All the cells, stored from now on, to change them.
    std::span<ScreenCell> store() { return store_to(width_); }
    // The same, for a change that leaves every cell from `end` on as blank as it was.
    std::span<ScreenCell> store_to(std::size_t end) {
        damaged_ = true;
        if (cells_.empty()) cells_.resize(width_);
        written_end_ = std::max(written_end_, static_cast<std::uint16_t>(end));
        return cells_;
    }
    // Every cell from `col` on has been made blank.
    void blanked_from(std::size_t col) { written_end_ = std::min(written_end_, static_cast<std::uint16_t>(col)); }
    // Back to blanks, giving the cells up.
    void clear() {
        damaged_ = true;
        cells_ = {};
        marks_ = {};
        written_end_ = 0;
    }
    void resize(std::size_t width);

    // The combining marks of one of this line's cells.
    std::span<const char32_t> marks_of(const ScreenCell& cell) const;
    // Writes a character, then its combining marks, into the cell at `col`.
    void set_text(std::size_t col, std::span<const char32_t> text) {
        ScreenCell& cell = store_to(col + 1)[col];
        cell.marks = 0;
        cell.ch = text.empty() ? 0 : text[0];
        if (text.size() > 1) cell.marks = add_marks(text.subspan(1));
    }
    // Copies the cell at `col` of another line into the same column of this one.
    void copy_cell(const ScreenLine& from, std::size_t col);

private:
    using Marks = std::array<char32_t, VTERM_MAX_CHARS_PER_CELL - 1>;  // unused places 0

    std::uint16_t add_marks(std::span<const char32_t> marks);
    // Drops the marks no cell refers to any more.
    void compact_marks();

    static const ScreenCell BLANK;
    std::vector<ScreenCell> cells_;
    std::vector<Marks> marks_;  // overwritten cells leave theirs until the next compaction
    std::uint16_t width_ = 0;
    std::uint16_t written_end_ = 0;
    bool damaged_ = true;
};

Row row_from_line(const ScreenLine& line);
// A screen line `width` wide showing a stored row.
ScreenLine line_from_row(const Row& row, std::size_t width);
Color color_from_vterm(const VTermColor& color, bool foreground);

}  // namespace vt
