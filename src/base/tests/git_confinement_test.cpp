#include "base/git_confinement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

using namespace base;
using Settings = std::vector<base::git_confinement::Setting>;

TEST(GitConfinement, FilterDriversAreSwitchedOffByTheirWholeNames) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs, at the first of which a plain literal would be cut
    // when made into a string.
    const std::string listing =
        "filter.a=b.clean\nx\0filter.a=b.smudge\ny\0filter.lfs.process\nz\0filter.x\nno driver\0"s;
    const Settings off = base::git_confinement::filters_off(listing);
    // Every driver gets all four settings even where the listing held fewer: "lfs" appears with
    // "process" alone. "filter.x" has no driver part and adds nothing.
    const Settings expected = {
        {"filter.a=b.clean", ""},         {"filter.a=b.smudge", ""},        {"filter.a=b.process", ""},
        {"filter.a=b.required", "false"}, {"filter.lfs.clean", ""},         {"filter.lfs.smudge", ""},
        {"filter.lfs.process", ""},       {"filter.lfs.required", "false"},
    };
    EXPECT_EQ(off, expected);
}

TEST(GitConfinement, SettingsAreNumberedAfterThoseInherited) {
    const Settings settings = {{"filter.a=b.clean", ""}, {"core.fsmonitor", "false"}};
    // An unreadable count such as "bogus" has to give the same entries as none at all, numbered
    // from 0.
    const struct {
        std::optional<std::string_view> inherited;
        Settings entries;
    } cases[] = {
        {std::nullopt,
         {{"GIT_CONFIG_KEY_0", "filter.a=b.clean"},
          {"GIT_CONFIG_VALUE_0", ""},
          {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_1", "false"},
          {"GIT_CONFIG_COUNT", "2"}}},
        {"3",
         {{"GIT_CONFIG_KEY_3", "filter.a=b.clean"},
          {"GIT_CONFIG_VALUE_3", ""},
          {"GIT_CONFIG_KEY_4", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_4", "false"},
          {"GIT_CONFIG_COUNT", "5"}}},
        {"bogus",
         {{"GIT_CONFIG_KEY_0", "filter.a=b.clean"},
          {"GIT_CONFIG_VALUE_0", ""},
          {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
          {"GIT_CONFIG_VALUE_1", "false"},
          {"GIT_CONFIG_COUNT", "2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(base::git_confinement::environment(settings, c.inherited), c.entries);
}

TEST(GitConfinement, ReadsKeepOutOfSubmodulesAndConfiguredDiffPrograms) {
    // The "-c" and "-C" cases show that the additions follow the subcommand and not an option's
    // value: they come after "show", not after "sub". Subcommands that are not recognised, such as
    // the alias "t", and arguments without one pass through unchanged.
    const struct {
        std::vector<std::string> given;
        std::vector<std::string> run;
    } cases[] = {
        {{"status", "-z"}, {"status", "--ignore-submodules=dirty", "-z"}},
        {{"-c", "diff.autoRefreshIndex=false", "diff", "--numstat"},
         {"-c", "diff.autoRefreshIndex=false", "diff", "--ignore-submodules=dirty", "--no-ext-diff", "--no-textconv",
          "--numstat"}},
        {{"log", "-p"}, {"log", "--no-ext-diff", "--no-textconv", "-p"}},
        {{"-C", "sub", "show"}, {"-C", "sub", "show", "--no-ext-diff", "--no-textconv"}},
        {{"ls-files", "-z"}, {"ls-files", "-z"}},
        {{"-c", "alias.t=!x", "t"}, {"-c", "alias.t=!x", "t"}},
        {{"--version"}, {"--version"}},
    };
    for (const auto& c : cases) EXPECT_EQ(base::git_confinement::reading_arguments(c.given), c.run) << c.given.front();
}

// The one procedure: what follows each way a listing can end, and reads that need none.
TEST(GitConfinement, AReadFollowsItsListingOrIsNotStarted) {
    using base::git_confinement::Listed;
    using base::git_confinement::Unstarted;
    // The explicit length of 18 is the 16 characters of the key, the newline and the "x". No NUL
    // closes the record, so this also covers a listing whose last record is unterminated.
    const std::string drivers = std::string("filter.lfs.clean\nx", 18);
    // The fixed settings come first, and the order matters because the vectors are compared
    // element by element.
    const auto with_fixed = [](Settings more) {
        Settings all = base::git_confinement::settings();
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Settings lfs_off = {{"filter.lfs.clean", ""},
                              {"filter.lfs.smudge", ""},
                              {"filter.lfs.process", ""},
                              {"filter.lfs.required", "false"}};
    // An empty `listed` stands for two situations, told apart by `listing_run`: true when the
    // listing was tried and git did not start, false when the subcommand needed none.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::optional<Listed> listed;  // none: git did not start
        std::expected<base::git_confinement::ConfinedRead, Unstarted> read;
        bool listing_run;
    } cases[] = {
        {"listed drivers are switched off",
         {"status"},
         Listed{0, drivers},
         base::git_confinement::ConfinedRead{{"status", "--ignore-submodules=dirty"}, with_fixed(lfs_off)},
         true},
        {"none listed (status 1)",
         {"log"},
         Listed{1, ""},
         base::git_confinement::ConfinedRead{{"log", "--no-ext-diff", "--no-textconv"}, with_fixed({})},
         true},
        {"a listing that did not start switches none off",
         {"ls-files"},
         std::nullopt,
         base::git_confinement::ConfinedRead{{"ls-files"}, with_fixed({})},
         true},
        {"a cut listing", {"show"}, Listed{0, drivers, true}, std::unexpected(Unstarted::listing_cut), true},
        {"time ran out during the listing",
         {"diff"},
         Listed{-1, "", false, true},
         std::unexpected(Unstarted::out_of_time),
         true},
        {"rev-parse reads no contents",
         {"-C", "sub", "rev-parse", "HEAD"},
         std::nullopt,
         base::git_confinement::ConfinedRead{{"-C", "sub", "rev-parse", "HEAD"}, with_fixed({})},
         false},
        {"nor does config",
         {"config", "--get", "x"},
         std::nullopt,
         base::git_confinement::ConfinedRead{{"config", "--get", "x"}, with_fixed({})},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set by the callback alone, so it shows whether confined_read() asked for a listing at
        // all.
        bool listing_run = false;
        const auto read =
            base::git_confinement::confined_read(c.arguments, [&](const base::git_confinement::ListingRun& listing) {
                listing_run = true;
                EXPECT_EQ(listing.arguments, (std::vector<std::string>{"config", "-z", "--get-regexp", "^filter\\."}));
                EXPECT_EQ(listing.settings, base::git_confinement::settings());
                return c.listed;
            });
        EXPECT_EQ(listing_run, c.listing_run);
        // This has to stop the case on a mismatch, since the branches below read the value or the
        // error from both sides alike.
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            EXPECT_EQ(read->arguments, c.read->arguments);
            EXPECT_EQ(read->settings, c.read->settings);
        } else {
            EXPECT_EQ(read.error(), c.read.error());
        }
    }
}

namespace {

namespace fs = std::filesystem;

// Runs a shell line; the test's git needs no identity or configuration of the user's.
void sh(const std::string& line) {
    // The export comes first in the same shell, so it holds for each git in a chain joined with
    // "&&". The redirection at the end applies to the last command of the chain.
    const std::string full = "export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t "
                             "GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t; " +
                             line + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << line;
}

// Creates the parent folders too, so a case can name a nested path directly. It returns void
// because a fatal gtest assertion needs that.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

}  // namespace

// Only a ".git" file whose git folder names it back is the folder's own: a linked worktree's or
// a submodule's. A line naming any other repository's folder is another repository.
TEST(GitConfinement, AGitFileNamingAnotherRepositorysFolderIsForeign) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/git-pointer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string q = "'" + dir.string() + "'";
    // The commit is needed by the next steps: the worktree's new branch starts from it, and the
    // submodule checks it out.
    sh("cd " + q + " && git init -q -b main other && cd other && echo x > f && git add f && git commit -qm one");
    sh("cd " + q + "/other && git worktree add -q -b task ../task");
    // Git refuses by default to clone a submodule over the file protocol, so it is allowed for
    // this one command.
    sh("cd " + q +
       " && git init -q -b main outer && cd outer && git -c protocol.file.allow=always submodule add -q "
       "../other sub && git commit -qm sub");
    // This git folder exists and is usable, but it is named ".git" and belongs to "other", so
    // nothing in it points back to "impostor".
    put(dir / "impostor/.git", "gitdir: " + (dir / "other/.git").string() + "\n");
    put(dir / "impostor/src/a.txt", "a\n");
    // The borrowed folder does hold a "gitdir" file, but that names task/.git and not
    // borrowed/.git. The path is relative on purpose: the expected result is resolved against
    // "borrowed" and normalised.
    put(dir / "borrowed/.git", "gitdir: ../other/.git/worktrees/task\n");
    put(dir / "empty/.git", "not a pointer\n");
    // Here the git folder is called apart.git and names no work tree, which names_back() accepts
    // by the folder's name.
    sh("cd " + q + " && git init -q -b main --separate-git-dir apart.git separate");
    fs::create_directories(dir / "plain");

    // "impostor/src" has no ".git" of its own, so its result shows the search going up to the
    // parent. "plain" finds none on the way to the root, provided the folders above have none
    // either.
    const struct {
        fs::path folder;
        std::optional<fs::path> foreign;
    } cases[] = {
        {dir / "other", std::nullopt},
        {dir / "task", std::nullopt},
        {dir / "outer/sub", std::nullopt},
        {dir / "plain", std::nullopt},
        {dir / "empty", std::nullopt},
        {dir / "separate", std::nullopt},
        {dir / "impostor", dir / "other/.git"},
        {dir / "impostor/src", dir / "other/.git"},
        {dir / "borrowed", dir / "other/.git/worktrees/task"},
    };
    for (const auto& [folder, foreign] : cases)
        EXPECT_EQ(git_confinement::foreign_git_folder(folder), foreign) << folder;
    fs::remove_all(dir);
}
