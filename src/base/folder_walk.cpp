#include "base/folder_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace base {

void FolderWalk::walk(const fs::path& root, std::size_t max_depth, Links links,
                      const std::function<bool(const WalkEntry&)>& visit) {
    if (first_entry(root)) walk_below(root, 0, max_depth, links, visit);
}

bool FolderWalk::first_entry(const fs::path& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return entered_.insert({info.st_dev, info.st_ino}).second;
}

void FolderWalk::walk_below(const fs::path& folder, std::size_t depth, std::size_t max_depth, Links links,
                            const std::function<bool(const WalkEntry&)>& visit) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && left_ > 0; it.increment(error)) {
        entries.push_back(it->path());
        --left_;
    }
    std::sort(entries.begin(), entries.end());
    for (auto& path : entries) {
        std::error_code kind_error;
        const auto kind = links == Links::follow ? fs::status(path, kind_error) : fs::symlink_status(path, kind_error);
        WalkEntry entry{std::move(path), kind.type() == fs::file_type::directory, depth};
        if (visit(entry) && entry.folder && depth < max_depth && first_entry(entry.path))
            walk_below(entry.path, depth + 1, max_depth, links, visit);
    }
}

}  // namespace base
