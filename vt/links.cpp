/*
 * Keeps each distinct pair of id and URI once in a shared list and hands out its position there as
 * the index. Lookups go from a hash to candidate indexes and then compare the text in the list,
 * since different pairs can share a hash. Changes go through own(), which copies the list while a
 * reader still holds it. Only sweep() drops links, and it renumbers the rest, so stored indexes
 * must be translated through the vector it returns.
 */
#include "vt/links.h"

#include <algorithm>
#include <atomic>
#include <functional>

namespace vt {
namespace {

constexpr std::size_t SWEEP_FLOOR = 1024;
// What a link's place in the index costs besides the link: a node of the map.
constexpr std::size_t INDEX_ENTRY_BYTES = 32;
// The bytes of new links that pay for a sweep that finds no room.
constexpr std::size_t ROOM_SWEEP_STEP = 1024 * 1024;

}  // namespace

// One empty entry takes index 0, so the first real link gets 1.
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

std::size_t LinkTable::hash(std::string_view id, std::string_view uri) {
    const std::size_t of_id = std::hash<std::string_view>{}(id);
    return of_id ^ (std::hash<std::string_view>{}(uri) + 0x9e3779b97f4a7c15u + (of_id << 6) + (of_id >> 2));
}

std::size_t LinkTable::cost(std::string_view id, std::string_view uri) {
    return sizeof(Hyperlink) + INDEX_ENTRY_BYTES + id.size() + uri.size();
}

std::uint32_t LinkTable::intern(std::string_view id, std::string_view uri, std::size_t room) {
    const std::size_t key = hash(id, uri);
    for (auto [at, end] = index_.equal_range(key); at != end; ++at) {
        const Hyperlink& known = (*links_)[at->second];
        if (known.id == id && known.uri == uri) return at->second;
    }
    const std::size_t bytes = cost(id, uri);
    // Counted before the room check, so that refused links also bring the next sweep for room
    // closer.
    offered_since_sweep_ += bytes;
    if (bytes_ + bytes > room) return 0;
    const auto index = static_cast<std::uint32_t>(links_->size());
    own().push_back({std::string(id), std::string(uri)});
    index_.emplace(key, index);
    bytes_ += bytes;
    return index;
}

// With 600 entries left by the last sweep the next is due above 1200; with 100, above 1024.
bool LinkTable::wants_sweep() const { return links_->size() > std::max(SWEEP_FLOOR, 2 * kept_at_last_sweep_); }

bool LinkTable::may_sweep_for_room() const { return offered_since_sweep_ >= ROOM_SWEEP_STEP; }

std::vector<std::uint32_t> LinkTable::sweep(const std::vector<bool>& used) {
    LinkList& links = own();
    std::vector<std::uint32_t> renumbered(links.size(), 0);
    LinkList kept(1);
    index_.clear();
    bytes_ = 0;
    for (std::size_t old = 1; old < links.size(); ++old) {
        // A link past the end of `used` counts as unused.
        if (old >= used.size() || !used[old]) continue;
        renumbered[old] = static_cast<std::uint32_t>(kept.size());
        // Hash and cost read the text, so both come before the move below takes it away.
        index_.emplace(hash(links[old].id, links[old].uri), renumbered[old]);
        bytes_ += cost(links[old]);
        kept.push_back(std::move(links[old]));
    }
    links = std::move(kept);
    kept_at_last_sweep_ = links.size();
    offered_since_sweep_ = 0;
    return renumbered;
}

}  // namespace vt
