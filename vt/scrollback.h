#pragma once

#include <cstddef>
#include <deque>

#include "vt/row.h"

namespace vt {

class LinkTable;

// The rows that scrolled off the top of the primary screen, oldest first, held
// within a byte limit: the oldest rows are dropped to make room. A row costs its cells and
// the text of the links it uses, so that long links cannot fill memory past the limit.
class Scrollback {
public:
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

    std::size_t size() const { return rows_.size(); }
    std::size_t bytes() const { return bytes_; }
    const Row& operator[](std::size_t index) const { return rows_[index]; }
    // For changes that leave what the row costs as it is (its marks, its links).
    Row& at(std::size_t index) { return rows_[index]; }
    Row& newest() { return rows_.back(); }

private:
    void trim();
    std::size_t cost(const Row& row) const;

    std::deque<Row> rows_;
    std::size_t bytes_ = 0;
    std::size_t limit_ = 10'000'000;
    const LinkTable* links_ = nullptr;
};

}  // namespace vt
