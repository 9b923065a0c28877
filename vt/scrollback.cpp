#include "vt/scrollback.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "vt/links.h"

namespace vt {
namespace {

template <typename Blocks>
const Row& row_in(const Blocks& blocks, std::size_t at, std::size_t block_rows) {
    return (*blocks[at / block_rows])[at % block_rows];
}

}  // namespace

const Row& Scrollback::Frozen::operator[](std::size_t index) const {
    return row_in(blocks_, front_ + index, BLOCK_ROWS);
}
const Row& Scrollback::operator[](std::size_t index) const { return row_in(blocks_, front_ + index, BLOCK_ROWS); }

Row& Scrollback::at(std::size_t index) {
    const std::size_t at = front_ + index;
    return own(at / BLOCK_ROWS)[at % BLOCK_ROWS];
}

bool Scrollback::shared(const std::shared_ptr<Block>& block) {
    if (block.use_count() > 1) return true;
    // Whatever a reader that let go did with the block is done before it changes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return false;
}

Scrollback::Block& Scrollback::own(std::size_t block) {
    std::shared_ptr<Block>& held = blocks_[block];
    if (shared(held)) held = std::make_shared<Block>(*held);
    return *held;
}

void Scrollback::set_limit(std::size_t bytes) {
    limit_ = bytes;
    trim();
}

void Scrollback::append(Row row) {
    if (blocks_.empty() || blocks_.back()->size() == BLOCK_ROWS) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->reserve(BLOCK_ROWS);
    }
    own(blocks_.size() - 1).push_back(std::move(row));
    ++size_;
}

void Scrollback::push(Row row) {
    const Cost row_cost = cost(row);
    if (row_cost.cells + row_cost.links > limit_) {
        clear();
        return;
    }
    charge(row_cost);
    append(std::move(row));
    trim();
}

bool Scrollback::pop(Row& row) {
    if (size_ == 0) return false;
    Block& last = own(blocks_.size() - 1);
    row = std::move(last.back());
    last.pop_back();
    --size_;
    refund(cost(row));
    if (size_ == 0)
        clear();
    else if (last.empty())
        blocks_.pop_back();
    return true;
}

void Scrollback::clear() {
    blocks_.clear();
    front_ = size_ = bytes_ = link_bytes_ = 0;
}

std::deque<Row> Scrollback::take() {
    std::deque<Row> rows;
    for (std::size_t index = 0; index < size_; ++index) {
        const std::size_t at = front_ + index;
        std::shared_ptr<Block>& block = blocks_[at / BLOCK_ROWS];
        Row& row = (*block)[at % BLOCK_ROWS];
        if (shared(block))
            rows.push_back(row);
        else
            rows.push_back(std::move(row));
    }
    clear();
    return rows;
}

void Scrollback::replace(std::deque<Row> rows) {
    clear();
    for (Row& row : rows) {
        charge(cost(row));
        append(std::move(row));
    }
    trim();
}

Scrollback::Frozen Scrollback::frozen() const {
    Frozen frozen;
    frozen.blocks_.assign(blocks_.begin(), blocks_.end());
    frozen.front_ = front_;
    frozen.size_ = size_;
    return frozen;
}

void Scrollback::trim() {
    while (bytes_ > limit_ && size_ > 0) {
        std::shared_ptr<Block>& first = blocks_.front();
        Row& dropped = (*first)[front_];
        refund(cost(dropped));
        // A block nobody else holds gives the row's memory back now, not with the block.
        if (!shared(first)) dropped = Row{};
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
}

void Scrollback::refund(const Cost& cost) {
    bytes_ -= cost.cells + cost.links;
    link_bytes_ -= cost.links;
}

Scrollback::Cost Scrollback::cost(const Row& row) const {
    Cost cost{row.bytes(), 0};
    if (!links_) return cost;
    const auto& attributes = row.attributes;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (it->link == 0) continue;  // most cells link nowhere
        const bool counted =
            std::any_of(attributes.begin(), it, [&](const CellAttributes& a) { return a.link == it->link; });
        if (counted) continue;
        if (const Hyperlink* link = links_->find(it->link)) cost.links += LinkTable::cost(*link);
    }
    return cost;
}

}  // namespace vt
