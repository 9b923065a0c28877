// The live screen: the cells libvterm's state layer writes, moves and erases.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <utility>

#include "vt/reflow.h"
#include "vt/terminal_state.h"

namespace vt {
namespace {

using State = Terminal::State;

void blank(ScreenCell& cell) {
    cell.ch = 0;
    cell.marks = 0;
    cell.width = 1;
}

// Keeps the two halves of a wide character together across the boundary before
// `col`: a half that lost its partner becomes blank.
void mend_wide(ScreenLine& line, int col) {
    const int n = static_cast<int>(line.size());
    if (col > 0 && col <= n && line[col - 1].width == 2 && (col == n || line[col].width != 0))
        blank(line.store_to(0)[col - 1]);
    if (col >= 0 && col < n && line[col].width == 0 && (col == 0 || line[col - 1].width != 2))
        blank(line.store_to(0)[col]);
}

// Mends wide characters cut by the left and right edges of a rectangle that moved.
void mend_edges(std::vector<ScreenLine>& screen, VTermRect rect) {
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        mend_wide(screen[row], rect.start_col);
        mend_wide(screen[row], rect.end_col);
    }
}

// What a move of the rectangle's content by one of the two offsets leaves empty.
VTermRect vacated_by(VTermRect rect, int downward, int rightward) {
    if (downward > 0) rect.start_row = rect.end_row - downward;
    if (downward < 0) rect.end_row = rect.start_row - downward;
    if (rightward > 0) rect.start_col = rect.end_col - rightward;
    if (rightward < 0) rect.end_col = rect.start_col - rightward;
    return rect;
}

// A row of nothing ever written, not even a colour.
bool holds_nothing(const Row& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [&](const Row::StoredCell& cell) {
        return cell.ch == 0 && cell.width == 1 && row.attributes_of(cell) == CellAttributes{};
    });
}

bool is_blank(std::span<const ScreenCell> cells) {
    return std::all_of(cells.begin(), cells.end(), [](const ScreenCell& cell) { return cell.blank(); });
}

// Whether the cells are blank but for columns [first, last).
bool blank_outside(std::span<const ScreenCell> cells, int first, int last) {
    return is_blank(cells.first(static_cast<std::size_t>(first))) &&
           is_blank(cells.subspan(static_cast<std::size_t>(last)));
}

// std::rotate, with a line feed's move of one line done in one pass: std::rotate swaps its
// way through, three moves a line, and this runs at every line feed at the bottom.
template <typename Lines>
void rotate_lines(Lines first, Lines middle, Lines last) {
    if (middle - first == 1) {
        ScreenLine leaving = std::move(*first);
        std::move(middle, last, first);
        *(last - 1) = std::move(leaving);
    } else if (last - middle == 1) {
        ScreenLine leaving = std::move(*middle);
        std::move_backward(first, middle, last);
        *first = std::move(leaving);
    } else {
        std::rotate(first, middle, last);
    }
}

VTermRect clip(VTermRect rect, int rows, int cols) {
    rect.start_row = std::clamp(rect.start_row, 0, rows);
    rect.end_row = std::clamp(rect.end_row, rect.start_row, rows);
    rect.start_col = std::clamp(rect.start_col, 0, cols);
    rect.end_col = std::clamp(rect.end_col, rect.start_col, cols);
    return rect;
}

}  // namespace

ScreenCell State::erased_cell() const {
    // Erasing paints with the pen's colours only, as libvterm's own screen does.
    ScreenCell cell;
    cell.attributes.style.fg = pen_style.fg;
    cell.attributes.style.bg = pen_style.bg;
    return cell;
}

void State::switch_screen(bool alternate_shown) {
    altscreen = alternate_shown;
    damaged_all = true;
    glyph_end.valid = false;
    if (alternate_shown) {
        alternate.assign(primary.size(), ScreenLine(static_cast<std::size_t>(cols())));
    } else {
        alternate.clear();
        alternate.shrink_to_fit();
    }
}

