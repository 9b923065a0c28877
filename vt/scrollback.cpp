#include "vt/scrollback.h"

#include <utility>

namespace vt {

void Scrollback::set_limit(std::size_t bytes) {
    limit_ = bytes;
    trim();
}

void Scrollback::push(Row row) {
    std::size_t cost = row.bytes();
    if (cost > limit_) {
        clear();
        return;
    }
    bytes_ += cost;
    rows_.push_back(std::move(row));
    trim();
}

bool Scrollback::pop(Row& row) {
    if (rows_.empty()) return false;
    row = std::move(rows_.back());
    rows_.pop_back();
    bytes_ -= row.bytes();
    return true;
}

void Scrollback::clear() {
    rows_.clear();
    bytes_ = 0;
}

std::deque<Row> Scrollback::take() {
    bytes_ = 0;
    return std::exchange(rows_, {});
}

void Scrollback::replace(std::deque<Row> rows) {
    rows_ = std::move(rows);
    bytes_ = 0;
    for (const Row& row : rows_) bytes_ += row.bytes();
    trim();
}

void Scrollback::trim() {
    while (bytes_ > limit_ && !rows_.empty()) {
        bytes_ -= rows_.front().bytes();
        rows_.pop_front();
    }
}

}  // namespace vt
