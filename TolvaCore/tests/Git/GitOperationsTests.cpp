/*
 * Exercises GitOperations at two levels. The table-driven tests hand it a ScriptedGit, which
 * records the calls made and plays back prepared answers in order, so that exact argument lists,
 * results and early stops can be compared. The RealOperations tests run the same functions through
 * a host against real repositories and then ask git what it holds. Changes are either built by
 * hand or read with GitChangesReader, whose operation, root and prefix are passed on to the
 * operation under test. Paths in changes are relative to the repository's root, even when git runs
 * in a folder below it.
 */
#include "GitTesting.h"

#include "Platform/Files/FileNameBytes.h"
#include "Platform/Files/TreeRemoval.h"
#include "Platform/tests/ByteNames.h"
#include "TolvaCore/Git/GitChangesReader.h"
#include "TolvaCore/Git/GitOperations.h"
#include "TolvaCore/Git/GitText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace GitTesting;
using Kind = GitFileChange::Kind;

namespace {

// The original path is given just for renames, where path is the new name and original the old
// one.
LocalChange change(const QString& path, Kind kind, std::optional<QString> original = std::nullopt) {
    return {path, std::move(original), kind, std::nullopt};
}

// Exit code 1 with empty output. Results are compared as whole runs, so the error text has to come
// through unchanged.
GitRun failure(const QString& error) { return GitRun{1, {}, error}; }

// Skipping empty parts drops the piece after the final newline, and also the blank line that git
// show prints between a commit's subject and its file names.
QStringList lines(const QByteArray& output) { return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts); }

}  // namespace

