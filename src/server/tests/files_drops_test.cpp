/*
 * Exercises saving dropped files into a session's folder and storing project icons under their
 * hash. Each test builds its folders in a temporary directory, calls save_drop or
 * save_project_icon, and then looks at the disk as well as at the answer, because a refused call
 * must also leave nothing behind. The later drop tests put links, FIFOs, foreign git folders or
 * loose permissions in the way before the call. The icon tests compute their hashes with a local
 * helper, so the expected names do not come from the code under test.
 */
#include <sodium.h>

#include <sys/stat.h>

#include <functional>

#include "base/base64.h"
#include "server/files/drops.h"
#include "server/files/icons.h"
#include "server/core/user.h"
#include "server/tests/files_fixture.h"

using namespace files_test;
using base::base64_encode;

TEST(FilesDrops, NamesComeFromTheLastComponentCleaned) {
    struct Case {
        std::string client;
        std::string stored;
    };
    // The stored name is cut to 200 bytes with its extension kept: 246 + 4 bytes become 196 + 4.
    // In the last row the two-byte "é" would span bytes 196 and 197, so it is dropped whole,
    // leaving 195 + 4. The name with control characters is split into several literals because a
    // hex escape takes in all hex digits that follow: "\x01b" would be one character.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../etc/passwd", "passwd"},
        {"C:\\tmp\\a.txt", "a.txt"},
        {"  spaced.txt \t", "spaced.txt"},
        {"a\x01"
         "b\x7f"
         "c\xc2\x85.txt",
         "abc.txt"},
        {"..", ""},
        {"   ", ""},
        {"\x01\x02", ""},
        {std::string(246, 'n') + ".png", std::string(196, 'n') + ".png"},
        {std::string(195, 'n') + "é" + std::string(10, 'n') + ".txt",
         std::string(195, 'n') + ".txt"},  // never half a character
    };
    for (const auto& c : cases) EXPECT_EQ(server::drops::drop_file_name(c.client), c.stored) << c.client;
}

TEST(FilesDrops, StoresWithoutReplacingAndExcludesFromGit) {
    TempDir dir;
    make_repository(dir / "repo");
    const auto first = server::drops::save_drop(dir / "repo", "report.pdf", "one");
    const auto second = server::drops::save_drop(dir / "repo", "report.pdf", "two");
    const auto third = server::drops::save_drop(dir / "repo", "report.pdf", "three");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(*first, dir / "repo/.tolva/drops/report.pdf");
    EXPECT_EQ(*second, dir / "repo/.tolva/drops/report copy.pdf");
    EXPECT_EQ(*third, dir / "repo/.tolva/drops/report copy 2.pdf");
    EXPECT_EQ(read_file(*second), "two");

    const std::string exclude = read_file(dir / "repo/.git/info/exclude");
    // A new repository usually has a template exclude file, so the entry follows a newline; the
    // second form covers a repository where the file held nothing before.
    EXPECT_TRUE(exclude.ends_with("\n.tolva/\n") || exclude == ".tolva/\n") << exclude;
    EXPECT_EQ(exclude.find(".tolva/"), exclude.rfind(".tolva/"));  // added once
    // The helper also captures stderr, so an empty result means neither an untracked file nor a
    // warning from git.
    EXPECT_EQ(shell("git -C " + quoted(dir / "repo") + " status --porcelain"), "");

    // Cleaning ".." leaves an empty name, which is refused instead of being replaced by a made-up
    // one.
    EXPECT_EQ(server::drops::save_drop(dir / "repo", "..", "x").error(), "bad-name");
}

TEST(FilesDrops, SizeLimitAndUnwritableFolders) {
    TempDir dir;
    // 20 * 1048576 bytes, the largest drop accepted; the next call adds one byte and must fail.
    const std::string exact(20971520, 'x');
    EXPECT_TRUE(server::drops::save_drop(dir.path(), "big.bin", exact));
    EXPECT_EQ(server::drops::save_drop(dir / "other", "big.bin", exact + "x").error(), "too-large");
    // The size is checked before any folder is made, so a refused drop leaves no trace of its
    // session folder.
    EXPECT_FALSE(fs::exists(dir / "other"));

    write_file(dir / "file", "");
    EXPECT_EQ(server::drops::save_drop(dir / "file", "a.txt", "x").error(), "unwritable");
}

