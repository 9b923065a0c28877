/*
 * Walks a folder tree by recursion, listing and sorting each folder before visiting its entries.
 * The remaining entry count and the set of entered folders belong to the object, so a later walk
 * with it continues the same budget and skips folders already entered. How one walk ended is
 * gathered in its own Walking.
 */
#include "base/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace base {

struct FolderWalk::Walking {
    std::size_t max_depth;
    Links links;
    const std::function<bool(const WalkEntry&)>& visit;
    WalkEnd end;
};

WalkEnd FolderWalk::walk(const fs::path& root, std::size_t max_depth, Links links,
                         const std::function<bool(const WalkEntry&)>& visit) {
    Walking walking{max_depth, links, visit, {}};
    // A root that is missing, not a folder or already entered gives the same result as an empty
    // one.
    if (first_entry(root)) walk_below(root, {}, 0, walking);
    return walking.end;
}

bool FolderWalk::first_entry(const fs::path& folder) {
    struct stat info;
    // stat follows links, so a link and its target share one device and inode pair, and whichever
    // comes second is not entered.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return entered_.insert({info.st_dev, info.st_ino}).second;
}

void FolderWalk::walk_below(const fs::path& folder, const fs::path& relative, std::size_t depth, Walking& walking) {
    std::vector<fs::directory_entry> listed;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        // The budget is spent on listing, before sorting: with 5 left and 8 entries, the 5 visited
        // are whichever the file system returned first.
        if (left_ == 0) {
            walking.end.bounded = true;
            break;
        }
        listed.push_back(*it);
        --left_;
    }
    // Entries listed before the error are still visited.
    if (error && !walking.end.unlisted) walking.end.unlisted = error;
    std::sort(listed.begin(), listed.end());
    for (const auto& item : listed) {
        // The listing's own type, where it gave one, spares a look at each entry.
        std::error_code kind_error;
        const auto kind = walking.links == Links::follow ? item.status(kind_error) : item.symlink_status(kind_error);
        // An entry whose type cannot be read counts as no folder but is still visited.
        const WalkEntry entry{item.path(), relative / item.path().filename(), kind.type() == fs::file_type::directory,
                              depth};
        if (!walking.visit(entry) || !entry.folder) continue;
        // A maximum depth of 0 visits the root's entries only, and any folder accepted there marks
        // the walk as bounded, even an empty one.
        if (depth >= walking.max_depth)
            walking.end.bounded = true;
        else if (first_entry(entry.path))
            walk_below(entry.path, entry.relative, depth + 1, walking);
    }
}

}  // namespace base