// Each case runs one commit and compares every git call it made, in order. The message isn't among
// the arguments: "-F -" makes git read it from standard input.
TEST(GitOperations, CommitArguments) {
    struct Case {
        const char* name;
        std::vector<LocalChange> changes;
        bool amend;
        CommitOptions options;
        std::optional<GitRepositoryOperation> operation;
        std::vector<QStringList> expected;
    };
    // An untracked file is added first because "commit --only" rejects a path git doesn't know.
    // "--only" commits the named paths and leaves other staged content alone; with "--amend" and
    // no paths it rewords the last commit. A rename names both ends, or the old file's deletion
    // would be left out. Git refuses a partial commit during a merge, so there the paths are
    // staged with "add -A" and the commit names none. Rebasing keeps the "--only" form. The
    // options {false, true} bring both extra flags, while {true, false} and the defaults bring
    // neither.
    const Case cases[] = {
        {"untracked first",
         {change("a.txt", Kind::modified), change("b.txt", Kind::untracked)},
         false,
         {true, false},
         std::nullopt,
         {{"add", "--", ":(literal)b.txt"},
          {"commit", "-F", "-", "--only", "--", ":(literal)a.txt", ":(literal)b.txt"}}},
        {"options",
         {change("a.txt", Kind::modified)},
         false,
         {false, true},
         GitRepositoryOperation::rebasing,
         {{"commit", "--signoff", "--no-verify", "-F", "-", "--only", "--", ":(literal)a.txt"}}},
        {"rename names both ends",
         {change("new.c", Kind::renamed, "old.c")},
         false,
         {},
         std::nullopt,
         {{"commit", "-F", "-", "--only", "--", ":(literal)old.c", ":(literal)new.c"}}},
        {"amend alone", {}, true, {}, std::nullopt, {{"commit", "--amend", "-F", "-", "--only"}}},
        {"merge",
         {change("a.txt", Kind::modified), change("u.txt", Kind::untracked)},
         false,
         {},
         GitRepositoryOperation::merging,
         {{"add", "--", ":(literal)u.txt"},
          {"add", "-A", "--", ":(literal)a.txt", ":(literal)u.txt"},
          {"commit", "-F", "-"}}},
        {"merge without changes", {}, false, {}, GitRepositoryOperation::merging, {{"commit", "-F", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto git = std::make_shared<ScriptedGit>();
        wait(GitOperations::commit(c.changes, "Message", c.amend, c.options, c.operation, "/r", "", git));
        EXPECT_EQ(git->arguments(), c.expected);
        // The commit is the last call, after the adds. Its input is the message with a newline
        // appended.
        EXPECT_EQ(git->calls.back().input, QByteArray("Message\n"));
        EXPECT_EQ(git->calls.back().timeout, 600);
        // The adds have to be marked as operations too, not just the commit.
        for (const auto& call : git->calls) EXPECT_TRUE(call.operation);
    }
    // A failing add ends the commit with its run.
    const auto git = std::make_shared<ScriptedGit>();
    // The single answer goes to the add of the untracked file, the first call made.
    git->answers = {failure("fatal: add failed")};
    const auto result =
        wait(GitOperations::commit({change("u", Kind::untracked)}, "m", false, {}, std::nullopt, "/r", "", git));
    EXPECT_EQ(result, failure("fatal: add failed"));
    // One call means the commit wasn't attempted after the failed add.
    EXPECT_EQ(git->calls.size(), 1u);
}

// Rolling back is split between git, which restores and unstages, and a callback, which is handed
// the paths to delete from disk.
TEST(GitOperations, RollbackArguments) {
    struct Case {
        const char* name;
        std::vector<LocalChange> changes;
        bool hasCommits;
        bool deleting;
        std::vector<QStringList> expected;
        QStringList deleted;
    };
    // With commits, a modified file is checked out from HEAD and an added one is just taken out of
    // the index. A rename is both: old.c is restored, new.c is unstaged, and new.c goes to the
    // callback when deleting is set. Without commits there is no HEAD to restore from, so all
    // paths are unstaged, the added n.txt ahead of the modified m.txt. Untracked and conflicted
    // changes lead to no git call and no deletion, even with deleting set.
    const Case cases[] = {
        {"restore and unstage",
         {change("m.txt", Kind::modified), change("n.txt", Kind::added)},
         true,
         false,
         {{"checkout", "-q", "HEAD", "--", ":(literal)m.txt"}, {"rm", "-q", "--cached", "-f", "--", ":(literal)n.txt"}},
         {}},
        {"rename",
         {change("new.c", Kind::renamed, "old.c")},
         true,
         true,
         {{"checkout", "-q", "HEAD", "--", ":(literal)old.c"}, {"rm", "-q", "--cached", "-f", "--", ":(literal)new.c"}},
         {"new.c"}},
        {"no commits",
         {change("m.txt", Kind::modified), change("n.txt", Kind::added)},
         false,
         false,
         {{"rm", "-q", "--cached", "-f", "--", ":(literal)n.txt", ":(literal)m.txt"}},
         {}},
        {"only untracked and conflicted",
         {change("u", Kind::untracked), change("c", Kind::conflicted)},
         true,
         true,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto git = std::make_shared<ScriptedGit>();
        // Stays empty if the callback isn't called, which is what the cases with an empty deleted
        // list expect.
        QStringList deleted;
        const auto result =
            wait(GitOperations::rollback(c.changes, c.hasCommits, c.deleting, "/r", "", git, [&](QStringList paths) {
                deleted = paths;
                return Platform::finished(std::optional(GitRun{}));
            }));
        EXPECT_EQ(git->arguments(), c.expected);
        EXPECT_EQ(deleted, c.deleted);
        // Holds for the last case as well: having nothing to do counts as success, not as a
        // missing run.
        EXPECT_EQ(result, (GitRun{0, {}, {}}));
    }
}

// A branch with an upstream is pushed plainly. One without is published, which first takes a "git
// remote" call to choose where to.
TEST(GitOperations, PushPublishesToThePushRemote) {
    struct Case {
        const char* name;
        bool force;
        std::optional<QString> upstream;
        std::optional<QString> branch;
        std::optional<GitRun> remotes;
        std::vector<QStringList> expected;
        std::optional<GitRun> result;
    };
    const GitRun ok{0, {}, {}};
    // origin wins even when listed second; otherwise the first remote is taken, and
    // "fork\r\nother\n" must give "fork" without the carriage return. "--end-of-options" keeps a
    // remote's name from being read as an option, and the full refs/heads/ target leaves git
    // nothing to guess for a name such as feature/x. An empty list of remotes and a missing branch
    // become failed runs with a message for the user; the latter makes no git call at all.
    const Case cases[] = {
        {"upstream", true, "origin/main", "main", std::nullopt, {{"push", "--force-with-lease"}}, ok},
        {"publish to origin",
         false,
         std::nullopt,
         "feature/x",
         GitRun{0, "upstream\norigin\n", {}},
         {{"remote"}, {"push", "--set-upstream", "--end-of-options", "origin", "HEAD:refs/heads/feature/x"}},
         ok},
        {"publish to the first",
         false,
         std::nullopt,
         "b",
         GitRun{0, "fork\r\nother\n", {}},
         {{"remote"}, {"push", "--set-upstream", "--end-of-options", "fork", "HEAD:refs/heads/b"}},
         ok},
        {"no remote",
         false,
         std::nullopt,
         "b",
         GitRun{0, "", {}},
         {{"remote"}},
         GitRun{1, {}, "This repository has no remote to push to."}},
        {"detached",
         false,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {},
         GitRun{1, {}, "Check out a branch before publishing."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto git = std::make_shared<ScriptedGit>();
        // Scripts just the list of remotes. The push has no answer of its own, and the expected ok
        // shows that ScriptedGit lets such a call succeed.
        if (c.remotes) git->answers = {c.remotes};
        EXPECT_EQ(wait(GitOperations::push(c.force, c.upstream, c.branch, "/r", git)), c.result);
        EXPECT_EQ(git->arguments(), c.expected);
    }
}

// The first pull's error text decides. A complaint about autostash is answered by the same pull
// without that flag; another failure, or no run at all, is returned as it is.
TEST(GitOperations, PullRetriesWithoutAutostashOnlyWhenTheStashWasTheTrouble) {
    struct Case {
        GitUpdateMethod method;
        std::optional<GitRun> first;
        std::vector<QStringList> expected;
    };
    const Case cases[] = {
        {GitUpdateMethod::rebase,
         failure("error: cannot autostash"),
         {{"pull", "--rebase", "--autostash"}, {"pull", "--rebase"}}},
        {GitUpdateMethod::merge,
         failure("error: cannot autostash"),
         {{"pull", "--no-rebase", "--autostash"}, {"pull", "--no-rebase"}}},
        {GitUpdateMethod::rebase, failure("fatal: no remote"), {{"pull", "--rebase", "--autostash"}}},
        {GitUpdateMethod::rebase, std::nullopt, {{"pull", "--rebase", "--autostash"}}},
    };
    for (const Case& c : cases) {
        const auto git = std::make_shared<ScriptedGit>();
        const GitRun second{0, "second", {}};
        // The second answer is scripted even where no retry is expected, so an unwanted retry
        // would show up both in the arguments and as "second" in the result.
        git->answers = {c.first, second};
        const auto result = wait(GitOperations::pull(c.method, "/r", git));
        EXPECT_EQ(git->arguments(), c.expected);
        // Two expected calls mean the retry's run is the result. Otherwise the first answer comes
        // back, including nullopt when git gave none.
        EXPECT_EQ(result, c.expected.size() == 2 ? std::optional(second) : c.first);
    }
    EXPECT_EQ(GitOperations::updateMethod("rebase"), GitUpdateMethod::rebase);
    // The stored names are matched by exact case.
    EXPECT_EQ(GitOperations::updateMethod("Rebase"), std::nullopt);
    EXPECT_EQ(GitOperations::rawValue(GitUpdateMethod::merge), "merge");
}

TEST(GitOperations, CommitCountReadsAWholeNumber) {
    // Surrounding whitespace and a leading plus are accepted, so "  12\n" gives 12 and "+3" gives
    // 3. Empty or non-numeric output and a failed run give no count. The twenty-digit number is
    // beyond the range of qint64 and must also give none rather than a wrapped value.
    const std::pair<std::optional<GitRun>, std::optional<qint64>> cases[] = {
        {GitRun{0, "  12\n", {}}, 12},        {GitRun{0, "", {}}, std::nullopt},
        {GitRun{0, "abc", {}}, std::nullopt}, {GitRun{0, "+3", {}}, 3},
        {failure("bad"), std::nullopt},       {GitRun{0, "99999999999999999999", {}}, std::nullopt},
    };
    for (const auto& [run, expected] : cases) {
        const auto git = std::make_shared<ScriptedGit>();
        git->answers = {run};
        EXPECT_EQ(wait(GitOperations::commitCount("abc123", "/r", git)), expected);
        EXPECT_EQ(git->arguments(), (std::vector<QStringList>{{"rev-list", "--count", "abc123..HEAD"}}));
    }
    // Without a starting commit there is no range to count, so the answer is nullopt and git isn't
    // called.
    const auto git = std::make_shared<ScriptedGit>();
    EXPECT_EQ(wait(GitOperations::commitCount(std::nullopt, "/r", git)), std::nullopt);
    EXPECT_TRUE(git->calls.empty());
}

// The choice depends on the kind of ref, on whether a local branch of that name exists, and on
// whether the name starts with a dash.
TEST(GitOperations, CheckoutArgumentsKeepListedNamesFromBeingOptions) {
    struct Case {
        GitBranchList::Branch branch;
        QSet<QString> local;
        QStringList expected;
    };
    // origin/main becomes main if that branch exists locally, else a new tracking branch. "origin"
    // has no branch part after the remote, so it is checked out as it stands. "git checkout -f"
    // would discard local changes, so the tag -f is given by its full refname. For a branch a full
    // refname would detach HEAD, hence "switch" with "--end-of-options". "origin/-f" doesn't begin
    // with a dash and needs no such care.
    const Case cases[] = {
        {{"origin/main", "refs/remotes/origin/main", "h", {}, false}, {"main"}, {"checkout", "-q", "main"}},
        {{"origin/main", "refs/remotes/origin/main", "h", {}, false}, {}, {"checkout", "-q", "--track", "origin/main"}},
        {{"dev", "refs/heads/dev", "h", {}, false}, {"dev"}, {"checkout", "-q", "dev"}},
        {{"v1", "refs/tags/v1", "h", {}, false}, {}, {"checkout", "-q", "v1"}},
        {{"origin", "refs/remotes/origin", "h", {}, false}, {}, {"checkout", "-q", "origin"}},
        {{"-f", "refs/tags/-f", "h", {}, false}, {}, {"checkout", "-q", "refs/tags/-f"}},
        {{"origin/-f", "refs/remotes/origin/-f", "h", {}, false}, {"-f"}, {"switch", "-q", "--end-of-options", "-f"}},
        {{"-f", "refs/heads/-f", "h", {}, false}, {"-f"}, {"switch", "-q", "--end-of-options", "-f"}},
        {{"origin/-f", "refs/remotes/origin/-f", "h", {}, false}, {}, {"checkout", "-q", "--track", "origin/-f"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitOperations::checkoutArguments(c.branch, c.local), c.expected) << c.branch.refname.toStdString();
}

// Git reads a plain pathspec relative to the folder it runs in, while the paths here start at the
// repository's root. The prefix is that folder's place in the repository.
TEST(GitOperations, PathspecsNameTheRepositorysPathsFromTheProjectsFolder) {
    struct Case {
        QString prefix;
        QStringList paths, expected;
    };
    // With prefix "sub", "sub/deep/c.txt" becomes "deep/c.txt" and "sub" itself becomes ".". The
    // match has to end at a slash, so "subway/d.txt" counts as outside and is named from the top.
    // "literal" turns off wildcards in every form.
    const Case cases[] = {
        {"", {}, {}},
        {"", {"a.txt", "sub/b.txt"}, {":(literal)a.txt", ":(literal)sub/b.txt"}},
        {"sub", {"sub/b.txt", "sub/deep/c.txt", "sub"}, {":(literal)b.txt", ":(literal)deep/c.txt", ":(literal)."}},
        // Outside the folder, and a folder that only begins alike.
        {"sub", {"outside.c", "subway/d.txt"}, {":(top,literal)outside.c", ":(top,literal)subway/d.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitText::literalPathspecs(c.paths, c.prefix), c.expected) << c.prefix.toStdString();
}

// The stash's tip is read before and after the push. Only a changed tip proves that the push made
// an entry, and only then is there a pop; otherwise it would bring back an older stash of the
// user's.
TEST(GitOperations, SmartCheckoutPopsOnlyTheStashItMade) {
    struct Case {
        const char* name;
        std::optional<GitRun> before, push, after, checkout;
        std::vector<QStringList> expected;
        std::optional<GitRun> result;
    };
    // With "--verify -q" a missing ref fails without a message. That is how "no stash yet" is told
    // from a stash that can't be read.
    const QStringList tip{"rev-parse", "--verify", "-q", "refs/stash"};
    const QStringList push{"stash", "push", "--include-untracked", "-m", "Tolva smart checkout"};
    const QStringList checkout{"checkout", "-q", "dev"};
    const QStringList pop{"stash", "pop"};
    const GitRun ok{0, {}, {}}, oldTip{0, "aaa\n", {}}, newTip{0, "bbb\n", {}},
        pushFailed = failure("no stash"), checkoutFailed = failure("would be overwritten"),
        unreadableBefore = failure("Couldn't read git's stash, so nothing was changed."),
        unreadableAfter = failure("Couldn't read git's stash after putting your changes there, so nothing "
                                  "was checked out. Your changes may be in the stash.");
    // In "carried" the tip goes from none to bbb, so the entry is popped. In "nothing to stash" it
    // is aaa both times, so it isn't. After a failed checkout the pop still runs, to put the
    // changes back, yet the result is the checkout's failure. A first tip read that fails with an
    // error text, or gets no answer, stops before anything is changed; an unanswered second read
    // stops before the checkout.
    const Case cases[] = {
        {"carried", failure(""), ok, newTip, ok, {tip, push, tip, checkout, pop}, ok},
        {"nothing to stash", oldTip, ok, oldTip, ok, {tip, push, tip, checkout}, ok},
        {"push failed", oldTip, pushFailed, {}, {}, {tip, push}, pushFailed},
        {"checkout failed", oldTip, ok, newTip, checkoutFailed, {tip, push, tip, checkout, pop}, checkoutFailed},
        // A stash git can't read: nothing is pushed before, nothing checked out after.
        {"unreadable before", failure("fatal: bad object refs/stash"), {}, {}, {}, {tip}, unreadableBefore},
        {"unanswered before", std::nullopt, {}, {}, {}, {tip}, unreadableBefore},
        {"unreadable after", failure(""), ok, std::nullopt, {}, {tip, push, tip}, unreadableAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto git = std::make_shared<ScriptedGit>();
        // Answers are taken in call order: tip, push, tip, checkout. The pop is left unscripted,
        // and cases that stop early don't reach the later, empty answers.
        git->answers = {c.before, c.push, c.after, c.checkout};
        EXPECT_EQ(wait(GitOperations::smartCheckout(checkout, "/r", git)), c.result);
        EXPECT_EQ(git->arguments(), c.expected);
    }
}

// The leading slash ties the pattern to the folder of the ignore file. Wildcards and backslashes
// are escaped, and so is a trailing space, which git would otherwise strip. A newline would end
// the pattern, so it becomes "?", which matches one character of any kind except a slash.
TEST(GitOperations, IgnorePatterns) {
    const std::pair<QString, QString> cases[] = {
        {"a[1]*.txt", "/a\\[1\\]\\*.txt"}, {"b ", "/b\\ "},
        {"dir/q?.c", "/dir/q\\?.c"},       {"back\\slash", "/back\\\\slash"},
        {"line\nfeed", "/line?feed"},      {"plain", "/plain"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(GitOperations::ignorePattern(path), expected);
}

// The operations against real repositories, checked by what git then holds.
class RealOperations : public ::testing::Test {
protected:
    // Has to stay ahead of host, which is initialised from it: members are initialised in order of
    // declaration.
    Repositories repos;
    std::shared_ptr<LocalTestHost> host = repos.host();
    QString root() const { return repos.path("r"); }
    QStringList log(const QStringList& extra) const {
        return lines(repos.git("r", QStringList{"log", "--format=%s"} + extra));
    }
};

TEST_F(RealOperations, CommitOnlyTheChosenPathsWithAnUntrackedFile) {
    repos.repository("r", {{"a.txt", "a\n"}, {"c.txt", "c\n"}});
    repos.write("r/a.txt", "a2\n");
    repos.write("r/b.txt", "b\n");
    repos.write("r/c.txt", "c2\n");
    // c.txt is staged but not chosen, so a commit of the whole index would wrongly take it along.
    repos.git("r", {"add", "c.txt"});
    const auto run = wait(GitOperations::commit({change("a.txt", Kind::modified), change("b.txt", Kind::untracked)},
                                                "Chosen", false, {}, std::nullopt, root(), "", host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    EXPECT_EQ(lines(repos.git("r", {"show", "--name-only", "--format=%s", "HEAD"})),
              QStringList({"Chosen", "a.txt", "b.txt"}));
    EXPECT_EQ(lines(repos.git("r", {"diff", "--cached", "--name-only"})), QStringList({"c.txt"}))
        << "what else was staged stays staged";
}

// Names that are not UTF-8, tracked and untracked: read with their marks and counts, committed
// by their bytes.
TEST_F(RealOperations, NamesThatAreNotUtf8AreReadAndCommittedByTheirBytes) {
    repos.repository("r", {{"keep.txt", "k\n"}});
    const QByteArray folder = Platform::encodedFileName(root()) + '/';
    // Neither name is valid UTF-8: the byte e9 would need continuation bytes after it, and ff and
    // fe don't occur in UTF-8 at all.
    const QByteArray tracked = "caf\xe9.txt", untracked = "new\xff\xfe";
    Testing::writeBytes(folder + tracked, "x\n");
    // Arguments are QStrings, so the name travels in its decoded form and has to turn back into
    // the same bytes on its way to git.
    repos.git("r", {"add", "--", Platform::decodedFileName(tracked)});
    repos.git("r", {"commit", "-q", "-m", "latin"});
    // One line more than the committed version, and the untracked file has one line in all. Both
    // must therefore count as one added and none removed.
    Testing::writeBytes(folder + tracked, "x\ny\n");
    Testing::writeBytes(folder + untracked, "z\n");
    const auto changes = wait(GitChangesReader::read(root(), host));
    ASSERT_TRUE(changes);
    const struct {
        QByteArray name;
        GitFileChange::Area area;
    } cases[] = {{tracked, GitFileChange::Area::unstaged}, {untracked, GitFileChange::Area::untracked}};
    ASSERT_EQ(changes->changes.size(), std::size(cases));
    for (const auto& c : cases) {
        const QString path = Platform::decodedFileName(c.name);
        const auto found = std::find_if(changes->changes.begin(), changes->changes.end(),
                                        [&](const GitFileChange& change) { return change.path == path; });
        // Printed as hex, since the raw bytes could garble the test's output.
        ASSERT_NE(found, changes->changes.end()) << c.name.toHex().toStdString();
        EXPECT_EQ(found->area, c.area);
        EXPECT_EQ(found->lines, (DiffStat{1, 0})) << c.name.toHex().toStdString();
    }
    const auto run =
        wait(GitOperations::commit(changes->localChanges(), "Odd names", false, {}, std::nullopt, root(), "", host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    const auto after = wait(GitChangesReader::read(root(), host));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->changes.empty());
    // "-z" ends each name with a NUL and turns off git's quoting, so the raw bytes can be
    // compared. Git lists them in byte order, "caf" before "new".
    EXPECT_EQ(repos.git("r", {"show", "--name-only", "-z", "--format=", "HEAD"}), tracked + '\0' + untracked + '\0');
    Platform::removeTree(Platform::encodedFileName(repos.path()));
}

TEST_F(RealOperations, CommitDuringAMergeMakesTheMergeCommit) {
    repos.diverged();
    // A merge that stops on a conflict exits with an error; the last argument lets the helper
    // accept that.
    repos.git("r", {"merge", "other"}, true);
    // The resolution is just written, not staged. The commit's own "add -A" has to mark the
    // conflict as resolved.
    repos.write("r/f.txt", "resolved\n");
    const auto changes = wait(GitChangesReader::read(root(), host));
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->operation, GitRepositoryOperation::merging);
    const auto run =
        wait(GitOperations::commit(changes->localChanges(), "Merged", false, {}, changes->operation, root(), "", host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    // %P prints the parents' hashes separated by spaces, so two parts mean a merge commit.
    EXPECT_EQ(lines(repos.git("r", {"log", "-1", "--format=%P"})).first().split(u' ').size(), 2);
    EXPECT_EQ(repos.git("r", {"show", "HEAD:f.txt"}), "resolved\n");
}

// A project that is a folder of a larger repository: git runs there, on the repository's paths.
TEST_F(RealOperations, CommitAndRollbackInAProjectInsideALargerRepository) {
    repos.repository("r", {{"sub/a.txt", "a\n"}, {"sub/m.txt", "m\n"}, {"out.txt", "o\n"}});
    repos.write("r/sub/a.txt", "a2\n");
    repos.write("r/sub/m.txt", "m2\n");
    repos.write("r/sub/new.txt", "new\n");
    repos.write("r/out.txt", "o2\n");
    const auto changes = wait(GitChangesReader::read(repos.path("r/sub"), host));
    ASSERT_TRUE(changes);
    // The changes still carry paths such as "sub/m.txt"; the prefix says which part to strip when
    // git runs inside sub.
    ASSERT_EQ(changes->prefix, "sub");
    const QString folder = GitText::projectFolder(changes->root, changes->prefix);
    std::vector<LocalChange> chosen;
    for (const LocalChange& local : changes->localChanges())
        if (local.path != "sub/m.txt") chosen.push_back(local);
    // sub/a.txt and sub/new.txt. The count also shows that out.txt, changed but outside the
    // project's folder, isn't among the local changes.
    ASSERT_EQ(chosen.size(), 2u);
    // Folder and prefix belong together: the pathspecs are relative to the folder git runs in, so
    // a mismatch would name other files.
    const auto committed =
        wait(GitOperations::commit(chosen, "Inside", false, {}, std::nullopt, folder, changes->prefix, host));
    ASSERT_TRUE(committed && committed->succeeded()) << (committed ? committed->error.toStdString() : "no run");
    EXPECT_EQ(lines(repos.git("r", {"show", "--name-only", "--format=%s", "HEAD"})),
              QStringList({"Inside", "sub/a.txt", "sub/new.txt"}));

    // A rename from outside the folder is restored by its top-relative name.
    repos.git("r", {"add", "sub/m.txt"});
    // The old end of this rename lies outside the folder git will run in, the new end inside it.
    repos.git("r", {"mv", "out.txt", "sub/moved.txt"});
    // Deleting is off, so there is nothing for the empty callback to do and moved.txt stays on
    // disk.
    const auto rolledBack = wait(GitOperations::rollback(
        {change("sub/m.txt", Kind::modified), change("sub/moved.txt", Kind::renamed, "out.txt")}, true, false, folder,
        changes->prefix, host, {}));
    ASSERT_TRUE(rolledBack && rolledBack->succeeded()) << (rolledBack ? rolledBack->error.toStdString() : "no run");
    // One line says it all: m.txt and out.txt match HEAD again, and the renamed file is merely
    // untracked.
    EXPECT_EQ(repos.git("r", {"status", "--porcelain"}), "?? sub/moved.txt\n");
}

TEST_F(RealOperations, RollbackOfARenameAndWithoutCommits) {
    repos.repository("r", {{"old.txt", "old\n"}});
    repos.git("r", {"mv", "old.txt", "new.txt"});
    // Git only unstages new.txt; the callback has to remove it from disk, or it would remain as an
    // untracked file.
    auto run = wait(GitOperations::rollback({change("new.txt", Kind::renamed, "old.txt")}, true, true, root(), "", host,
                                            [&](QStringList paths) {
                                                for (const QString& path : paths)
                                                    QFile::remove(repos.path("r/" + path));
                                                return Platform::finished(std::optional(GitRun{}));
                                            }));
    ASSERT_TRUE(run && run->succeeded());
    EXPECT_TRUE(repos.git("r", {"status", "--porcelain"}).isEmpty());
    EXPECT_FALSE(QFile::exists(repos.path("r/new.txt")));

    // Nothing has been committed here, so the rollback is told so and works on the index alone.
    repos.repository("fresh", {});
    repos.write("fresh/a.txt", "a\n");
    repos.git("fresh", {"add", "a.txt"});
    run =
        wait(GitOperations::rollback({change("a.txt", Kind::added)}, false, false, repos.path("fresh"), "", host, {}));
    ASSERT_TRUE(run && run->succeeded());
    // Unstaged but still on disk, since deleting was off.
    EXPECT_EQ(repos.git("fresh", {"status", "--porcelain"}), "?? a.txt\n");
}

TEST_F(RealOperations, IgnorePatternsMatchExactlyTheirPath) {
    repos.repository("r", {{"keep", "k\n"}});
    const QStringList names = {"a[1]*.txt", "b "};
    QByteArray ignore;
    for (const QString& name : names) {
        repos.write("r/" + name, "x\n");
        ignore += GitOperations::ignorePattern(name).toUtf8() + '\n';
    }
    // Near misses: a1x.txt would match "a[1]*.txt" if its brackets and star weren't escaped, and b
    // would match "b " if the trailing space were lost.
    repos.write("r/a1x.txt", "x\n");
    repos.write("r/b", "x\n");
    repos.write("r/.gitignore", ignore);
    // "check-ignore" prints the paths that are ignored, so getting the name back means the pattern
    // matched. "--no-index" leaves the index out of the question.
    for (const QString& name : names)
        EXPECT_EQ(repos.git("r", {"check-ignore", "--no-index", "--", name}, true), name.toUtf8() + '\n');
    // Empty output means neither was ignored. Git reports that with a failing exit code, which the
    // last argument allows.
    EXPECT_TRUE(repos.git("r", {"check-ignore", "--", "a1x.txt", "b"}, true).isEmpty());
}

TEST_F(RealOperations, PublishingABranchToOrigin) {
    repos.git({}, {"init", "-q", "--bare", "origin.git"});
    repos.repository("r", {{"f", "f\n"}});
    repos.git("r", {"remote", "add", "origin", repos.path("origin.git")});
    repos.git("r", {"checkout", "-q", "-b", "feature/x"});
    // No upstream is passed, which selects publishing; with origin configured, the branch should
    // land there under its own name.
    const auto run = wait(GitOperations::push(false, std::nullopt, "feature/x", root(), host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    // The push must have recorded the upstream too, so that later pushes can go the plain way.
    EXPECT_EQ(repos.git("r", {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/feature/x\n");
    EXPECT_FALSE(repos.git("origin.git", {"rev-parse", "refs/heads/feature/x"}).isEmpty());
}

TEST_F(RealOperations, SmartCheckoutCarriesLocalChangesAndLeavesOlderStashesAlone) {
    repos.repository("r", {{"f.txt", "f\n"}, {"g.txt", "g\n"}});
    // dev starts at the same commit as main, so stashed changes apply on either branch without
    // conflict.
    repos.git("r", {"branch", "dev"});
    repos.write("r/g.txt", "kept aside\n");
    // An entry that must survive both checkouts below. Popping it by mistake would shorten the
    // list of stashes.
    repos.git("r", {"stash", "push", "-q", "-m", "older"});

    // Nothing to stash: the older entry stays where it is.
    auto run = wait(GitOperations::smartCheckout({"checkout", "-q", "dev"}, root(), host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    EXPECT_EQ(repos.git("r", {"rev-parse", "--abbrev-ref", "HEAD"}), "dev\n");
    EXPECT_EQ(lines(repos.git("r", {"stash", "list", "--format=%s"})).size(), 1);
    EXPECT_EQ(repos.git("r", {"show", "HEAD:g.txt"}), "g\n");

    // One tracked and one untracked change, as the stash has to carry both kinds.
    repos.write("r/f.txt", "changed\n");
    repos.write("r/new.txt", "new\n");
    const GitBranchList::Branch main{"main", "refs/heads/main", "h", {}, false};
    // The local branch main exists, so the arguments are a plain "checkout -q main", the form in
    // which smartCheckout receives its command.
    run = wait(GitOperations::smartCheckout(GitOperations::checkoutArguments(main, {"main", "dev"}), root(), host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    EXPECT_EQ(repos.git("r", {"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    QFile changed(repos.path("r/f.txt"));
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    EXPECT_EQ(changed.readAll(), "changed\n");
    EXPECT_TRUE(QFile::exists(repos.path("r/new.txt")));
    EXPECT_EQ(lines(repos.git("r", {"stash", "list", "--format=%s"})).size(), 1) << "only the older entry is left";
}

TEST_F(RealOperations, ABranchNamedLikeAnOptionIsCheckedOutAsThatBranch) {
    repos.repository("r", {{"f.txt", "f\n"}});
    // "git branch" would take -f as an option, so the ref is written directly.
    repos.git("r", {"update-ref", "refs/heads/-f", "HEAD"});
    // This edit is the witness: if -f were read as "force", the checkout would overwrite it with
    // the committed text.
    repos.write("r/f.txt", "local change\n");
    const GitBranchList::Branch branch{"-f", "refs/heads/-f", "h", {}, false};
    const auto run =
        wait(host->gitOperation(GitOperations::checkoutArguments(branch, {"main", "-f"}), root(), 120, std::nullopt));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    // "symbolic-ref" fails on a detached HEAD, so this shows that the branch itself was checked
    // out and not just its commit.
    EXPECT_EQ(repos.git("r", {"symbolic-ref", "HEAD"}), "refs/heads/-f\n");
    QFile kept(repos.path("r/f.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "local change\n") << "not forced";
}

TEST_F(RealOperations, AwkwardNamesReachGitOnlyAsLiteralPaths) {
    // An option, a line break, a wildcard, pathspec magic and a trailing space: each would mean
    // something else to git or to a line-based reader if not passed literally.
    const QStringList names = {"-f", "line\nfeed.txt", "a[1]*.txt", ":(glob)*", "b "};
    std::vector<std::pair<QString, QByteArray>> files{{"keep.txt", "k\n"}};
    for (const QString& name : names) files.emplace_back(name, "old\n");
    repos.repository("r", files);
    for (const QString& name : names) repos.write("r/" + name, "new\n");
    // Fits the wildcard reading of "a[1]*.txt", and "*" as well, so a pathspec that wasn't literal
    // would pick it up.
    repos.write("r/a1x.txt", "untouched\n");
    const auto changes = wait(GitChangesReader::read(root(), host));
    ASSERT_TRUE(changes);
    std::vector<LocalChange> chosen;
    for (const LocalChange& local : changes->localChanges())
        if (local.path != "a1x.txt") chosen.push_back(local);
    ASSERT_EQ(chosen.size(), std::size_t(names.size()));
    const auto run = wait(GitOperations::commit(chosen, "Awkward", false, {}, std::nullopt, root(), "", host));
    ASSERT_TRUE(run && run->succeeded()) << (run ? run->error.toStdString() : "no run");
    // Split at NULs rather than at newlines, because one of the names contains a newline.
    QStringList committed = QString::fromUtf8(repos.git("r", {"-c", "core.quotePath=false", "show", "-z", "--name-only",
                                                              "--format=", "HEAD"}))
                                .split(QChar(0), Qt::SkipEmptyParts);
    // Both lists are sorted the same way, so git's own order of names doesn't matter.
    committed.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(committed, expected);
    EXPECT_EQ(repos.git("r", {"status", "--porcelain"}), "?? a1x.txt\n") << "no pattern caught another file";
}
