#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "vt/row.h"

namespace vt {

// A cell position in a sequence of rows. The column may be one past the last one:
// a wrap is pending there.
struct RowPosition {
    std::size_t row = 0;
    std::size_t col = 0;
};

// Rewraps rows (oldest first) to `cols` columns: a row that ended by auto-wrap and
// the rows its text went on in become one line again, cut anew at the new width.
// `cursor`, when given, moves with the cell it is on. `first_of`, a row's index, becomes
// the index of the row its first cell went to.
std::deque<Row> reflow(std::deque<Row> rows, std::size_t cols, std::optional<RowPosition>& cursor,
                       std::size_t& first_of);

}  // namespace vt
