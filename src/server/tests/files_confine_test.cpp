/*
 * Checks which paths confine_path hands back and which it refuses, first by spelling and then
 * against real folders, links and repositories in a temporary directory. The roots argument sets
 * the mode: no value leaves absolute paths unrestricted, while a list limits them to those folders
 * and the linked worktrees of their repositories. A refusal shows as a result without a value.
 */
#include "server/files/confine.h"
#include "server/tests/files_fixture.h"

using namespace server::files;
using namespace files_test;

TEST(FilesConfinePath, RefusesRelativeAndParentPathsForEveryConnection) {
    for (const AllowedRoots& roots : {AllowedRoots{}, AllowedRoots{std::vector<std::string>{"/p"}}}) {
        EXPECT_FALSE(confine_path("README.md", roots));
        EXPECT_FALSE(confine_path("", roots));
        // Resolved, this path would land back inside /p, but a ".." component is refused wherever
        // it would lead.
        EXPECT_FALSE(confine_path("/p/../p/x", roots));
        EXPECT_FALSE(confine_path("/p/a/..", roots));
    }
    EXPECT_EQ(confine_path("/etc/hosts", std::nullopt), fs::path("/etc/hosts"));
    EXPECT_EQ(confine_path("/p/./a//b", std::nullopt), fs::path("/p/./a//b"));
}

TEST(FilesConfinePath, KeepsADeviceInsideItsProjects) {
    TempDir dir;
    fs::create_directories(dir / "project/src");
    // Shares its leading characters with "project", so comparing paths as plain strings instead of
    // by component would let it through.
    fs::create_directories(dir / "project-sibling");
    fs::create_directories(dir / "real");
    fs::create_symlink(dir / "real", dir / "linked-project");
    fs::create_symlink("/etc", dir / "project/escape");
    fs::create_symlink(dir / "project/src", dir / "project/inner");
    const AllowedRoots roots = std::vector<std::string>{(dir / "project").string(), (dir / "linked-project").string()};

    struct Case {
        fs::path path;
        bool accepted;
    };
    const Case cases[] = {
        {dir / "project", true},
        {dir / "project/src/main.cpp", true},
        {dir / "project/new/folder/file", true},
        {dir / "project-sibling/x", false},
        {dir.path(), false},
        {dir / "real/file", true},  // under the target of a linked project
        {dir / "linked-project/file", true},
        {dir / "project/inner/x", true},  // a link that stays inside
        {dir / "project/escape", false},  // a link that leads out
        {dir / "project/escape/hosts", false},
    };
    for (const auto& c : cases) EXPECT_EQ(confine_path(c.path.string(), roots).has_value(), c.accepted) << c.path;
    // An empty list means no projects at all, so even an existing folder is refused; it must not
    // be treated like a missing list.
    EXPECT_FALSE(confine_path((dir / "project/src").string(), std::vector<std::string>{}));
}

TEST(FilesConfinePath, LetsADeviceReachLinkedWorktreesOfItsRepositories) {
    TempDir dir;
    make_repository(dir / "repo");
    make_repository(dir / "unrelated");
    // The worktree lies outside the root, in tasks/one, so it is accepted through its registration
    // with the repository and not by its location.
    shell("git -C " + quoted(dir / "repo") + " worktree add -q -b task " + quoted(dir / "tasks/one"));
    const AllowedRoots roots = std::vector<std::string>{(dir / "repo").string()};
    EXPECT_TRUE(confine_path((dir / "tasks/one/file.txt").string(), roots));
    EXPECT_FALSE(confine_path((dir / "unrelated/file.txt").string(), roots));
}
