#include "vt/reflow.h"

#include <algorithm>
#include <utility>

namespace vt {
namespace {

// Lays the cells of one line out into rows of a width.
class LineWriter {
public:
    LineWriter(std::deque<Row>& out, std::size_t cols) : out_(out), cols_(cols) {}

    // Where the next cell of `span` columns goes.
    RowPosition next(std::size_t span) {
        if (width_ > 0 && width_ + span > cols_) finish(true);
        return {out_.size(), width_};
    }
    RowPosition end() const { return {out_.size(), width_}; }

    void put(const Row& from, std::size_t col, std::size_t marks) {
        const Row::StoredCell& cell = from.cells[col];
        const bool wide = cell.width == 2 && col + 1 < from.size() && from.cells[col + 1].width == 0;
        if (wide ? cols_ < 2 : cell.width != 1) {
            // Half of a wide character without its other half, or a wide character
            // in a single column, shows as blank.
            next(1);
            row_.append_blank(from.attributes_of(cell));
            ++width_;
            return;
        }
        next(wide ? 2 : 1);
        row_.append(from, cell, marks);
        if (wide) row_.append(from, from.cells[col + 1], marks + cell.combining);
        width_ += wide ? 2 : 1;
    }

    void finish(bool wrapped) {
        row_.wrapped = wrapped;
        row_.cells.shrink_to_fit();
        row_.attributes.shrink_to_fit();
        row_.extras.shrink_to_fit();
        out_.push_back(std::move(row_));
        row_ = Row{};
        width_ = 0;
    }

private:
    std::deque<Row>& out_;
    std::size_t cols_;
    Row row_;
    std::size_t width_ = 0;
};

}  // namespace

std::deque<Row> reflow(std::deque<Row> rows, std::size_t cols, std::optional<RowPosition>& cursor,
                       std::size_t& first_of) {
    std::deque<Row> out;
    std::optional<RowPosition> moved;
    std::optional<std::size_t> first_went;
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        while (last + 1 < rows.size() && rows[last].wrapped) ++last;
        const bool has_cursor = cursor && cursor->row >= first && cursor->row <= last;

        if (first == last && rows[first].size() <= cols) {
            // A line that fits stays as it is.
            if (has_cursor) moved = RowPosition{out.size(), cursor->col};
            if (first == first_of) first_went = out.size();
            out.push_back(std::move(rows[first]));
            ++first;
            continue;
        }

        // Cells never written at the line's end (the pen's colour an erase or a
        // scroll left there) would only make rows of nothing.
        Row& tail = rows[last];
        while (!tail.cells.empty() && tail.cells.back().ch == 0 && tail.cells.back().width == 1) tail.cells.pop_back();

        LineWriter writer(out, cols);
        for (std::size_t index = first; index <= last; ++index) {
            const Row& row = rows[index];
            const bool cursor_row = has_cursor && cursor->row == index;
            if (index == first_of) first_went = writer.end().row;
            std::size_t marks = 0;
            for (std::size_t col = 0; col < row.size(); ++col) {
                const Row::StoredCell& cell = row.cells[col];
                const bool right_half = cell.width == 0 && col > 0 && row.cells[col - 1].width == 2;
                if (!right_half) {
                    if (cursor_row && (cursor->col == col || (cell.width == 2 && cursor->col == col + 1))) {
                        RowPosition at = writer.next(cell.width == 2 && cols >= 2 ? 2 : 1);
                        moved = RowPosition{at.row, at.col + (cursor->col - col)};
                    }
                    writer.put(row, col, marks);
                    if (index == first_of && col == 0) first_went = writer.end().row;
                }
                marks += cell.combining;
            }
            if (cursor_row && cursor->col == 0 && moved && moved->row != writer.end().row) {
                // A cursor at the start of a row that is cut in several stands where a carriage
                // return left it: the line feed that mostly follows goes below the row's text,
                // not into it.
                moved = RowPosition{writer.end().row, 0};
            } else if (cursor_row && cursor->col >= row.size()) {
                // Past the row's text: as far past the line's end, within the row.
                RowPosition at = writer.end();
                std::size_t beyond = index == last ? cursor->col - row.size() : 0;
                moved = RowPosition{at.row, beyond > 0 ? std::min(at.col + beyond, cols - 1) : at.col};
            }
        }
        writer.finish(rows[last].wrapped);
        first = last + 1;
    }
    if (cursor) cursor = moved;
    first_of = first_went.value_or(out.size());
    return out;
}

}  // namespace vt
