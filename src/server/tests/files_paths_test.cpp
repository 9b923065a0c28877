/*
 * Checks the path helpers of server::files against real files, links and repositories, and the
 * error and text helpers on plain values. The file system tests build their own tree under a
 * TempDir, call one helper, and then look at both the returned result and what is left on disk.
 * Failures are compared by their short word, such as "exists" or "not-found", because callers get
 * that word rather than an errno. The git tests first write the pointer files by hand and finally
 * let git make a real worktree.
 */
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "server/files/io_error.h"
#include "server/files/paths.h"
#include "server/files/text.h"
#include "server/tests/files_fixture.h"

using namespace server::files;
using namespace files_test;

TEST(FilesIoErrorCode, MapsErrnoKindsToWords) {
    struct Case {
        int number;
        Failure expected;
    };
    // Missing and existing items need no detail, so their second member is empty. The other kinds
    // carry the system's message plus the number, as EACCES gives "unreadable" with a text ending
    // in "(os error 13)".
    const Case cases[] = {
        {ENOENT, {"not-found", std::nullopt}},
        {EEXIST, {"exists", std::nullopt}},
        {EACCES, {"unreadable", std::string(strerror(EACCES)) + " (os error 13)"}},
        {EPERM, {"unreadable", std::string(strerror(EPERM)) + " (os error 1)"}},
        {ENOSPC, {"failed", std::string(strerror(ENOSPC)) + " (os error 28)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(io_error_code(IoError::os(c.number)), c.expected) << c.number;
    // Text given by the caller replaces the system message, and no "(os error N)" is added to it.
    EXPECT_EQ(io_error_code(IoError::with_text(EPIPE, "下载取消了")), (Failure{"failed", "下载取消了"}));
}

TEST(FilesText, ReplacesInvalidUtf8AndLowerCases) {
    // The literal is split because a hex escape takes every hex digit that follows: "\xFFb" would
    // be read as one oversized escape.
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");  // a cut sequence is one replacement
    // The euro sign is E2 82 AC, so this is the complete form of the sequence cut short above, and
    // it must pass unchanged.
    EXPECT_EQ(lossy_utf8("€"), "€");
    EXPECT_EQ(lower_case("Notes.MD"), "notes.md");
    EXPECT_EQ(lower_case("ÄÖ"), "äö");
}

TEST(FilesCreatePath, CreatesFilesFoldersAndParents) {
    TempDir dir;
    ASSERT_TRUE(create_path(dir / "a/b/c.txt", false));
    EXPECT_TRUE(fs::is_regular_file(dir / "a/b/c.txt"));
    EXPECT_EQ(fs::file_size(dir / "a/b/c.txt"), 0u);
    ASSERT_TRUE(create_path(dir / "d/e", true));
    EXPECT_TRUE(fs::is_directory(dir / "d/e"));

    // A check that follows links would call this name free, since the target is missing. The link
    // itself occupies the name, so the answer has to be "exists".
    fs::create_symlink(dir / "missing", dir / "dangling");
    EXPECT_EQ(create_path(dir / "dangling", false).error(), (Failure{"exists", std::nullopt}));
    EXPECT_EQ(create_path(dir / "a/b/c.txt", true).error().error, "exists");
}

TEST(FilesCreatePath, ReportsUnwritableParent) {
    // The folder belongs to the user who tries, never root, whom no permission stops.
    const bool root = ::geteuid() == 0;
    TempDir dir;
    // Others get search permission on the outer folder so that uid 65534 can reach "locked".
    // Otherwise the refusal could come from here and the test would prove nothing about the
    // parent.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directory(dir / "locked");
    if (root) {
        ASSERT_EQ(::chown((dir / "locked").c_str(), 65534, 65534), 0);
    }
    // Read and search without write: looking up "x" works, but adding an entry fails with EACCES.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // In a child, which drops to that user: 0 when the word was right.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: setuid comes last because it gives up the privilege that setgroups
        // and setgid need. _exit ends the child without running destructors or exit handlers, so
        // its copy of the TempDir does not act on the parent's folder.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const auto created = create_path(dir / "locked/x", false);
        ::_exit(!created && created.error().error == "unreadable" ? 0 : 1);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "1: another answer, 3: could not leave root";
    EXPECT_FALSE(fs::exists(dir / "locked/x"));
    fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(FilesMovePath, RenamesWithoutReplacing) {
    TempDir dir;
    write_file(dir / "Notes.md", "notes");
    write_file(dir / "other.md", "other");

    EXPECT_EQ(move_path(dir / "Notes.md", dir / "Notes.md").error().error, "exists");
    // The same file spelled through ".", so comparing the path strings alone would not show that
    // source and target are one.
    EXPECT_EQ(move_path(dir / "Notes.md", dir.path() / "." / "Notes.md").error().error, "exists");
    EXPECT_EQ(move_path(dir / "Notes.md", dir / "other.md").error().error, "exists");
    EXPECT_EQ(read_file(dir / "Notes.md"), "notes");
    EXPECT_EQ(read_file(dir / "other.md"), "other");

    // A change of case alone is a real rename and must succeed, unlike the move onto the identical
    // name above.
    ASSERT_TRUE(move_path(dir / "Notes.md", dir / "notes.md"));
    EXPECT_EQ(read_file(dir / "notes.md"), "notes");
    EXPECT_FALSE(fs::exists(dir / "Notes.md"));

    // Neither "deep" nor "deep/er" exists yet: the move has to create the missing parents.
    ASSERT_TRUE(move_path(dir / "notes.md", dir / "deep/er/n.md"));
    EXPECT_EQ(read_file(dir / "deep/er/n.md"), "notes");
    EXPECT_EQ(move_path(dir / "gone", dir / "x").error().error, "not-found");
}

TEST(FilesMovePath, CaseOnlyRenameKeepsADistinctItem) {
    TempDir dir;
    write_file(dir / "Readme", "upper");
    write_file(dir / "readme", "lower");  // a case-sensitive file system holds both
    // The names differ only in case but belong to two files. Taking this for a case-only rename
    // would overwrite "lower".
    EXPECT_EQ(move_path(dir / "Readme", dir / "readme").error().error, "exists");
    EXPECT_EQ(read_file(dir / "readme"), "lower");
    EXPECT_EQ(read_file(dir / "Readme"), "upper");
}

TEST(FilesUniqueName, PicksTheFirstFreeCopyName) {
    TempDir dir;
    struct Case {
        std::vector<std::string> present;
        std::string name;
        bool folder;
        std::string expected;
    };
    // " copy" goes before the extension and numbering starts at 2. A leading dot starts no
    // extension, so ".env" becomes ".env copy", while ".env.local" splits before ".local". With
    // the folder flag set, the ".2" of "v1.2" stays part of the name.
    const Case cases[] = {
        {{}, "photo.png", false, "photo.png"},
        {{"photo.png"}, "photo.png", false, "photo copy.png"},
        {{"photo.png", "photo copy.png"}, "photo.png", false, "photo copy 2.png"},
        {{"photo.png", "photo copy.png", "photo copy 2.png"}, "photo.png", false, "photo copy 3.png"},
        {{"v1.2"}, "v1.2", true, "v1.2 copy"},
        {{".env"}, ".env", false, ".env copy"},
        {{".env.local"}, ".env.local", false, ".env copy.local"},
        {{"Makefile"}, "Makefile", false, "Makefile copy"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        for (const auto& name : c.present) write_file(folder / name, "");
        EXPECT_EQ(unique_name(c.name, folder.path(), c.folder), c.expected) << c.name;
    }
    fs::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_TRUE(exists_in(dir.path(), "link"));
    EXPECT_FALSE(exists_in(dir.path(), "free"));
}

TEST(FilesTempSibling, NamesAHiddenFileBesideTheTarget) {
    const fs::path temp = temp_sibling("/p/notes.txt");
    EXPECT_EQ(temp.parent_path(), "/p");
    const std::string name = temp.filename();
    ASSERT_EQ(name.size(), std::string(".notes.txt.tolva-").size() + 36);
    EXPECT_TRUE(name.starts_with(".notes.txt.tolva-"));
    // The prefix is 17 characters long, so what remains is the 36-character UUID. Its index 14
    // holds the version digit, 4 for a random one.
    const std::string uuid = name.substr(17);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[14], '4');
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(temp_sibling("/p/notes.txt"), temp);
}

TEST(FilesModifiedSecs, AbsentBeforeTheEpoch) {
    struct stat info{};
    info.st_mtim.tv_sec = 90;
    EXPECT_EQ(modified_secs(info), 90u);
    // A time before 1970 gives no value instead of wrapping round to a huge unsigned number.
    info.st_mtim.tv_sec = -5;
    EXPECT_EQ(modified_secs(info), std::nullopt);
}

TEST(FilesGitCommonDir, FollowsGitFilesToTheMainRepository) {
    TempDir dir;
    fs::create_directories(dir / "main/.git/worktrees/task");
    // Relative to the folder holding it: two steps up from main/.git/worktrees/task is main/.git.
    write_file(dir / "main/.git/worktrees/task/commondir", "../..\n");
    // This path is relative to "task", where the .git file lies, and the CRLF ending must not
    // become part of it.
    write_file(dir / "task/.git", "gitdir: ../main/.git/worktrees/task\r\n");
    fs::create_directories(dir / "task/src");

    // The search starts in a subfolder and has to climb to "task" to find the .git file.
    const auto linked = git_common_dir(dir / "task/src");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->path, fs::canonical(dir / "main/.git"));
    EXPECT_TRUE(linked->linked);

    const auto main = git_common_dir(dir / "main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->linked);
    EXPECT_TRUE(in_linked_worktree_of(dir / "task/src", {(dir / "main").string()}));
    EXPECT_FALSE(in_linked_worktree_of(dir / "task/src", {}));
    EXPECT_FALSE(in_linked_worktree_of(dir / "main", {(dir / "main").string()}));

    write_file(dir / "bad/.git", "not a git file\n");
    EXPECT_FALSE(git_common_dir(dir / "bad"));
    EXPECT_FALSE(in_linked_worktree_of(dir / "bad", {(dir / "main").string()}));

    // A submodule's git folder has no commondir: it is its own common folder.
    fs::create_directories(dir / "main/.git/modules/sub");
    write_file(dir / "main/sub/.git", "gitdir: ../.git/modules/sub\n");
    const auto sub = git_common_dir(dir / "main/sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->path, fs::canonical(dir / "main/.git/modules/sub"));
    EXPECT_TRUE(sub->linked);
    // The submodule counts as linked because its .git is a file, yet its common folder is
    // main/.git/modules/sub and not main/.git, so it is no worktree of main.
    EXPECT_FALSE(in_linked_worktree_of(dir / "main/sub", {(dir / "main").string()}));
}

// A project's ".git" that is no small regular file of its own is no repository: nothing waits
// on it or reads it without end.
TEST(FilesGitCommonDir, AGitFileThatIsNoSmallRegularFileIsNoRepository) {
    TempDir dir;
    fs::create_directories(dir / "main/.git/worktrees/task");
    write_file(dir / "main/.git/worktrees/task/commondir", "../..\n");
    write_file(dir / "pointer", "gitdir: " + (dir / "main/.git/worktrees/task").string() + "\n");
    // Opening a FIFO for reading can block until a writer comes, and /dev/zero never ends, so a
    // plain read would hang on either. The outside link and the oversized file do hold a valid
    // pointer: they must be refused for what they are, not for their content.
    const struct {
        const char* what;
        std::function<void(const fs::path& dot_git)> make;
    } cases[] = {
        {"a FIFO", [](const fs::path& dot_git) { ASSERT_EQ(::mkfifo(dot_git.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& dot_git) { fs::create_symlink("/dev/zero", dot_git); }},
        {"a link loop", [](const fs::path& dot_git) { fs::create_symlink(dot_git, dot_git); }},
        {"a link to a file outside", [&](const fs::path& dot_git) { fs::create_symlink(dir / "pointer", dot_git); }},
        {"a file past its bound",
         [&](const fs::path& dot_git) {
             write_file(dot_git, "gitdir: " + (dir / "main/.git/worktrees/task").string() + std::string(70000, ' '));
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path project = dir / ("project-" + std::to_string(n++));
        fs::create_directories(project);
        c.make(project / ".git");
        EXPECT_FALSE(git_common_dir(project)) << c.what;
    }
    // The same pointer as the project's own file leads to the repository.
    write_file(dir / "own/.git", read_file(dir / "pointer"));
    EXPECT_TRUE(git_common_dir(dir / "own"));
}

TEST(FilesGitCommonDir, RecognisesARealLinkedWorktree) {
    TempDir dir;
    make_repository(dir / "repo");
    shell("git -C " + quoted(dir / "repo") + " worktree add -q -b task " + quoted(dir / "elsewhere/task"));
    // "new.txt" was never created: the answer must also hold for a path that does not exist yet.
    EXPECT_TRUE(in_linked_worktree_of(dir / "elsewhere/task/new.txt", {(dir / "repo").string()}));
    make_repository(dir / "other");
    EXPECT_FALSE(in_linked_worktree_of(dir / "elsewhere/task", {(dir / "other").string()}));
}
