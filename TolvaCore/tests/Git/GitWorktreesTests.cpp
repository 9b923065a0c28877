/*
 * Covers path normalizing and the search for the worktree that holds a directory, all on literal
 * paths that need not exist. The search is checked in two forms: over a plain list, and with a
 * project's path given, where the project's own checkout yields nothing.
 */
#include "TolvaCore/Git/GitWorktrees.h"

#include <gtest/gtest.h>

TEST(GitWorktrees, NormalizedPaths) {
    // Trailing slashes go, but "/" stays itself. "/private" is dropped before tmp, var and etc,
    // which macOS reaches through links, and then just for a whole component: "/private/tmpx" is
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {"/a/b///", "/a/b"},           {"/", "/"},
        {"/private/tmp/x/", "/tmp/x"}, {"/private/var", "/var"},
        {"/private/etc/a", "/etc/a"},  {"/private/tmpx", "/private/tmpx"},
        {"/private", "/private"},      {"rel/", "rel"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(GitWorktrees::normalizedPath(path), expected) << path.toStdString();
}

TEST(GitWorktrees, TheInnermostWorktreeHoldsADirectory) {
    // "/" and "/r" also contain "/r/.wt/task/src", and "/r" is listed first, so the deepest match
    // must win and not the first.
    const std::vector<GitWorktree> worktrees = {
        {"/r", "main", {}, {}},
        {"/r/.wt/task", "task", {}, {}},
        {"/tmp/repo", "x", {}, {}},
        {"/", "root", {}, {}},
    };
    struct Case {
        QString directory;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"/r/.wt/task/src", "/r/.wt/task"},
        {"/r/src", "/r"},
        {"/r", "/r"},
        {"/private/tmp/repo/", "/tmp/repo"},
        {"/tmp/repository/x", "/"},  // a sibling whose name extends "repo" is not inside it
        {"/elsewhere", "/"},
    };
    for (const Case& c : cases) {
        const std::optional<GitWorktree> found = GitWorktrees::worktree(c.directory, worktrees);
        EXPECT_EQ(found ? std::optional(found->path) : std::nullopt, c.expected) << c.directory.toStdString();
    }
    // With no enclosing worktree in the list there is no fallback.
    EXPECT_EQ(GitWorktrees::worktree("/x", std::vector<GitWorktree>{{"/r", {}, {}, {}}}), std::nullopt);
}

TEST(GitWorktrees, ADirectoryInTheProjectsOwnWorktreeGivesNone) {
    const std::vector<GitWorktree> worktrees = {{"/r", "main", {}, {}}, {"/r/.wt/task", "task", {}, {}}};
    EXPECT_EQ(GitWorktrees::worktree("/r/src", "/r", worktrees), std::nullopt);
    EXPECT_EQ(GitWorktrees::worktree("/r/.wt/task/a", "/r", worktrees)->path, "/r/.wt/task");
    // A project in a sub-folder of the main checkout: its own checkout is still its own.
    EXPECT_EQ(GitWorktrees::worktree("/r/app/web/src", "/r/app/web", worktrees), std::nullopt);
    // The project sits below the checkout's root, so its checkout must be found from "/r/app/web"
    // before the two are compared; the directory lies in another one, which is returned by its
    // root.
    EXPECT_EQ(GitWorktrees::worktree("/r/.wt/task/app/web", "/r/app/web", worktrees)->path, "/r/.wt/task");
    EXPECT_EQ(GitWorktrees::worktree("/nowhere", "/r", worktrees), std::nullopt);
}
