/*
 * Converts lines between ScreenLine, whose cells point to slots of combining marks, and Row, a
 * compact form with a table of distinct attributes and the marks of all its cells run together in
 * `extras`. row_from_line() and line_from_row() translate whole lines, while append() and
 * append_blank() build a Row cell by cell. A Row's cell stores only how many marks it has, so
 * their place is found by adding up the counts of the cells before it. The marks must therefore
 * stay in column order.
 */
#include "vt/row.h"

#include <algorithm>

namespace vt {

Color color_from_vterm(const VTermColor& color, bool foreground) {
    // Defaults are tested first, because in libvterm a default colour also carries an indexed or
    // RGB type.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return {};
    if (VTERM_COLOR_IS_INDEXED(&color)) return {Color::Kind::PALETTE, color.indexed.idx, 0, 0, 0};
    return {Color::Kind::RGB, 0, color.rgb.red, color.rgb.green, color.rgb.blue};
}

Cell Row::cell(std::size_t col) const {
    // A column past the stored cells reads as a default cell.
    if (col >= cells.size()) return {};
    std::size_t offset = 0;
    for (std::size_t i = 0; i < col; ++i) offset += cells[i].combining;
    const StoredCell& stored = cells[col];
    Cell out;
    out.width = stored.width;
    out.style = attributes_of(stored).style;
    out.protected_cell = attributes_of(stored).protected_cell;
    if (stored.ch != 0) {
        out.text.push_back(stored.ch);
        out.text.append(extras, offset, stored.combining);
    }
    return out;
}

std::uint16_t Row::attributes_index(const CellAttributes& with) {
    // Trying the last cell's entry first spares a run of equal cells the search through the table.
    if (!cells.empty() && attributes_of(cells.back()) == with) return cells.back().attributes;
    std::size_t index = 0;
    while (index < attributes.size() && !(attributes[index] == with)) ++index;
    if (index == attributes.size()) attributes.push_back(with);
    return static_cast<std::uint16_t>(index);
}

// `marks` is where the cell's marks begin in `from.extras`. The attribute index is looked up anew,
// since the copied one refers to the other row's table.
void Row::append(const Row& from, const StoredCell& cell, std::size_t marks) {
    StoredCell stored = cell;
    stored.attributes = attributes_index(from.attributes_of(cell));
    extras.append(from.extras, marks, cell.combining);
    cells.push_back(stored);
}

void Row::append_blank(const CellAttributes& with) {
    StoredCell stored;
    stored.attributes = attributes_index(with);
    cells.push_back(stored);
}

const ScreenCell ScreenLine::BLANK{};

void ScreenLine::resize(std::size_t width) {
    damaged_ = true;
    width_ = static_cast<std::uint16_t>(width);
    blanked_from(width);
    if (!cells_.empty()) cells_.resize(width);
}

std::span<const char32_t> ScreenLine::marks_of(const ScreenCell& cell) const {
    if (cell.marks == 0) return {};
    const Marks& marks = marks_[cell.marks - 1];
    // The marks end at the first 0, or at the end of a full slot.
    return std::span(marks).first(static_cast<std::size_t>(std::find(marks.begin(), marks.end(), 0) - marks.begin()));
}

void ScreenLine::copy_cell(const ScreenLine& from, std::size_t col) {
    ScreenCell& cell = store_to(col + 1)[col];
    cell = from[col];
    // The copied number refers to a slot of the other line. It is cleared before add_marks(),
    // which may compact and would take it for one of this line's own.
    cell.marks = 0;
    if (from[col].marks != 0) cell.marks = add_marks(from.marks_of(from[col]));
}

std::uint16_t ScreenLine::add_marks(std::span<const char32_t> marks) {
    // Twice the width before compacting keeps rewriting marked cells cheap; the
    // limit keeps every index within a cell's field.
    if (marks_.size() >= std::min<std::size_t>(2 * std::size_t{width_}, 0xffff)) compact_marks();
    Marks& added = marks_.emplace_back();
    std::copy(marks.begin(), marks.end(), added.begin());
    // The size after adding is the slot's number counted from 1, which leaves 0 to mean no marks.
    return static_cast<std::uint16_t>(marks_.size());
}

// Drops the slots no cell refers to any more and renumbers the others in column order, so at most
// one slot a cell remains.
void ScreenLine::compact_marks() {
    std::vector<Marks> kept;
    for (ScreenCell& cell : cells_) {
        if (cell.marks == 0) continue;
        kept.push_back(marks_[cell.marks - 1]);
        cell.marks = static_cast<std::uint16_t>(kept.size());
    }
    marks_ = std::move(kept);
}

Row row_from_line(const ScreenLine& line) {
    const std::span<const ScreenCell> cells = line.stored();
    std::size_t used = std::min(cells.size(), line.written_end());
    while (used > 0 && cells[used - 1].blank()) --used;
    Row row;
    row.wrapped = line.wrapped;
    // Sized once and filled in place: this runs for every line that scrolls into the history.
    row.cells.resize(used);
    Row::StoredCell* const out = row.cells.data();
    std::size_t extra_count = 0;
    std::uint16_t index = 0;
    for (std::size_t col = 0; col < used; ++col) {
        const ScreenCell& cell = cells[col];
        // Only a cell that differs from its left neighbour searches the table; the others reuse
        // `index`.
        if (col == 0 || !(cell.attributes == cells[col - 1].attributes)) {
            std::size_t found = 0;
            while (found < row.attributes.size() && !(row.attributes[found] == cell.attributes)) ++found;
            if (found == row.attributes.size()) row.attributes.push_back(cell.attributes);
            index = static_cast<std::uint16_t>(found);
        }
        Row::StoredCell& stored = out[col];
        stored.attributes = index;
        stored.width = cell.width;
        stored.ch = cell.ch;
        stored.combining = cell.marks == 0 ? 0 : static_cast<std::uint8_t>(line.marks_of(cell).size());
        extra_count += stored.combining;
    }
    // The first pass counted the marks, so `extras` is allocated once, and not at all for a line
    // without them.
    if (extra_count > 0) {
        row.extras.reserve(extra_count);
        for (std::size_t col = 0; col < used; ++col) {
            const std::span<const char32_t> marks = line.marks_of(cells[col]);
            row.extras.append(marks.begin(), marks.end());
        }
    }
    return row;
}

ScreenLine line_from_row(const Row& row, std::size_t width) {
    ScreenLine line(width);
    line.wrapped = row.wrapped;
    // Leaves before the edge checks at the end, which need stored cells.
    if (row.cells.empty()) return line;
    const std::span<ScreenCell> cells = line.store();
    std::size_t offset = 0;
    // Cells beyond `width` are cut off, and a shorter row leaves the remaining columns as they
    // are.
    for (std::size_t col = 0; col < width && col < row.cells.size(); ++col) {
        ScreenCell& cell = cells[col];
        const Row::StoredCell& stored = row.cells[col];
        cell.attributes = row.attributes_of(stored);
        cell.width = stored.width;
        // The base character goes first and its marks after it: a letter with two marks passes
        // three code points to set_text().
        std::array<char32_t, VTERM_MAX_CHARS_PER_CELL> text{stored.ch};
        std::copy_n(row.extras.begin() + static_cast<std::ptrdiff_t>(offset), stored.combining, text.begin() + 1);
        line.set_text(col, std::span(text).first(1 + std::size_t{stored.combining}));
        // Moves on to where the next cell's marks begin.
        offset += stored.combining;
    }
    // A wide character cut by the right edge is shown as blank.
    auto blank_keeping_attributes = [](ScreenCell& cell) { cell = ScreenCell{.attributes = cell.attributes}; };
    if (cells.back().width == 2) blank_keeping_attributes(cells.back());
    // A right half in the first column has no left half to belong to, so it is blanked as well.
    if (cells.front().width == 0) blank_keeping_attributes(cells.front());
    return line;
}

}  // namespace vt