namespace {

// A group that is not this process's.
gid_t another_group() { return ::getgid() == 65534 ? 65533 : 65534; }

}  // namespace

// Under umask 002 every folder the user makes is writable by the user's own group, which
// holds the user alone: drops go there.
TEST(FilesDrops, FoldersOfTheUsersOwnGroupTakeDrops) {
    if (!server::is_private_group(::getgid())) GTEST_SKIP() << "this user's group is shared";
    TempDir dir;
    fs::create_directories(dir / "session/.tolva");
    // Sets the mode explicitly, so the folder is group-writable whatever umask the test runs
    // under.
    fs::permissions(dir / "session/.tolva", fs::perms::owner_all | fs::perms::group_all);
    const auto stored = server::drops::save_drop(dir / "session", "a.txt", "x");
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(read_file(*stored), "x");
}

// The folder the drops go into is private: made so, never reached through a link, and
// refused where someone else could write, and so take or swap the drops.
TEST(FilesDrops, TheDropsFolderIsPrivate) {
    TempDir dir;
    // The session folder does not exist yet; save_drop makes it along with the two private levels
    // below it.
    const auto stored = server::drops::save_drop(dir / "session", "a.txt", "x");
    ASSERT_TRUE(stored);
    EXPECT_EQ(fs::status(dir / "session/.tolva").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "session/.tolva/drops").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(*stored).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        const char* what;
        std::function<void(const fs::path& session)> prepare;
    };
    const fs::path elsewhere = dir / "elsewhere";
    const Case refused[] = {
        {"a link for .tolva",
         [&](const fs::path& session) { fs::create_directory_symlink(elsewhere, session / ".tolva"); }},
        {"a link for drops",
         [&](const fs::path& session) {
             fs::create_directories(session / ".tolva");
             fs::create_directory_symlink(elsewhere, session / ".tolva/drops");
         }},
        {"drops others may write",
         [](const fs::path& session) {
             fs::create_directories(session / ".tolva/drops");
             fs::permissions(session / ".tolva/drops", fs::perms::owner_all | fs::perms::others_all);
         }},
        {"drops another group may write",
         [](const fs::path& session) {
             fs::create_directories(session / ".tolva/drops");
             fs::permissions(session / ".tolva/drops", fs::perms::owner_all | fs::perms::group_all);
             // An owner of -1 leaves the owner unchanged and moves only the group, so the folder
             // fails on its group alone. Changing to a group the process is not in takes
             // privilege. A failed ASSERT here returns from the lambda only, not from the test.
             ASSERT_EQ(::chown((session / ".tolva/drops").c_str(), static_cast<uid_t>(-1), another_group()), 0);
         }},
        {".tolva others may write",
         [](const fs::path& session) {
             fs::create_directories(session / ".tolva");
             // The drops folder does not exist here. Write access to its parent is enough to
             // refuse, since whoever has it could rename or replace drops.
             fs::permissions(session / ".tolva", fs::perms::all);
         }},
    };
    fs::create_directories(elsewhere);
    int n = 0;
    for (const auto& c : refused) {
        const fs::path session = dir / ("refused-" + std::to_string(n++));
        fs::create_directories(session);
        c.prepare(session);
        EXPECT_EQ(server::drops::save_drop(session, "a.txt", "x").error(), "unwritable") << c.what;
    }
    // Two of the cases link to this folder, so a single file in it would mean that a link was
    // followed before the refusal.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The exclude file is written only as a regular file in the repository's own git folder; the
