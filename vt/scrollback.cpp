#include "vt/scrollback.h"

#include <algorithm>
#include <utility>

#include "vt/links.h"

namespace vt {

void Scrollback::set_limit(std::size_t bytes) {
    limit_ = bytes;
    trim();
}

void Scrollback::push(Row row) {
    const std::size_t row_cost = cost(row);
    if (row_cost > limit_) {
        clear();
        return;
    }
    bytes_ += row_cost;
    rows_.push_back(std::move(row));
    trim();
}

bool Scrollback::pop(Row& row) {
    if (rows_.empty()) return false;
    row = std::move(rows_.back());
    rows_.pop_back();
    bytes_ -= cost(row);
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
    for (const Row& row : rows_) bytes_ += cost(row);
    trim();
}

void Scrollback::trim() {
    while (bytes_ > limit_ && !rows_.empty()) {
        bytes_ -= cost(rows_.front());
        rows_.pop_front();
    }
}

std::size_t Scrollback::cost(const Row& row) const {
    std::size_t bytes = row.bytes();
    if (!links_) return bytes;
    const auto& attributes = row.attributes;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const bool counted = std::any_of(attributes.begin(), it, [&](const CellAttributes& a) { return a.link == it->link; });
        if (counted) continue;
        if (const Hyperlink* link = links_->find(it->link)) bytes += link->id.size() + link->uri.size();
    }
    return bytes;
}

}  // namespace vt