void State::erase(VTermRect rect, bool selective) {
    auto& screen = lines();
    const ScreenCell erased = erased_cell();
    const int width = cols();
    rect = clip(rect, static_cast<int>(screen.size()), width);
    for (int row = rect.start_row; row < rect.end_row; ++row) {
        ScreenLine& line = screen[row];
        const std::span<const ScreenCell> shown = std::as_const(line).stored();
        // The row's end is no longer what auto-wrap left there.
        if (rect.end_col == width) line.wrapped = false;
        // Blanks over a line that stores nothing, or over all it holds, leave nothing to store.
        if (erased.blank() && (shown.empty() || (!selective && blank_outside(shown, rect.start_col, rect.end_col)))) {
            line.clear();
            continue;
        }
        const std::span<ScreenCell> cells = line.store_to(erased.blank() ? 0 : rect.end_col);
        auto first = cells.begin() + rect.start_col, last = cells.begin() + rect.end_col;
        if (selective)
            std::replace_if(
                first, last, [](const ScreenCell& cell) { return !cell.attributes.protected_cell; }, erased);
        else
            std::fill(first, last, erased);
        // Blanks to the end of what was written: the line now ends before them.
        if (erased.blank() && !selective && static_cast<std::size_t>(rect.end_col) >= line.written_end())
            line.blanked_from(static_cast<std::size_t>(rect.start_col));
        mend_wide(line, rect.start_col);
        mend_wide(line, rect.end_col);
    }
}

void State::scroll(VTermRect rect, int downward, int rightward) {
    auto& screen = lines();
    // libvterm can hand over a rectangle that reaches past the screen (a cursor left
    // at column -1); only the part on screen moves.
    rect = clip(rect, static_cast<int>(screen.size()), cols());
    const int height = rect.end_row - rect.start_row;
    const int width = rect.end_col - rect.start_col;
    if (height <= 0 || width <= 0) return;
    const bool full_width = rect.start_col == 0 && rect.end_col == cols();
    const bool into_history = downward > 0 && rect.start_row == 0 && full_width && !altscreen;
    if (into_history)
        for (int row = 0; row < std::min(downward, height); ++row) history.push(row_from_line(screen[row]));
    follow_scroll(rect, downward, full_width, into_history);
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        erase(rect, false);
        return;
    }

    if (downward != 0) {
        auto first = screen.begin() + rect.start_row, last = screen.begin() + rect.end_row;
        if (full_width) {
            // Whole lines change places; nothing is copied.
            rotate_lines(first, downward > 0 ? first + downward : last + downward, last);
            // The whole screen moves as one; lines moved within a region show at new places.
            if (height == rows())
                scrolled += downward;
            else
                std::for_each(first, last, [](ScreenLine& line) { line.mark_damaged(); });
        } else {
            auto move = [&](int to, int from) {
                const ScreenLine& source = screen[from];
                ScreenLine& target = screen[to];
                if (source.stored().empty() && target.stored().empty()) return;
                for (int col = rect.start_col; col < rect.end_col; ++col) target.copy_cell(source, col);
            };
            if (downward > 0)
                for (int row = rect.start_row; row < rect.end_row - downward; ++row) move(row, row + downward);
            else
                for (int row = rect.end_row - 1; row >= rect.start_row - downward; --row) move(row, row + downward);
        }
        erase(vacated_by(rect, downward, 0), false);
        if (!full_width) mend_edges(screen, rect);
    }

    if (rightward != 0) {
        for (int row = rect.start_row; row < rect.end_row; ++row) {
            // Blanks moving over blanks change nothing.
            const std::span<ScreenCell> cells = screen[row].stored();
            if (cells.empty()) continue;
            auto first = cells.begin() + rect.start_col, last = cells.begin() + rect.end_col;
            if (rightward > 0)
                std::move(first + rightward, last, first);
            else
                std::move_backward(first, last + rightward, last);
        }
        erase(vacated_by(rect, 0, rightward), false);
        mend_edges(screen, rect);
    }
}

