/*
 * Holds rows in a deque of fixed-size blocks and keeps their total cost within a byte limit.
 * push() works out what a row costs, trims the oldest rows to make room and appends it; pop()
 * takes the newest back and refunds what was noted when it came. The byte totals, front_ and size_
 * have to change in step with the blocks. Frozen copies share those blocks, so a change to a row
 * goes through own() or a check of shared() first.
 */
#include "vt/scrollback.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <utility>

#include "vt/links.h"
#include "vt/reflow.h"

namespace vt {
namespace {

// `at` counts slots from the start of the first block, dropped rows included, so callers add
// front_. With front_ 10, index 60 gives 70: block 1, slot 6. The division is right only while
// every block but the last has `block_rows` slots.
template <typename Blocks>
const Row& row_in(const Blocks& blocks, std::size_t at, std::size_t block_rows) {
    return (*blocks[at / block_rows])[at % block_rows].row;
}

std::uint32_t held_bytes(std::size_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

const Row& Scrollback::Frozen::operator[](std::size_t index) const {
    return row_in(blocks_, front_ + index, BLOCK_ROWS);
}
const Row& Scrollback::operator[](std::size_t index) const { return row_in(blocks_, front_ + index, BLOCK_ROWS); }

Row& Scrollback::at(std::size_t index) {
    const std::size_t at = front_ + index;
    return own(at / BLOCK_ROWS)[at % BLOCK_ROWS].row;
}

bool Scrollback::shared(const std::shared_ptr<Block>& block) {
    if (block.use_count() > 1) return true;
    // Whatever a reader that let go did with the block is done before it changes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
}

// A frozen copy keeps the old block and the scrollback goes on with the new one, so a reference
// taken into the block earlier may not see later changes.
Scrollback::Block& Scrollback::own(std::size_t block) {
    std::shared_ptr<Block>& held = blocks_[block];
    if (shared(held)) held = std::make_shared<Block>(*held);
    return *held;
}

void Scrollback::set_limit(std::size_t bytes) {
    limit_ = bytes;
    trim();
}

void Scrollback::append(Row row, const Cost& cost) {
    // Dropped rows keep their slots, so size() counts them too and a block fills up after 64 rows
    // whatever front_ is.
    if (blocks_.empty() || blocks_.back()->size() == BLOCK_ROWS) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->reserve(BLOCK_ROWS);
    }
    charge(cost);
    own(blocks_.size() - 1).push_back(Held{std::move(row), held_bytes(cost.cells), held_bytes(cost.links)});
    ++size_;
}

const Row* Scrollback::goes_on_from() const {
    if (size_ == 0) return nullptr;
    const Row& newest = (*this)[size_ - 1];
    return newest.wrapped ? &newest : nullptr;
}

void Scrollback::push(Row row) {
    ++pushed_;
    const Cost row_cost = cost(row, goes_on_from());
    // A row that could not fit even alone is not kept. The older rows go with it, so no gap is
    // left between them and the rows that come next.
    if (row_cost.cells + row_cost.links > limit_) {
        clear();
        return;
    }
    // The oldest go before the row comes, so that it never holds more than the limit.
    trim(row_cost.cells + row_cost.links, 1);
    append(std::move(row), row_cost);
}

bool Scrollback::pop(Row& row) {
    if (size_ == 0) return false;
    Block& last = own(blocks_.size() - 1);
    refund(last.back());
    row = std::move(last.back().row);
    last.pop_back();
    --size_;
    // Dropped slots may still stand before the last row: with front_ 5 and six slots, this pop
    // leaves five, so last.empty() is false and only clear() removes the block and resets front_.
    if (size_ == 0)
        clear();
    else if (last.empty())
        blocks_.pop_back();
    return true;
}

// pushed_ and peak_bytes_ run on, as they tell of the whole past and not of what is held now.
void Scrollback::clear() {
    blocks_.clear();
    front_ = size_ = bytes_ = link_bytes_ = 0;
}

void Scrollback::rewrap(std::size_t cols, std::deque<Row> newer) {
    // The rows rewrapped so far, oldest first, and what they cost.
    std::deque<Held> rewrapped;
    std::size_t held = 0;
    bool full = false;
    // Puts rows before those rewrapped, the newest first, while they fit; the oldest rows not
    // rewrapped yet make room first.
    const auto hold = [&](std::deque<Row> rows) {
        std::vector<Cost> costs(rows.size());
        // The first row is charged as the start of a line, the others by whether the row above
        // wraps into them.
        for (std::size_t index = 0; index < rows.size(); ++index)
            costs[index] = cost(rows[index], index > 0 && rows[index - 1].wrapped ? &rows[index - 1] : nullptr);
        for (std::size_t index = rows.size(); index-- > 0 && !full;) {
            const std::size_t bytes = costs[index].cells + costs[index].links;
            // Full means the rewrapped rows alone would pass the limit, with nothing older left to
            // give up for them.
            full = held + bytes > limit_ || rewrapped.size() + 1 > most_rows();
            if (full) break;
            trim(held + bytes, rewrapped.size() + 1);
            held += bytes;
            rewrapped.push_front(
                Held{std::move(rows[index]), held_bytes(costs[index].cells), held_bytes(costs[index].links)});
            peak_bytes_ = std::max(peak_bytes_, bytes_ + held);
        }
    };
    hold(std::move(newer));
    while (!full && size_ > 0) {
        // The newest line: its last row, and the rows before it that wrap into it.
        std::deque<Row> line(1);
        pop(line.front());
        while (goes_on_from()) pop(line.emplace_front());
        std::optional<RowPosition> no_cursor;
        std::size_t first = 0;
        hold(reflow(std::move(line), cols, no_cursor, first));
    }
    // Rows still here are older than the one that did not fit, so they go. The rewrapped rows are
    // within the limit by now and need no trim, and pushed_ does not count them again.
    clear();
    for (; !rewrapped.empty(); rewrapped.pop_front())
        append(std::move(rewrapped.front().row), {rewrapped.front().cells, rewrapped.front().links});
}

Scrollback::Frozen Scrollback::frozen() const {
    Frozen frozen;
    frozen.blocks_.assign(blocks_.begin(), blocks_.end());
    frozen.front_ = front_;
    frozen.size_ = size_;
    return frozen;
}

void Scrollback::trim(std::size_t besides, std::size_t rows_besides) {
    // `besides` is room for rows not in the totals yet. Emptying the scrollback ends the loop even
    // if they do not fit.
    while ((bytes_ + besides > limit_ || size_ + rows_besides > most_rows()) && size_ > 0) {
        std::shared_ptr<Block>& first = blocks_.front();
        Held& dropped = (*first)[front_];
        refund(dropped);
        // A block nobody else holds gives the row's memory back now, not with the block.
        if (!shared(first)) dropped.row = Row{};
        ++front_;
        --size_;
        if (front_ == first->size()) {
            blocks_.pop_front();
            front_ = 0;
        }
    }
}

void Scrollback::charge(const Cost& cost) {
    bytes_ += cost.cells + cost.links;
    link_bytes_ += cost.links;
    peak_bytes_ = std::max(peak_bytes_, bytes_);
}

// Takes off the noted cost and does not work it out again: the row before or the link table may
// have changed since, and the totals would drift.
void Scrollback::refund(const Held& held) {
    bytes_ -= held.cells + held.links;
    link_bytes_ -= held.links;
}

Scrollback::Cost Scrollback::cost(const Row& row, const Row* before) const {
    Cost cost{row.cells.size() * sizeof(Row::StoredCell) + row.extras.size() * sizeof(char32_t), 0};
    // Only the first row of a line pays the row overhead, so a line cut into three rows pays it
    // once.
    if (!before) cost.cells += sizeof(Row);
    // Each change of attributes along the line, wherever the rows cut it.
    const CellAttributes* previous =
        before && !before->cells.empty() ? &before->attributes_of(before->cells.back()) : nullptr;
    for (std::size_t col = 0; col < row.cells.size(); ++col) {
        // A row keeps equal attributes once, so equal indexes are equal attributes.
        if (col > 0 && row.cells[col].attributes == row.cells[col - 1].attributes) continue;
        const CellAttributes& attributes = row.attributes_of(row.cells[col]);
        // Compared by value, since indexes of two different rows cannot be compared. Cells with
        // links 0, 5, 5, 0, 5 and otherwise equal attributes make four changes and pay for link 5
        // twice, once for each stretch.
        const bool changed = !previous || !(attributes == *previous);
        const bool new_link = attributes.link != 0 && (!previous || previous->link != attributes.link);
        previous = &attributes;
        if (!changed) continue;
        cost.cells += sizeof(CellAttributes);
        if (!new_link || !links_) continue;
        if (const Hyperlink* link = links_->find(attributes.link)) cost.links += LinkTable::cost(*link);
    }
    return cost;
}

}  // namespace vt