// drop is saved whatever stands there instead, and nothing outside the repository changes.
TEST(FilesDrops, TheExcludeFileIsWrittenOnlyInTheRepositorysOwnGitFolder) {
    TempDir dir;
    const fs::path outside = dir / "outside.txt";
    const fs::path other = dir / "other";
    make_repository(other);
    const std::string others_exclude = read_file(other / ".git/info/exclude");
    struct Case {
        const char* what;
        std::function<void(const fs::path& repo)> prepare;
    };
    // Turns an action on the exclude path into one on the repository. The existing file is removed
    // first, because creating a link or a FIFO fails where something already stands. The action is
    // captured by value, since the returned lambda is called long after this parameter is gone.
    const auto exclude_as = [](std::function<void(const fs::path& exclude)> make) {
        return [make](const fs::path& repo) {
            fs::remove(repo / ".git/info/exclude");
            make(repo / ".git/info/exclude");
        };
    };
    const Case cases[] = {
        {"a link to a file outside",
         exclude_as([&](const fs::path& exclude) { fs::create_symlink(outside, exclude); })},
        {"a link to /dev/zero", exclude_as([](const fs::path& exclude) { fs::create_symlink("/dev/zero", exclude); })},
        {"a FIFO", exclude_as([](const fs::path& exclude) { ASSERT_EQ(::mkfifo(exclude.c_str(), 0600), 0); })},
        {"a link loop", exclude_as([](const fs::path& exclude) { fs::create_symlink(exclude, exclude); })},
        {"longer than a mebibyte",
         exclude_as([](const fs::path& exclude) { write_file(exclude, std::string((1 << 20) + 1, '#')); })},
        {"info a link to a folder outside",
         [&](const fs::path& repo) {
             fs::remove_all(repo / ".git/info");
             fs::create_directory_symlink(dir / "elsewhere", repo / ".git/info");
         }},
        {"a gitdir file naming another repository",
         [&](const fs::path& repo) {
             fs::remove_all(repo / ".git");
             // The repository's own git folder is gone, and the file in its place points at a real
             // one that belongs elsewhere. Its exclude file is compared with the copy taken above.
             write_file(repo / ".git", "gitdir: " + (other / ".git").string() + "\n");
         }},
    };
    write_file(outside, "mine\n");
    fs::create_directories(dir / "elsewhere");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path repo = dir / ("repo-" + std::to_string(n++));
        make_repository(repo);
        c.prepare(repo);
        // Saving from a subfolder makes the code walk up to find the repository, so each case is
        // met through that search.
        fs::create_directories(repo / "sub");
        // The save must not hang on what stands at the exclude path: /dev/zero has no end to read
        // to, and opening a FIFO for reading normally blocks until a writer comes.
        const auto stored = server::drops::save_drop(repo / "sub", "a.txt", "x");
        ASSERT_TRUE(stored) << stored.error();
        EXPECT_EQ(read_file(*stored), "x");
    }
    EXPECT_EQ(read_file(outside), "mine\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(read_file(other / ".git/info/exclude"), others_exclude);
    // The number is the position of the "longer than a mebibyte" case, counted from 0, so
    // reordering the cases means changing it. The unchanged size shows that nothing was appended
    // to the oversized file.
    EXPECT_EQ(fs::file_size(dir / "repo-4/.git/info/exclude"), (1u << 20) + 1);

    // From a folder below the repository's top, its own exclude file is found.
    make_repository(dir / "plain");
    ASSERT_TRUE(server::drops::save_drop(dir / "plain/deep/er", "a.txt", "x"));
    EXPECT_TRUE(read_file(dir / "plain/.git/info/exclude").ends_with(".tolva/\n"));
}

