// git's worktree list is read as it comes, and every worktree read can be looked up.

#include "TolvaCore/Git/GitWorktrees.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<GitWorktree> worktrees =
        GitWorktrees::parse(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const GitWorktree& worktree : worktrees) {
        (void)worktree.detail();
        (void)GitWorktrees::worktree(worktree.path + QStringLiteral("/x"), worktree.path, worktrees);
    }
    return 0;
}
