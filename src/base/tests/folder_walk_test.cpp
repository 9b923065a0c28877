/*
 * Exercises FolderWalk on a small real tree with one link out of it and one back to its root. The
 * helper visited() runs a walk and records the entries in the order they are reported, so the
 * tests compare order as well as content. A FolderWalk remembers the folders it entered between
 * walks, which the first test avoids by making a new one per case and the second relies on.
 */
#include "base/folder_walk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace base;

namespace {

// Each test gets a fresh tree in a folder named after the process, removed again afterwards.
class Walk : public ::testing::Test {
protected:
    // root: a.md, sub/b.md, sub/deep/c.md, linked -> ../outside (o.md), loop -> .
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tolva-walk-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(root() / "sub/deep");
        fs::create_directories(folder_ / "outside");
        for (const char* file : {"root/a.md", "root/sub/b.md", "root/sub/deep/c.md", "outside/o.md"})
            std::ofstream(folder_ / file) << "x";
        // A relative target counts from the folder holding the link, so this one leads to the
        // sibling of root.
        fs::create_directory_symlink("../outside", root() / "linked");
        fs::create_directory_symlink(".", root() / "loop");
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path root() const { return folder_ / "root"; }

    // The entries visited, relative to the root, folders with a final "/"; `not_entered` is
    // answered false.
    std::vector<std::string> visited(FolderWalk& walk, std::size_t max_depth, Links links,
                                     const std::string& not_entered = "", WalkEnd* end = nullptr) {
        std::vector<std::string> out;
        // The answer decides whether a reported folder is entered; the entry itself is recorded
        // either way.
        const WalkEnd ended = walk.walk(root(), max_depth, links, [&](const WalkEntry& entry) {
            EXPECT_EQ(entry.path, root() / entry.relative);
            const std::string relative = entry.relative.string();
            out.push_back(relative + (entry.folder ? "/" : ""));
            return relative != not_entered;
        });
        if (end) *end = ended;
        return out;
    }

    fs::path folder_;
};

}  // namespace

TEST_F(Walk, FollowsLinksToFoldersOnceWithinItsBounds) {
    struct Case {
        const char* what;
        std::size_t max_depth;
        std::size_t max_entries;
        Links links;
        std::string not_entered;
        std::vector<std::string> visited;
        bool bounded;
    };
    // `bounded` is expected only when a limit kept something out. At depth 1 "sub/deep/" is
    // reported but its file is not, so it is true; with exactly 8 entries allowed for the 8 there
    // are, it is false. A folder refused by the visit does not count as a limit. With links
    // refused, "linked" and "loop" are reported without the final slash, as no folders.
    const Case cases[] = {
        {"links followed, the loop entered never",
         8,
         100,
         Links::follow,
         "",
         {"a.md", "linked/", "linked/o.md", "loop/", "sub/", "sub/b.md", "sub/deep/", "sub/deep/c.md"},
         false},
        {"links refused",
         8,
         100,
         Links::refused,
         "",
         {"a.md", "linked", "loop", "sub/", "sub/b.md", "sub/deep/", "sub/deep/c.md"},
         false},
        {"one level deep",
         1,
         100,
         Links::follow,
         "",
         {"a.md", "linked/", "linked/o.md", "loop/", "sub/", "sub/b.md", "sub/deep/"},
         true},
        {"the root's entries alone", 0, 100, Links::follow, "", {"a.md", "linked/", "loop/", "sub/"}, true},
        {"five entries in all", 8, 5, Links::follow, "", {"a.md", "linked/", "linked/o.md", "loop/", "sub/"}, true},
        {"exactly the entries there are",
         8,
         8,
         Links::follow,
         "",
         {"a.md", "linked/", "linked/o.md", "loop/", "sub/", "sub/b.md", "sub/deep/", "sub/deep/c.md"},
         false},
        {"a folder its visit keeps out",
         8,
         100,
         Links::follow,
         "sub",
         {"a.md", "linked/", "linked/o.md", "loop/", "sub/"},
         false},
    };
    for (const auto& c : cases) {
        // A walk used for an earlier case would find the root already entered and report nothing.
        FolderWalk walk(c.max_entries);
        WalkEnd end;
        EXPECT_EQ(visited(walk, c.max_depth, c.links, c.not_entered, &end), c.visited) << c.what;
        EXPECT_EQ(end.bounded, c.bounded) << c.what;
        EXPECT_FALSE(end.unlisted) << c.what;
    }
}

// Two links to "." at every level would give 2^k paths at depth k; and a folder reached again
// by a later walk of the same bounds is not entered again.
TEST_F(Walk, ManyLinksRoundALoopEndAtOnce) {
    // Four of these lead back to the root and "up" leads to sub, all folders entered before the
    // link is met. Each is therefore reported once and not descended into, and the 5 links add to
    // the 8 entries of the fixture to make 13.
    const std::pair<const char*, const char*> links[] = {
        {"x", "."}, {"y", "."}, {"sub/x", ".."}, {"sub/y", ".."}, {"sub/deep/up", ".."}};
    for (const auto& [name, target] : links) fs::create_directory_symlink(target, root() / name);
    FolderWalk walk(100000);
    // A depth of 64 would let the paths multiply if the walk did not recognise folders it had
    // entered.
    const auto first = visited(walk, 64, Links::follow);
    EXPECT_EQ(first.size(), 13u) << "each of the 13 entries once";
    EXPECT_TRUE(visited(walk, 64, Links::follow).empty()) << "the root was entered already";
}
