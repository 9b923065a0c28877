#include "vt/links.h"

#include <algorithm>
#include <atomic>

namespace vt {
namespace {

constexpr std::size_t SWEEP_FLOOR = 1024;

}  // namespace

LinkTable::LinkTable() : links_(std::make_shared<LinkList>(1)) {}

const Hyperlink* find_link(const LinkList& links, std::uint32_t index) {
    return index == 0 || index >= links.size() ? nullptr : &links[index];
}

LinkList& LinkTable::own() {
    if (links_.use_count() > 1) links_ = std::make_shared<LinkList>(*links_);
    // Whatever a reader that let go did with the list is done before it changes.
    std::atomic_thread_fence(std::memory_order_acquire);
    return *links_;
}

std::string LinkTable::key(std::string_view id, std::string_view uri) {
    std::string key;
    key.reserve(id.size() + 1 + uri.size());
    key.append(id);
    key += '\0';
    key.append(uri);
    return key;
}

std::uint32_t LinkTable::intern(std::string_view id, std::string_view uri) {
    auto [at, added] = index_.try_emplace(key(id, uri), static_cast<std::uint32_t>(links_->size()));
    if (added) own().push_back({std::string(id), std::string(uri)});
    return at->second;
}

bool LinkTable::wants_sweep() const { return links_->size() > std::max(SWEEP_FLOOR, 2 * kept_at_last_sweep_); }

std::vector<std::uint32_t> LinkTable::sweep(const std::vector<bool>& used) {
    LinkList& links = own();
    std::vector<std::uint32_t> renumbered(links.size(), 0);
    LinkList kept(1);
    index_.clear();
    for (std::size_t old = 1; old < links.size(); ++old) {
        if (old >= used.size() || !used[old]) continue;
        renumbered[old] = static_cast<std::uint32_t>(kept.size());
        index_.emplace(key(links[old].id, links[old].uri), renumbered[old]);
        kept.push_back(std::move(links[old]));
    }
    links = std::move(kept);
    kept_at_last_sweep_ = links.size();
    return renumbered;
}

}  // namespace vt
