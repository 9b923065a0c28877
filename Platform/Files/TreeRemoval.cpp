/*
 * Empties a folder in two passes: the walk removes what is not a folder and notes the folders,
 * which are then removed from the last noted to the first.
 */
#include "Platform/Files/TreeRemoval.h"

#include "base/folder_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace Platform {

void removeTree(const QByteArray& path) {
    struct stat info{};
    // A link to a folder is not a folder to lstat(), so it skips the walk and only the link is
    // removed below.
    if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::vector<std::filesystem::path> folders;
        base::FolderWalk(base::whole_tree_entries)
            .walk(path.constData(), base::whole_tree_depth, base::Links::refused, [&](const base::WalkEntry& entry) {
                if (entry.folder)
                    folders.push_back(entry.path);
                else
                    std::remove(entry.path.c_str());
                return entry.folder;
            });
        // Each folder goes after the folders inside it, which the walk visited after it.
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) ::rmdir(folder->c_str());
    }
    // Takes a file, a link or the now emptied folder alike.
    std::remove(path.constData());
}

}  // namespace Platform
