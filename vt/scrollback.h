#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "vt/row.h"

namespace vt {

class LinkTable;

// The rows that scrolled off the top of the primary screen, oldest first, held
// within a byte limit: the oldest rows are dropped to make room. A line costs its text (its
// cells, each change of their attributes, the links they use, so that long links cannot fill
// memory past the limit) and one row's overhead, whatever the width cuts it into: no change of
// width down to a few columns drops what fitted before it. Below that the rows' own memory bounds
// how many are held.
// Rows are kept in blocks that a frozen copy shares: a block is copied before it changes
// while a copy holds it.
class Scrollback {
    // A row and what it was charged when it came, which its neighbours decided.
    struct Held {
        Row row;
        std::uint32_t cells = 0, links = 0;
    };
    using Block = std::vector<Held>;

public:
    // The rows as they stood when it was taken. Taking one copies a pointer per block, and
    // it may be read on any thread while the scrollback goes on changing.
    class Frozen {
    public:
        std::size_t size() const { return size_; }
        const Row& operator[](std::size_t index) const;

    private:
        friend class Scrollback;
        std::vector<std::shared_ptr<const Block>> blocks_;
        std::size_t front_ = 0, size_ = 0;
    };

    void set_limit(std::size_t bytes);
    // The table whose links rows refer to; a link costs the same as long as a row uses it.
    void count_links_of(const LinkTable& links) { links_ = &links; }
    void push(Row row);
    // Takes the newest row back (the screen grew taller); false when empty.
    bool pop(Row& row);
    void clear();
    // Rewraps the rows to `cols` columns and puts `newer` after them. Line by line from the
    // newest back, each given up as it is rewrapped, and stopping at the limit: what it holds
    // meanwhile never passes the limit.
    void rewrap(std::size_t cols, std::deque<Row> newer);
    Frozen frozen() const;

    std::size_t size() const { return size_; }
    // Rows ever pushed in: once it is full, as many of the oldest go as come, and its size stays.
    std::uint64_t pushed() const { return pushed_; }
    std::size_t bytes() const { return bytes_; }
    // The part of bytes() that is the rows' links.
    std::size_t link_bytes() const { return link_bytes_; }
    // The most it has held at once, a rewrap's rows on their way included.
    std::size_t peak_bytes() const { return peak_bytes_; }
    const Row& operator[](std::size_t index) const;
    // For changes that leave what the row costs as it is (its marks, its links).
    Row& at(std::size_t index);
    Row& newest() { return at(size_ - 1); }

private:
    static constexpr std::size_t BLOCK_ROWS = 64;
    static constexpr std::size_t ROW_SHARE = 40;

    struct Cost {
        std::size_t cells = 0, links = 0;
    };

    // Drops the oldest rows while they and `besides`, in `rows_besides` rows, pass the limit.
    void trim(std::size_t besides = 0, std::size_t rows_besides = 0);
    // A row takes some 150 bytes of its own besides its text: one for each 40 bytes of the limit
    // at most, so that the rows of a column or two hold no more than about four times the limit.
    std::size_t most_rows() const { return limit_ / ROW_SHARE; }
    // What a row costs after `before`, the row its line goes on from (none: the row starts a line).
    Cost cost(const Row& row, const Row* before) const;
    const Row* goes_on_from() const;  // the newest row, when a row pushed now goes on its line
    void charge(const Cost& cost);
    void refund(const Held& held);
    // Whether a frozen copy holds the block; one that does is never changed.
    static bool shared(const std::shared_ptr<Block>& block);
    // The block to change: a copy of it first while a frozen copy shares it.
    Block& own(std::size_t block);
    void append(Row row, const Cost& cost);

    // Every block but the last is full; the first one's rows before `front_` were dropped.
    std::deque<std::shared_ptr<Block>> blocks_;
    std::size_t front_ = 0, size_ = 0;
    std::size_t bytes_ = 0, link_bytes_ = 0, peak_bytes_ = 0;
    std::uint64_t pushed_ = 0;
    std::size_t limit_ = 10'000'000;
    const LinkTable* links_ = nullptr;
};

}  // namespace vt
