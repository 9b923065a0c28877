/*
 * Checks the values that the git records derive from their fields: copy names, merged local
 * changes, display texts, worktree projects, decorations and the key for reloading the log. The
 * records are built by hand, and neither git nor the file system is involved. Aggregates are
 * filled by position, so reordering the fields of a record changes what these tests mean. Rows and
 * lists are compared whole, which makes order part of the expectation.
 */
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <set>

using Area = GitFileChange::Area;
using Kind = GitFileChange::Kind;

// The callback answers whether a name is taken, here from the set of the case. The name itself is
// tried first, then "copy", then "copy 2" and up; there is no "copy 1".
TEST(CopyName, PicksTheFirstFreeName) {
    struct Case {
        QString name;
        bool isDirectory;
        std::set<QString> taken;
        QString expected;
    };
    // The suffix goes before the last extension, so "archive.tar.gz" becomes "archive.tar
    // copy.gz". A leading dot starts no extension, and a directory has none: "build.old" becomes
    // "build.old copy".
    const Case cases[] = {
        {"notes.txt", false, {}, "notes.txt"},
        {"notes.txt", false, {"notes.txt"}, "notes copy.txt"},
        {"a.txt", false, {"a.txt", "a copy.txt", "a copy 2.txt"}, "a copy 3.txt"},
        {"archive.tar.gz", false, {"archive.tar.gz"}, "archive.tar copy.gz"},
        {".env", false, {".env"}, ".env copy"},
        {"build.old", true, {"build.old"}, "build.old copy"},
        {"README", false, {"README", "README copy"}, "README copy 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyName::make(c.name, c.isDirectory, [&](const QString& name) { return c.taken.contains(name); }),
                  c.expected)
            << c.name.toStdString();
}

TEST(GitChanges, LocalChangesMergeTheAreasIntoOneSortedRowPerPath) {
    const DiffStat head{3, 1};
    GitChanges changes;
    // Pairs that fold together: gone.c, added and then deleted, cancels out and has no row. new.c,
    // renamed from old.c and then deleted, leaves old.c as deleted. back.c, deleted in the index
    // but present untracked, is modified. A conflict outranks a staged change, and a copy shows as
    // added without its source.
    changes.changes = {
        {Area::unstaged, Kind::modified, "z.c", {}, DiffStat{1, 1}},
        {Area::staged, Kind::added, "gone.c", {}, {}},
        {Area::unstaged, Kind::deleted, "gone.c", {}, {}},
        {Area::staged, Kind::renamed, "new.c", "old.c", {}},
        {Area::unstaged, Kind::deleted, "new.c", {}, {}},
        {Area::staged, Kind::deleted, "back.c", {}, {}},
        {Area::untracked, Kind::untracked, "back.c", {}, {}},
        {Area::conflicted, Kind::conflicted, "both.c", {}, {}},
        {Area::staged, Kind::modified, "both.c", {}, {}},
        {Area::staged, Kind::modified, "tc.c", {}, {}},
        {Area::unstaged, Kind::typeChanged, "tc.c", {}, {}},
        {Area::staged, Kind::copied, "copy.c", "src.c", {}},
        {Area::staged, Kind::renamed, "moved.c", "was.c", {}},
        {Area::untracked, Kind::untracked, "fresh.c", {}, DiffStat{7, 0}},
    };
    // For tracked files the counts come from this table, not from the change: z.c carries 1 and 1
    // itself but its row shows 3 and 1. The untracked fresh.c keeps its own 7 and 0, and paths
    // without an entry, such as tc.c, show none.
    changes.headLines = {{"old.c", head}, {"back.c", head}, {"z.c", head}, {"moved.c", head}};
    const std::vector<LocalChange> expected = {
        {"back.c", {}, Kind::modified, head},      {"both.c", {}, Kind::conflicted, {}},
        {"copy.c", {}, Kind::added, {}},           {"fresh.c", {}, Kind::untracked, DiffStat{7, 0}},
        {"moved.c", "was.c", Kind::renamed, head}, {"old.c", {}, Kind::deleted, head},
        {"tc.c", {}, Kind::typeChanged, {}},       {"z.c", {}, Kind::modified, head},
    };
    EXPECT_EQ(changes.localChanges(), expected);
}

TEST(GitRecords, NamesAndDerivedTexts) {
    EXPECT_EQ(GitFileChange::letter(Kind::conflicted), "!");
    // The area is part of the id, so a path changed in two areas has two distinct ids. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((GitFileChange{Area::staged, Kind::modified, "src/a.c", {}, {}}.id()), "1:src/a.c");
    EXPECT_EQ((DiffStat{1, 2} + DiffStat{3, 4}), (DiffStat{4, 6}));

    // Several marker files can be present at once, so their rank matters: a rebase comes before a
    // revert, and so does a cherry-pick, whatever else is listed.
    EXPECT_EQ(gitRepositoryOperation({"rebase-apply", "REVERT_HEAD"}), GitRepositoryOperation::rebasing);
    EXPECT_EQ(gitRepositoryOperation({"CHERRY_PICK_HEAD", "REVERT_HEAD"}), GitRepositoryOperation::cherryPicking);
    EXPECT_EQ(gitRepositoryOperation({"HEAD", "index"}), std::nullopt);

    // A branch named like its folder adds nothing, so there is no detail; the trailing slash must
    // not spoil that comparison. Without a branch the first seven digits of the commit stand in.
    EXPECT_EQ((GitWorktree{"/r/feature/", "feature", {}, {}}.detail()), std::nullopt);
    EXPECT_EQ((GitWorktree{"/r/wt", "feature", {}, {}}.detail()), "feature");
    EXPECT_EQ((GitWorktree{"/r/wt", {}, "0123456789abcdef", {}}.detail()), "0123456");
    EXPECT_EQ((GitWorktree{"/r/wt/", {}, {}, {}}.displayName()), "wt");
    EXPECT_EQ((GitWorktree{"/r/wt", {}, {}, "Fix login"}.displayName()), "Fix login");
    // A total of 0 gives no fraction instead of a division by zero, and 15 of 10 is held at 1.0.
    EXPECT_EQ((TransferProgress{5, 0}.fraction()), std::nullopt);
    EXPECT_EQ((TransferProgress{15, 10}.fraction()), 1.0);
}

// The same parent and path must give the same id every time. The fixed UUID below pins the
// derivation, so any change to the hashed text shows up here.
TEST(GitRecords, WorktreeProjectIDIsANameBasedUuidOfParentAndPath) {
    const QUuid parent("12345678-9abc-def0-1234-56789abcdef0");
    const QUuid id = GitWorktree::projectID(parent, "/work/app-wt");
    // Lower-case input spells the same parent: the id is built from the upper-case text.
    EXPECT_EQ(id, QUuid("5d21542a-9f07-54d4-846c-eb63819c3be2"));
    EXPECT_EQ(id.version(), QUuid::Sha1);  // version 5
    EXPECT_EQ(id.variant(), QUuid::DCE);
    EXPECT_NE(GitWorktree::projectID(parent, "/work/app-wu"), id);
}

TEST(GitRecords, DecorationsParseInKindOrder) {
    using RefKind = GitRef::Kind;
    // The result is ordered by kind, not by input: the tag comes second in the input and last
    // here. The remote's HEAD is dropped.
    const std::vector<GitRef> expected = {
        {RefKind::current, "main"}, {RefKind::branch, "dev"}, {RefKind::remote, "origin/main"}, {RefKind::tag, "v1"}};
    EXPECT_EQ(GitRef::parse({"HEAD -> refs/heads/main", "tag: refs/tags/v1", "refs/remotes/origin/main",
                             "refs/remotes/origin/HEAD", "refs/heads/dev"}),
              expected);
    EXPECT_EQ(GitRef::parse({"HEAD -> main"}), (std::vector<GitRef>{{RefKind::current, "main"}}));
    // A bare "HEAD" is a detached checkout and is kept under that name; the stash and "grafted"
    // name no branch or tag and vanish.
    EXPECT_EQ(GitRef::parse({"HEAD", "refs/stash", "grafted"}), (std::vector<GitRef>{{RefKind::current, "HEAD"}}));
    EXPECT_EQ((GitCommit{QString(40, u'a'), {}, {}, {}, {}, {}, {}}.shortHash()), "aaaaaaa");
    EXPECT_EQ(GitBranchList::arguments().first(), "for-each-ref");
}

TEST(GitRecords, AWorktreeProjectKeepsItsParentsMachineAndDateAndHasNoIcon) {
    Project parent;
    parent.id = QUuid("12345678-9abc-def0-1234-56789abcdef0");
    parent.addedAt = QDateTime::fromSecsSinceEpoch(1000, QTimeZone::utc());
    parent.icon = ProjectIconChoice::gitHubAvatar;
    parent.machine = QUuid("00000000-0000-0000-0000-000000000001");
    // The label wins over the branch "b" as the project's name. The parent has an icon set so that
    // the check for an empty one proves it is not inherited.
    const Project labelled = GitWorktree{"/work/app-wt", "b", {}, "Fix login"}.project(parent);
    EXPECT_EQ(labelled.id, GitWorktree::projectID(parent.id, "/work/app-wt"));
    EXPECT_EQ(labelled.name, "Fix login");
    EXPECT_EQ(labelled.path, "/work/app-wt");
    EXPECT_EQ(labelled.kind, Project::Kind::git);
    EXPECT_EQ(labelled.addedAt, parent.addedAt);
    EXPECT_EQ(labelled.icon, std::nullopt);
    EXPECT_EQ(labelled.machine, parent.machine);
    EXPECT_EQ(labelled.closedAt, std::nullopt);
    // With neither label nor branch the name is the folder's, even with a slash at the end of the
    // path.
    EXPECT_EQ((GitWorktree{"/work/app-wt/", {}, {}, {}}.project(parent).name), "app-wt");
}

// The key joins commit, branch, upstream, ahead, behind and operation with "|". No repository
// gives an empty key, which differs from the "|||0|0|" of a repository with nothing known.
TEST(GitChanges, ReloadKeyHoldsOnlyWhatCanChangeTheLog) {
    EXPECT_EQ(GitChanges::reloadKey(std::nullopt), "");
    GitChanges bare;
    bare.tracking.head.reset();
    EXPECT_EQ(GitChanges::reloadKey(bare), "|||0|0|");
    GitChanges changes;
    changes.branch = "main";
    changes.tracking = {"main", "origin/ma|in", 3, 12, true, "abc123"};
    changes.operation = GitRepositoryOperation::cherryPicking;
    // The bar inside "origin/ma|in" is not escaped: the key is for comparing and cannot be split
    // back into its fields.
    EXPECT_EQ(GitChanges::reloadKey(changes), "abc123|main|origin/ma|in|3|12|cherryPicking");
    GitChanges moved = changes;
    // None of these four edits may alter the key. Setting tracking.branch to "other" also shows
    // that the branch in the key is taken from changes.branch.
    moved.root = "/elsewhere";
    moved.isTruncated = true;
    moved.tracking.branch = "other";
    moved.changes.push_back({});
    EXPECT_EQ(GitChanges::reloadKey(moved), GitChanges::reloadKey(changes));
}
