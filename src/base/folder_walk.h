#pragma once

// The walk of a folder tree: each folder's entries in name order, depth first, within bounds on
// its depth and on the entries it visits, entering links to folders only where asked and never
// going round a loop.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "base/fd.h"

namespace base {

struct WalkEntry {
    std::filesystem::path path;
    bool folder = false;    // a folder, or with links followed a link to one
    std::size_t depth = 0;  // 0 for the root's own entries
};

class FolderWalk {
public:
    // Every walk made with this one visits `max_entries` entries in all.
    explicit FolderWalk(std::size_t max_entries) : left_(max_entries) {}

    // Visits the entries below `root`, which is taken as given. A folder entry less than
    // `max_depth` deep is entered, right after its visit, when the visit answers true. With
    // links followed a link to a folder is a folder; with links refused it is an entry like a
    // file. No folder is entered twice, so no link leads round a loop.
    void walk(const std::filesystem::path& root, std::size_t max_depth, Links links,
              const std::function<bool(const WalkEntry&)>& visit);

private:
    // Whether `folder` is one not entered before, now marked as entered.
    bool first_entry(const std::filesystem::path& folder);
    void walk_below(const std::filesystem::path& folder, std::size_t depth, std::size_t max_depth, Links links,
                    const std::function<bool(const WalkEntry&)>& visit);

    std::size_t left_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace base
