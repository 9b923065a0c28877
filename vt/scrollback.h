#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "vt/row.h"

namespace vt {

class LinkTable;

// The rows that scrolled off the top of the primary screen, oldest first, held
// within a byte limit: the oldest rows are dropped to make room. A row costs its cells and
// the links it uses, so that long links cannot fill memory past the limit.
// Rows are kept in blocks that a frozen copy shares: a block is copied before it changes
// while a copy holds it.
class Scrollback {
    using Block = std::vector<Row>;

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
    // All rows, leaving the scrollback empty; and putting rows back in their place.
    std::deque<Row> take();
    void replace(std::deque<Row> rows);
    Frozen frozen() const;

    std::size_t size() const { return size_; }
    std::size_t bytes() const { return bytes_; }
    // The part of bytes() that is the rows' links.
    std::size_t link_bytes() const { return link_bytes_; }
    const Row& operator[](std::size_t index) const;
    // For changes that leave what the row costs as it is (its marks, its links).
    Row& at(std::size_t index);
    Row& newest() { return at(size_ - 1); }

private:
    static constexpr std::size_t BLOCK_ROWS = 64;

    struct Cost {
        std::size_t cells = 0, links = 0;
    };

    void trim();
    Cost cost(const Row& row) const;
    void charge(const Cost& cost);
    void refund(const Cost& cost);
    // Whether a frozen copy holds the block; one that does is never changed.
    static bool shared(const std::shared_ptr<Block>& block);
    // The block to change: a copy of it first while a frozen copy shares it.
    Block& own(std::size_t block);
    void append(Row row);

    // Every block but the last is full; the first one's rows before `front_` were dropped.
    std::deque<std::shared_ptr<Block>> blocks_;
    std::size_t front_ = 0, size_ = 0;
    std::size_t bytes_ = 0, link_bytes_ = 0;
    std::size_t limit_ = 10'000'000;
    const LinkTable* links_ = nullptr;
};

}  // namespace vt
