/*
 * Feeds hand-written git output to the parsers in GitOutput and GitWorktrees and compares the
 * whole parsed value with an expected one. No git process runs, so the literal bytes are the
 * entire input of a test. Many inputs mix well-formed records with broken ones, and the expected
 * lists say by omission which records a parser must drop. Inputs with NUL-ended records are built
 * by records(); the line-based ones and those separated by 0x1f and 0x1e are spelled out as
 * literals.
 */
#include "TolvaCore/Git/GitOutput.h"
#include "TolvaCore/Git/GitWorktrees.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using Area = GitFileChange::Area;
using Kind = GitFileChange::Kind;

namespace {
// Ends every part with the separator, the last one included, so it acts as a terminator as in
// git's -z output. An empty part therefore becomes an empty record. A part cannot hold a NUL
// itself, because QByteArray(part) stops at the first one.
QByteArray records(std::initializer_list<const char*> parts, char separator = '\0') {
    QByteArray bytes;
    for (const char* part : parts) bytes += QByteArray(part) + separator;
    return bytes;
}
}  // namespace

// A "2" record takes the record after it as its original path, so "old.txt" and "src.txt" must not
// be read as records of their own. The ignored file, the one-letter state "M", the record with too
// few fields and the empty record leave no change behind.
TEST(GitOutput, StatusRecords) {
    const QByteArray output = records({
        "# branch.oid 1234",
        "# branch.head feature",
        "1 M. N... 100644 100644 100644 aaaa bbbb staged only.txt",
        "1 .D N... 100644 100644 000000 aaaa bbbb gone.txt",
        "1 AM N... 000000 100644 100644 0000 bbbb both ways.txt",
        "1 TT N... 100644 120000 120000 aaaa bbbb link",
        "2 R. N... 100644 100644 100644 aaaa bbbb R100 new.txt",
        "old.txt",
        "2 C. N... 100644 100644 100644 aaaa bbbb C75 copy.txt",
        "src.txt",
        "u UU N... 100644 100644 100644 100644 aaaa bbbb cccc con flict.txt",
        "? new dir/file.txt",
        "! ignored.txt",
        "1 M N... 100644 100644 100644 aaaa bbbb bad-xy.txt",
        "1 M. too few fields",
        "",
    });
    const GitOutput::Status status = GitOutput::status(output);
    EXPECT_EQ(status.branch, "feature");
    // The two state letters are read apart, first staged, then unstaged, and a dot gives no entry.
    // "AM" thus becomes two changes for one path, added in the index and modified in the work
    // tree, while "M." becomes one. The order is that of the records, which the comparison checks
    // too.
    const std::vector<GitFileChange> expected = {
        {Area::staged, Kind::modified, "staged only.txt", {}, {}},
        {Area::unstaged, Kind::deleted, "gone.txt", {}, {}},
        {Area::staged, Kind::added, "both ways.txt", {}, {}},
        {Area::unstaged, Kind::modified, "both ways.txt", {}, {}},
        {Area::staged, Kind::typeChanged, "link", {}, {}},
        {Area::unstaged, Kind::typeChanged, "link", {}, {}},
        {Area::staged, Kind::renamed, "new.txt", "old.txt", {}},
        {Area::staged, Kind::copied, "copy.txt", "src.txt", {}},
        {Area::conflicted, Kind::conflicted, "con flict.txt", {}, {}},
        {Area::untracked, Kind::untracked, "new dir/file.txt", {}, {}},
    };
    EXPECT_EQ(status.changes, expected);
    // The text "(detached)" stands for having no branch and must not come through as a branch
    // name.
    EXPECT_EQ(GitOutput::status(records({"# branch.head (detached)"})).branch, std::nullopt);
    // A rename record at the very end has no original path to consume.
    const auto cut = GitOutput::status(QByteArray("2 R. N... 1 1 1 a b R100 n.txt"));
    // Must be an ASSERT, since the next line indexes the vector. The input also lacks a final NUL,
    // so a last record without its terminator still counts.
    ASSERT_EQ(cut.changes.size(), 1u);
    EXPECT_EQ(cut.changes[0].originalPath, std::nullopt);
}