// In a task's linked worktree the repository's common exclude file takes ".tolva/", so that
// a drop there is no untracked change; a ".git" file naming a worktree's git folder that does
// not name it back changes nothing.
TEST(FilesDrops, ADropInALinkedWorktreeStaysOutOfGit) {
    TempDir dir;
    const fs::path repo = dir / "repo";
    const fs::path task = dir / "task";
    make_repository(repo);
    shell("git -C " + quoted(repo) + " worktree add -q -b task " + quoted(task));
    ASSERT_TRUE(server::drops::save_drop(task, "a.txt", "x"));
    EXPECT_EQ(shell("git -C " + quoted(task) + " status --porcelain"), "");
    EXPECT_TRUE(read_file(repo / ".git/info/exclude").ends_with(".tolva/\n"));
    ASSERT_TRUE(server::drops::save_drop(task / "deep/er", "b.txt", "x"));
    EXPECT_EQ(shell("git -C " + quoted(task) + " status --porcelain"), "");

    const fs::path other = dir / "other";
    make_repository(other);
    shell("git -C " + quoted(other) + " worktree add -q -b side " + quoted(dir / "side"));
    const std::string others_exclude = read_file(other / ".git/info/exclude");
    const fs::path impostor = dir / "impostor";
    // The named folder is real, but its own record points back to dir/side and not to the
    // impostor. The drop below is still saved; only the exclude entry is withheld.
    write_file(impostor / ".git", "gitdir: " + (other / ".git/worktrees/side").string() + "\n");
    ASSERT_TRUE(server::drops::save_drop(impostor, "c.txt", "x"));
    EXPECT_EQ(read_file(other / ".git/info/exclude"), others_exclude);
}

namespace {

// Returns the digest as 64 lowercase hex digits, high half of each byte first: 0xA3 gives "a3".
// The case matters, because the icon store refuses uppercase.
std::string sha256(const std::string& bytes) {
    unsigned char digest[32];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

}  // namespace

TEST(FilesProjectIcons, ChecksBeforeStoringContentAddressed) {
    TempDir dir;
    const std::string png = "\x89PNG fake icon bytes";
    const std::string hash = sha256(png);
    std::string upper = hash;
    upper[0] = 'A';

    struct Case {
        std::string hash;
        std::string data;
        std::optional<std::string> answer;
    };
    // The rows follow the order of the checks: the hash's form, then the base64, then the match
    // between them. The first two are one digit short and one too long; the third has the right
    // length but an uppercase letter.
    const Case refusals[] = {
        {hash.substr(1), base64_encode(png), "bad-hash"},
        {hash + "0", base64_encode(png), "bad-hash"},
        {upper, base64_encode(png), "bad-hash"},
        {hash, "not base64!", "bad-data"},
        {std::string(64, '0'), base64_encode(png), "hash-mismatch"},
    };
    for (const auto& c : refusals) EXPECT_EQ(server::icons::save_project_icon(dir.path(), c.hash, c.data), c.answer);
    // All refusals come before the first write, so not even the icons folder exists yet.
    EXPECT_FALSE(fs::exists(dir / "icons"));

    EXPECT_EQ(server::icons::save_project_icon(dir.path(), hash, base64_encode(png)), std::nullopt);
    EXPECT_EQ(read_file(dir / ("icons/" + hash + ".png")), png);
    EXPECT_FALSE(fs::exists(dir / ("icons/" + hash + ".png.tmp")));
    // Already there: the data is not even looked at.
    EXPECT_EQ(server::icons::save_project_icon(dir.path(), hash, "not base64!"), std::nullopt);
}

TEST(FilesProjectIcons, SizeLimitAndUnwritableFolder) {
    TempDir dir;
    // 512 * 1024 bytes, the largest icon accepted; one more byte is refused even though its hash
    // matches.
    const std::string exact(524288, 'i');
    EXPECT_EQ(server::icons::save_project_icon(dir.path(), sha256(exact), base64_encode(exact)), std::nullopt);
    const std::string over = exact + "i";
    EXPECT_EQ(server::icons::save_project_icon(dir.path(), sha256(over), base64_encode(over)), "too-large");

    write_file(dir / "blocked", "");
    // Dropping one byte brings the data back to exactly 524288, so the size passes and the failure
    // comes from the regular file standing where the folder should be.
    EXPECT_EQ(server::icons::save_project_icon(dir / "blocked", sha256(over.substr(1)), base64_encode(over.substr(1))),
              "unwritable");
}