void State::put_glyph(const VTermGlyphInfo& info, VTermPos pos) {
    auto& screen = lines();
    if (pos.row < 0 || pos.row >= static_cast<int>(screen.size())) return;
    ScreenLine& line = screen[pos.row];
    const int n = static_cast<int>(line.size());
    const int col = pos.col;
    if (col < 0 || col >= n) return;
    const int span = info.width == 2 && col + 1 < n ? 2 : 1;
    if (col == 0) mark_wrap(pos.row, info.width);
    glyph_end = {pos.row, col + span, true};

    // Writing over half of a wide character blanks its other half.
    const std::span<ScreenCell> cells = line.store_to(static_cast<std::size_t>(col + span));
    if (cells[col].width == 0 && col > 0) blank(cells[col - 1]);
    if (col + span < n && cells[col + span].width == 0) blank(cells[col + span]);

    std::size_t length = 0;
    while (length < last_glyph.size() && info.chars[length] != 0) ++length;
    last_glyph = {};
    std::copy_n(info.chars, length, last_glyph.begin());
    last_glyph_width = static_cast<std::uint8_t>(span);
    line.set_text(col, std::span(last_glyph).first(length));
    ScreenCell& cell = cells[col];
    cell.width = static_cast<std::uint8_t>(span);
    // Field by field: a brace-built copy goes through the stack, slower on this path.
    cell.attributes.style = pen_style;
    cell.attributes.link = link;
    cell.attributes.protected_cell = info.protected_cell;
    if (span == 2) {
        ScreenCell& right = cells[col + 1];
        right = ScreenCell{};
        right.width = 0;
        right.attributes = cell.attributes;
    }
}

void State::reflow_primary(int new_cols, VTermPos* cursor) {
    // The screen rewraps with the cursor, and with it the history's line that goes on into it.
    std::deque<Row> rows;
    for (Row row; history.size() > 0 && history[history.size() - 1].wrapped && history.pop(row);)
        rows.push_front(std::move(row));
    const std::size_t screen_rows = primary.size();
    std::optional<RowPosition> at;
    if (cursor)
        at = RowPosition{rows.size() + static_cast<std::size_t>(cursor->row), static_cast<std::size_t>(cursor->col)};
    std::size_t top = rows.size();
    for (const ScreenLine& line : primary) rows.push_back(row_from_line(line));
    const auto width = static_cast<std::size_t>(new_cols);
    rows = reflow(std::move(rows), width, at, top);

    // Lines that take fewer rows than the screen has leave room for the history's newest rows.
    const bool room = rows.size() < screen_rows;
    if (room) {
        history.rewrap(width, {});
        std::size_t pulled = 0;
        for (Row row; rows.size() < screen_rows && history.pop(row); ++pulled) rows.push_front(std::move(row));
        if (at) at->row += pulled;
        top += pulled;
    }

    // The screen shows the newest rows, as many as before, the rest going into the history;
    // but rows the lines grew by take the room of blank rows below the cursor first, so that
    // the top of the screen stays while there is room for all.
    std::size_t shown_end = at ? at->row + 1 : 0;
    for (std::size_t row = rows.size(); row > shown_end; --row)
        if (!holds_nothing(rows[row - 1])) shown_end = row;
    const std::size_t newest = rows.size() > screen_rows ? rows.size() - screen_rows : 0;
    const std::size_t first_on_screen =
        std::min(newest, std::max(top, shown_end > screen_rows ? shown_end - screen_rows : 0));
    for (std::size_t row = 0; row < screen_rows; ++row)
        primary[row] =
            first_on_screen + row < rows.size() ? line_from_row(rows[first_on_screen + row], width) : ScreenLine(width);
    rows.resize(first_on_screen);
    if (!room) history.rewrap(width, std::move(rows));
    if (cursor && at) {
        cursor->row = static_cast<int>(at->row > first_on_screen ? at->row - first_on_screen : 0);
        cursor->col = static_cast<int>(at->col);
    }
}

