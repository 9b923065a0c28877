#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt {

// An OSC 8 link with a longer URI or id is dropped, as common terminals do.
inline constexpr std::size_t MAX_LINK_URI_BYTES = 2083;
inline constexpr std::size_t MAX_LINK_ID_BYTES = 250;

// An OSC 8 link as a program opened it.
struct Hyperlink {
    std::string id;  // the id= parameter, empty when none was given
    std::string uri;
};

// Links by index, index 0 standing for no link.
using LinkList = std::vector<Hyperlink>;
// Null for index 0 or an index not in the list.
const Hyperlink* find_link(const LinkList& links, std::uint32_t index);

// The links cells refer to, by index; index 0 is no link. The same id and URI get
// the same index, so a program that repeats a link costs nothing more.
class LinkTable {
public:
    LinkTable();

    // The link's index; 0 for a new one that would take the table past `room` bytes.
    std::uint32_t intern(std::string_view id, std::string_view uri, std::size_t room);
    const Hyperlink* find(std::uint32_t index) const { return find_link(*links_, index); }
    const LinkList& list() const { return *links_; }
    // The links as they are now, for a reader on any thread: the table changes a copy
    // from then on, never these.
    std::shared_ptr<const LinkList> shared() const { return links_; }

    // What a link costs in memory: its text and its place in the table.
    static std::size_t cost(std::string_view id, std::string_view uri);
    static std::size_t cost(const Hyperlink& link) { return cost(link.id, link.uri); }
    // What the table's links cost.
    std::size_t bytes() const { return bytes_; }
    // Whether links that no cell uses may have piled up enough to be worth a sweep.
    bool wants_sweep() const;
    // Whether a sweep may make room for links refused: once enough new links came since
    // the last one that its cost is shared out among them.
    bool may_sweep_for_room() const;
    // Keeps the links marked in `used` (indexed like the table) and gives each old
    // index its new one (0 for a link dropped).
    std::vector<std::uint32_t> sweep(const std::vector<bool>& used);
    std::size_t size() const { return links_->size(); }

private:
    static std::size_t hash(std::string_view id, std::string_view uri);
    // The list to change: a copy of it first while a reader shares it.
    LinkList& own();

    std::shared_ptr<LinkList> links_;
    // Indexes by the hash of their link: the text is the list's alone.
    std::unordered_multimap<std::size_t, std::uint32_t> index_;
    std::size_t bytes_ = 0;
    std::size_t kept_at_last_sweep_ = 0;
    std::size_t offered_since_sweep_ = 0;  // bytes of the new links asked for since
};

}  // namespace vt