TEST(GitOutput, BranchHeaders) {
    struct Case {
        QByteArray output;
        GitBranchStatus expected;
    };
    // The rows cover how headers combine. Of two head lines the last wins, giving "b". The ahead
    // and behind pair counts as a whole: "+x -" and the three-part "+1 -2 -3" both leave 0 and 0,
    // while extra spaces around "+4" and "-5" do no harm. An oid of "(initial)" leaves the commit
    // empty and turns the flag before it false.
    const Case cases[] = {
        {records({"# branch.oid abc", "# branch.head main", "# branch.upstream origin/main", "# branch.ab +3 -1"}),
         {"main", "origin/main", 3, 1, true, "abc"}},
        {records({"# branch.oid (initial)", "# branch.head main"}), {"main", {}, 0, 0, false, {}}},
        {records({"# branch.oid abc", "# branch.head (detached)"}), {{}, {}, 0, 0, true, "abc"}},
        {records({"# branch.ab +x -", "# branch.head a", "# branch.head b"}), {"b", {}, 0, 0, true, {}}},
        {records({"# branch.ab +1 -2 -3"}), {{}, {}, 0, 0, true, {}}},
        {records({"# branch.ab   +4   -5 "}), {{}, {}, 4, 5, true, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(GitOutput::branchStatus(c.output), c.expected) << c.output.toStdString();
}

TEST(GitOutput, Numstat) {
    // An empty path after the second tab marks a rename, whose old and new paths follow as two
    // records; the entry is stored under the new one. The line feed before "2" is ignored. A path
    // runs from the second tab to the end, so "tab\tin name" keeps its own tab.
    const QByteArray output = records({"3\t1\tsrc/a.c", "-\t-\timage.png", "\n2\t0\t", "old.c", "new.c",
                                       "1\t1\ttab\tin name", "x\t1\tbad.c", "only\tone", "5\t5\tsrc/a.c"});
    const GitOutput::Numstat table = GitOutput::numstat(output);
    // src/a.c occurs twice and the later counts win, 5 and 5 instead of 3 and 1. Dashes and the
    // unreadable count "x" still give an entry, but one without numbers, whereas "only\tone" has
    // no path and gives none.
    const GitOutput::Numstat expected = {{"src/a.c", DiffStat{5, 5}},
                                         {"image.png", std::nullopt},
                                         {"new.c", DiffStat{2, 0}},
                                         {"tab\tin name", DiffStat{1, 1}},
                                         {"bad.c", std::nullopt}};
    EXPECT_EQ(table, expected);
    // A rename whose two paths are missing ends the reading.
    EXPECT_TRUE(GitOutput::numstat(QByteArray("1\t1\t\0old.c", 10)).isEmpty());
}

TEST(GitOutput, WorktreeList) {
    // Blocks are parted by blank lines, and the last one ends without any, yet must still be kept.
    // The bare and the prunable entries are left out of the result.
    const QByteArray output =
        "worktree /repo\nbare\n\n"
        "worktree /repo/wt\nHEAD 0123456789abcdef\nbranch refs/heads/feature/x\n\n"
        "worktree /other\nHEAD 0000000000000000000000000000000000000000\ndetached\n\n"
        "worktree /gone\nHEAD abc\nbranch refs/heads/gone\nprunable gitdir file points nowhere\n\n"
        "worktree /odd\nbranch refs/tags/v1\nlocked\n";
    // "refs/heads/" is cut from a branch and the rest kept whole, so "feature/x" keeps its slash;
    // a ref outside that prefix stays as written. A HEAD of zeros counts as no commit.
    const std::vector<GitWorktree> expected = {
        {"/repo/wt", "feature/x", "0123456789abcdef", {}},
        {"/other", {}, {}, {}},
        {"/odd", "refs/tags/v1", {}, {}},
    };
    EXPECT_EQ(GitWorktrees::parse(output), expected);
    // Attributes with no "worktree" line before them belong to nothing and must not create an
    // entry.
    EXPECT_TRUE(GitWorktrees::parse("HEAD abc\nbranch refs/heads/x\n").empty());
}

TEST(GitOutput, LogRecords) {
    // Seven fields make a commit; the third record has six and is dropped. The literals are split
    // after "\x1f" for a reason: a hex escape takes in every hex digit that follows, so "\x1f"
    // joined directly to "Ann" would swallow the A.
    const QByteArray output = "aaaa\x1f"
                              "p1 p2\x1f"
                              "Ann\x1f"
                              "ann@x\x1f"
                              "1700000000\x1f"
                              "HEAD -> refs/heads/main, tag: refs/tags/v1\x1f"
                              "Merge it\x1e\n"
                              "bbbb\x1f\x1f"
                              "Bob\x1f"
                              "bob@x\x1f\x1f\x1f"
                              "root \x1e\n"
                              "cccc\x1f"
                              "p\x1f"
                              "six\x1f"
                              "fields\x1f"
                              "1\x1f"
                              "only\x1e\n";
    const std::vector<GitCommit> commits = GitOutput::commits(output);
    ASSERT_EQ(commits.size(), 2u);
    // Parents are split at spaces and decorations at a comma with a space; the arrow inside "HEAD
    // -> refs/heads/main" stays for GitRef::parse to take apart.
    EXPECT_EQ(commits[0], (GitCommit{"aaaa",
                                     {"p1", "p2"},
                                     "Ann",
                                     "ann@x",
                                     QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()),
                                     {"HEAD -> refs/heads/main", "tag: refs/tags/v1"},
                                     "Merge it"}));
    EXPECT_EQ(commits[1].hash, "bbbb") << "the line feed before a record is dropped";
    EXPECT_TRUE(commits[1].parents.isEmpty());
    EXPECT_TRUE(commits[1].refs.isEmpty());
    // An empty date field reads as second 0 of the epoch, and the record is kept.
    EXPECT_EQ(commits[1].date, QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    // The subject keeps its trailing space, so records must not be trimmed as a whole.
    EXPECT_EQ(commits[1].subject, "root ");
    // A hash shorter than the usual short form comes back whole.
    EXPECT_EQ(commits[0].shortHash(), "aaaa");
}

TEST(GitOutput, BranchListing) {
    // Four fields make a line, so "short" with three is dropped. The remote's HEAD and refs
    // outside heads, remotes and tags are dropped as well. The last field marks the current branch
    // with "*"; a space or nothing means it is not.
    const QByteArray output = "refs/heads/main\x1f"
                              "h1\x1f"
                              "origin/main\x1f*\n"
                              "refs/heads/dev\x1f"
                              "h2\x1f\x1f \n"
                              "refs/remotes/origin/HEAD\x1f"
                              "h1\x1f\x1f\n"
                              "refs/remotes/origin/feature/x\x1f"
                              "h3\x1f\x1f\n"
                              "refs/tags/v1.0\x1f"
                              "h4\x1f\x1f\n"
                              "refs/heads/short\x1f"
                              "h5\x1f\n"
                              "refs/notes/commits\x1f"
                              "h6\x1f\x1f\n";
    const GitBranchList list = GitOutput::branchList(output);
    const GitBranchList expected{
        {{"main", "refs/heads/main", "h1", "origin/main", true}, {"dev", "refs/heads/dev", "h2", {}, false}},
        {{"origin/feature/x", "refs/remotes/origin/feature/x", "h3", {}, false}},
        {{"v1.0", "refs/tags/v1.0", "h4", {}, false}},
    };
    EXPECT_EQ(list, expected);
    EXPECT_EQ(list.currentBranch()->name, "main");
    EXPECT_EQ(list.remote[0].remoteName(), "origin");
    // The cut is made at the first slash: "origin/feature/x" gives the remote "origin" and the
    // name "feature/x".
    EXPECT_EQ(list.remote[0].nameOnRemote(), "feature/x");
    EXPECT_EQ(list.local[1].remoteName(), std::nullopt);
    // A slash in the name does not make a branch remote: "a/b" under refs/heads has no remote name
    // and keeps its full name.
    const GitBranchList::Branch local{"a/b", "refs/heads/a/b", "h", {}, false};
    EXPECT_EQ(local.nameOnRemote(), "a/b");
    EXPECT_EQ(local.remoteName(), std::nullopt);
}

TEST(GitOutput, NameStatus) {
    // Each state is followed by one path, or by two for a rename. The empty record is skipped, the
    // unknown state "X" counts as modified, and the closing "C" has no path left and gives
    // nothing.
    const QByteArray output = records({"M", "a.c", "R087", "old.c", "new.c", "", "X", "odd.c", "D", "gone.c", "C"});
    const std::vector<GitFileChange> expected = {
        {Area::staged, Kind::modified, "a.c", {}, {}},
        {Area::staged, Kind::renamed, "new.c", "old.c", {}},
        {Area::staged, Kind::modified, "odd.c", {}, {}},
        {Area::staged, Kind::deleted, "gone.c", {}, {}},
    };
    EXPECT_EQ(GitOutput::nameStatus(output), expected);
    // With one path left after a rename, that path is kept as the file's own and the original
    // stays empty.
    const std::vector<GitFileChange> lone = {{Area::staged, Kind::renamed, "only.c", {}, {}}};
    EXPECT_EQ(GitOutput::nameStatus(records({"R100", "only.c"})), lone);
}
