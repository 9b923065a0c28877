#include "vt/links.h"

#include <algorithm>

namespace vt {
namespace {

constexpr std::size_t SWEEP_FLOOR = 1024;

}  // namespace

LinkTable::LinkTable() : links_(1) {}

std::string LinkTable::key(std::string_view id, std::string_view uri) {
    std::string key;
    key.reserve(id.size() + 1 + uri.size());
    key.append(id);
    key += '\0';
    key.append(uri);
    return key;
}

std::uint32_t LinkTable::intern(std::string_view id, std::string_view uri) {
    auto [at, added] = index_.try_emplace(key(id, uri), static_cast<std::uint32_t>(links_.size()));
    if (added) links_.push_back({std::string(id), std::string(uri)});
    return at->second;
}

const Hyperlink* LinkTable::find(std::uint32_t index) const {
    return index == 0 || index >= links_.size() ? nullptr : &links_[index];
}

bool LinkTable::wants_sweep() const { return links_.size() > std::max(SWEEP_FLOOR, 2 * kept_at_last_sweep_); }

std::vector<std::uint32_t> LinkTable::sweep(const std::vector<bool>& used) {
    std::vector<std::uint32_t> renumbered(links_.size(), 0);
    std::vector<Hyperlink> kept(1);
    index_.clear();
    for (std::size_t old = 1; old < links_.size(); ++old) {
        if (old >= used.size() || !used[old]) continue;
        renumbered[old] = static_cast<std::uint32_t>(kept.size());
        index_.emplace(key(links_[old].id, links_[old].uri), renumbered[old]);
        kept.push_back(std::move(links_[old]));
    }
    links_ = std::move(kept);
    kept_at_last_sweep_ = links_.size();
    return renumbered;
}

}  // namespace vt