void State::resize_screen(int new_rows, int new_cols, VTermPos& delta) {
    damaged_all = true;
    const VTermPos cursor = cursor_position();
    const int old_cols = static_cast<int>(primary.front().size());
    // libvterm keeps a pending wrap as the cursor on the last column.
    const bool pending_wrap = glyph_end.valid && glyph_end.col >= old_cols && glyph_end.row == cursor.row &&
                              cursor.col == old_cols - 1 && modes.get(7, false).value_or(true);
    VTermPos target{cursor.row, pending_wrap ? old_cols : cursor.col};
    // A cursor right after the last glyph stays right after it, so that a wide glyph that
    // does not fit in what is left of the row still marks its wrap.
    const bool after_glyph = glyph_end.valid && !pending_wrap;
    glyph_end.valid = false;

    if (new_cols != old_cols) {
        // The primary screen and its history rewrap; the alternate screen is cut.
        reflow_primary(new_cols, altscreen ? nullptr : &target);
        for (ScreenLine& line : alternate) {
            line.resize(static_cast<std::size_t>(new_cols));
            mend_wide(line, new_cols);
        }
    }

    for (auto* buffer : {&primary, &alternate}) {
        if (buffer == &alternate && !altscreen) continue;
        const bool active = buffer == &lines();
        const bool keeps_history = buffer == &primary;
        auto& screen = *buffer;
        const int old_rows = static_cast<int>(screen.size());

        if (new_rows < old_rows) {
            // Blank rows below the cursor go first; then rows from the top, into the history.
            int excess = old_rows - new_rows;
            int drop = 0;
            while (drop < excess && (!active || old_rows - 1 - drop > target.row) &&
                   is_blank(std::as_const(screen[old_rows - 1 - drop]).stored()))
                ++drop;
            screen.resize(static_cast<std::size_t>(old_rows - drop));
            int push = excess - drop;
            for (int row = 0; row < push && keeps_history; ++row) history.push(row_from_line(screen[row]));
            screen.erase(screen.begin(), screen.begin() + push);
            if (active) target.row -= push;
        }

        if (new_rows > static_cast<int>(screen.size())) {
            int extra = new_rows - static_cast<int>(screen.size());
            int popped = 0;
            Row row;
            std::vector<ScreenLine> from_history;
            while (keeps_history && popped < extra && history.pop(row)) {
                from_history.push_back(line_from_row(row, static_cast<std::size_t>(new_cols)));
                ++popped;
            }
            screen.insert(screen.begin(), std::make_move_iterator(from_history.rbegin()),
                          std::make_move_iterator(from_history.rend()));
            screen.resize(static_cast<std::size_t>(new_rows), ScreenLine(static_cast<std::size_t>(new_cols)));
            if (active) target.row += popped;
        }
    }

    // After this callback libvterm steps a pending-wrap cursor one column on when
    // the screen grew wider, then adds the delta. A cursor the reflow left past the last
    // column, after a line as long as rows of the new width, waits to wrap like one.
    const bool wrap_at_edge = target.col >= new_cols;
    target.col = std::min(target.col, new_cols - 1);
    // libvterm bounds the cursor below the last row only; one above the first would
    // have it write before its line table.
    target.row = std::clamp(target.row, 0, new_rows - 1);
    const bool steps = pending_wrap && cursor.col < new_cols - 1;
    delta.row = target.row - cursor.row;
    delta.col = target.col - cursor.col - (steps ? 1 : 0);
    // A cursor still at the right edge keeps its pending wrap. libvterm keeps its own only
    // for a cursor that had one and that it leaves in place; otherwise the next glyph wraps
    // by our hand.
    if (wrap_at_edge && !steps)
        glyph_end = {target.row, new_cols, true, !pending_wrap || delta.row != 0 || delta.col != 0};
    else if (after_glyph && !altscreen)
        glyph_end = {target.row, target.col, true};
}

void State::mark_wrap(int row, int width) {
    // libvterm wraps a glyph that finds the cursor past the last column, or that
    // does not fit in what is left of the row, to column 0 of the next row.
    const bool wraps = glyph_end.valid && glyph_end.row + 1 == row && glyph_end.col + width > cols() &&
                       modes.get(7, false).value_or(true);
    glyph_end.valid = false;
    if (!wraps) return;
    if (glyph_end.row >= 0)
        lines()[static_cast<std::size_t>(glyph_end.row)].wrapped = true;
    else if (history.size() > 0)
        history.newest().wrapped = true;
}

void State::follow_scroll(VTermRect rect, int downward, bool full_width, bool into_history) {
    if (!glyph_end.valid || downward == 0 || glyph_end.row < rect.start_row || glyph_end.row >= rect.end_row) return;
    glyph_end.row -= downward;
    // Still on the screen, or just gone into the history as its newest row.
    bool followed = full_width && glyph_end.row < rect.end_row &&
                    (glyph_end.row >= rect.start_row || (into_history && glyph_end.row == -1));
    if (!followed) glyph_end.valid = false;
}

void State::cursor_moved(VTermPos pos) {
    // Anything but the cursor resting after the last glyph ends a pending wrap.
    if (pos.row != glyph_end.row || pos.col != std::min(glyph_end.col, cols() - 1)) glyph_end.valid = false;
}

}  // namespace vt
