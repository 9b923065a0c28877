#pragma once

// The walk of a folder tree: each folder's entries in name order, depth first, within bounds on
// its depth and on the entries it visits, entering links to folders only where asked and never
// going round a loop.

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <utility>

#include "base/fd.h"

namespace base {

// The bounds of a walk of a whole tree: no path names a folder deeper, each level taking two
// bytes; and more entries than any tree a person keeps.
constexpr std::size_t whole_tree_depth = PATH_MAX / 2;
constexpr std::size_t whole_tree_entries = 10'000'000;

struct WalkEntry {
    std::filesystem::path path;
    std::filesystem::path relative;  // below the root
    bool folder = false;             // a folder, or with links followed a link to one
    std::size_t depth = 0;           // 0 for the root's own entries
};

// How a walk ended: whether its bounds left anything out, and the first folder it could not list.
struct WalkEnd {
    bool bounded = false;
    std::error_code unlisted;
};

class FolderWalk {
public:
    // Every walk made with this one visits `max_entries` entries in all.
    explicit FolderWalk(std::size_t max_entries) : left_(max_entries) {}

    // Visits the entries below `root`, which is taken as given. A folder entry less than
    // `max_depth` deep is entered, right after its visit, when the visit answers true. With
    // links followed a link to a folder is a folder; with links refused it is an entry like a
    // file. No folder is entered twice, so no link leads round a loop. Each folder is listed
    // whole before its entries are visited, so what a visit adds to it is not visited.
    WalkEnd walk(const std::filesystem::path& root, std::size_t max_depth, Links links,
                 const std::function<bool(const WalkEntry&)>& visit);

private:
    struct Walking;

    // Whether `folder` is one not entered before, now marked as entered.
    bool first_entry(const std::filesystem::path& folder);
    void walk_below(const std::filesystem::path& folder, const std::filesystem::path& relative, std::size_t depth,
                    Walking& walking);

    std::size_t left_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace base
