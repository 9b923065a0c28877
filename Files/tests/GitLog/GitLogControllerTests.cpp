/*
 * Checks how a repository's history is read page by page, filtered, laid out as a graph and kept
 * per open document. Tests write histories into temporary repositories, ask a controller for a
 * first page and then for further ones, wait until it has loaded, and compare its commits, graph
 * and selection with git's own answers. The host records the commands run, so tests can also show
 * that something was not read twice. Controllers are held by shared pointers that running reads
 * share, and a use count of one therefore tells that those reads are over. The last tests cover
 * the model that keeps one controller per document, the key that decides when a log is loaded
 * again, and the keys made from filters.
 */
#include "GitLogTesting.h"

#include "Files/GitLog/GitHistoryModel.h"
#include "Files/GitLog/GitLogLoadKey.h"
#include "Files/tests/GitLog/LogHistoryStream.h"
#include "TolvaCore/Git/GitOutput.h"

#include <gtest/gtest.h>

using namespace GitLogTesting;

namespace {

LogRepositories::Commit numbered(int index) { return {"commit " + QByteArray::number(index)}; }

std::shared_ptr<GitLogController> controllerOf(const QString& root, GitLogFilter filter = {}) {
    return std::make_shared<GitLogController>(root, std::move(filter));
}

// Every call makes new ids, so two documents with the same target are still two documents to the
// model.
OpenDocument logDocument(const QString& root, const QString& path, bool fileHistory) {
    return {QUuid::createUuid(), QUuid::createUuid(), DocumentTarget::log(root, path, fileHistory), false};
}

}  // namespace

TEST(GitLogController, ReadsPagesOf200UntilAPageIsShort) {
    struct Case {
        int commits;
        std::vector<int> listedAfterEachPage;
        std::vector<bool> hasMoreAfterEachPage;
    };
    // A full page is the only sign that there may be more. 199 rows end the log at once; 200 fill
    // a page, so a second one is asked for and comes back empty; 450 make 200, 200 and 50.
    const Case cases[] = {
        {199, {199}, {false}},
        {200, {200, 200}, {true, false}},
        {450, {200, 400, 450}, {true, true, false}},
    };
    for (const Case& c : cases) {
        LogRepositories repos;
        repos.commits("r", "main", c.commits, numbered);
        const auto controller = controllerOf(repos.root("r"));
        quint64 list = 0;
        for (std::size_t page = 0; page < c.listedAfterEachPage.size(); ++page) {
            // The flag asks for the page below what is listed; without it the log starts over from
            // the top.
            controller->loadPage(page > 0, repos.host);
            ASSERT_TRUE(loaded(*controller));
            if (page == 0) list = controller->listId();
            EXPECT_EQ(controller->listId(), list) << "pages only add rows below";
            EXPECT_EQ(controller->commits().size(), std::size_t(c.listedAfterEachPage[page])) << c.commits;
            EXPECT_EQ(controller->graph().size(), controller->commits().size());
            EXPECT_EQ(controller->hasMore(), c.hasMoreAfterEachPage[page]) << c.commits << " page " << page;
        }
        // removeDuplicates returns how many entries it took out, so 0 means that no commit is
        // listed twice.
        EXPECT_EQ(hashes(controller->commits()).removeDuplicates(), 0);
        EXPECT_EQ(repos.runs({"for-each-ref"}), 1) << "further pages read no branches";
        EXPECT_TRUE(controller->hasLoaded());
        EXPECT_FALSE(controller->failed());
        // Compares addresses: the lookup points into the list itself, so what it returns is good
        // only as long as that list is left alone.
        EXPECT_EQ(controller->commit(controller->commits().back().hash), &controller->commits().back());
        EXPECT_EQ(controller->commit("unknown"), nullptr);
        controller->loadPage(false, repos.host);
        ASSERT_TRUE(loaded(*controller));
        EXPECT_NE(controller->listId(), list) << "a first page starts another list";
    }
}

namespace {

// Two branches that run side by side across several pages, one forked from the other, and a
// history with a root of its own, all three joined by an octopus merge at the top.
QByteArray crossingStream() {
    // Builds input for git fast-import, which makes hundreds of commits in a single run. Marks
    // number the commits from 1 and serve as the parents' names.
    QByteArray stream;
    int mark = 0;
    const auto commit = [&](const QByteArray& branch, const QList<int>& parents) {
        // The mark is raised here, before its first use below, and every commit is dated a minute
        // after the one before: mark 1 gets 1700000060. Rising dates make the three lines of
        // history interleave.
        const QByteArray time = QByteArray::number(1700000000 + ++mark * 60) + " +0000\n";
        stream += "commit refs/heads/" + branch + "\nmark :" + QByteArray::number(mark) +
                  "\nauthor A <a@tolva.invalid> " + time + "committer A <a@tolva.invalid> " + time +
                  LogRepositories::data("on " + branch);
        // fast-import takes the first parent as "from" and the others as "merge". A new branch
        // without "from" starts a root of its own, which is how "other" gets its separate history.
        for (int index = 0; index < parents.size(); ++index)
            stream += (index == 0 ? "from :" : "merge :") + QByteArray::number(parents[index]) + '\n';
        // A branch has one file, named after it, and the mark as its content makes every commit a
        // real change.
        stream += "M 100644 inline " + branch + '\n' + LogRepositories::data(QByteArray::number(mark));
        return mark;
    };
    int main = 0, side = 0, other = 0;
    // main is 0 until the first commit exists, so that one gets no parent. The five commits take
    // marks 1 to 5, and "side" forks from 5.
    for (int index = 0; index < 5; ++index) main = commit("main", main ? QList<int>{main} : QList<int>{});
    side = main;
    // 250 rounds of three commits, with the five before and the merge after, make 756. Three lines
    // of history therefore stay open across the borders of the 200-row pages.
    for (int index = 0; index < 250; ++index) {
        main = commit("main", {main});
        side = commit("side", {side});
        other = commit("other", other ? QList<int>{other} : QList<int>{});
    }
    commit("main", {main, side, other});
    return stream;
}

}  // namespace

// Each page is laid out from the lanes the page above left open: the graph built page by page
// is the graph of the whole history, whether git streams one run or runs once per page.
TEST(GitLogController, AGraphLaidOutPageByPageIsTheGraphOfTheWholeHistory) {
    struct Case {
        const char* name;
        QByteArray stream;
    };
    const Case cases[] = {
        {"merges, octopus merges, branches and tags", historyStream(600)},
        {"branches across pages and a second root", crossingStream()},
        {"less than a page", historyStream(60)},
    };
    for (const Case& c : cases) {
        for (const bool streams : {true, false}) {
            LogRepositories repos;
            QDir().mkpath(repos.root("r"));
            repos.repositories.git("r", {"init", "-q", "-b", "main"});
            repos.repositories.git("r", {"fast-import", "--quiet"}, false, c.stream);
            repos.host->streams = streams;
            // The yardstick: one git run with the default filter's arguments, parsed at once, and
            // below it a graph computed from the whole list instead of page by page.
            const std::vector<GitCommit> whole =
                GitOutput::commits(repos.repositories.git("r", GitLogFilter{}.arguments()));
            const auto controller = controllerOf(repos.root("r"));
            controller->loadPage(false, repos.host);
            ASSERT_TRUE(loaded(*controller)) << c.name;
            int pages = 1;
            for (; controller->hasMore(); ++pages) {
                controller->loadPage(true, repos.host);
                ASSERT_TRUE(loaded(*controller)) << c.name;
            }
            EXPECT_EQ(hashes(controller->commits()), hashes(whole)) << c.name;
            EXPECT_EQ(controller->graph(), CommitGraph::rows(whole)) << c.name;
            // The division drops the remainder and the 1 adds the last, short page: 756 commits
            // give 3 + 1 = 4. It also holds for an exact multiple, where the last page is empty.
            EXPECT_EQ(pages, int(whole.size()) / GitLogController::pageSize + 1) << c.name;
            // A streamed log walks the history once, not once per page.
            EXPECT_EQ(repos.runs({"log"}), streams ? 1 : pages) << c.name;
        }
    }
}

// With a graph git writes beside the history, a sorted log starts without walking it all.
TEST(GitLogController, AFirstLoadBringsGitsCommitGraphUpToDate) {
    LogRepositories repos;
    repos.commits("r", "main", 150, numbered);
    const QString graph = repos.git("r", {"rev-parse", "--git-path", "objects/info/commit-graphs/commit-graph-chain"});
    const auto controller = controllerOf(repos.root("r"));
    // The graph must be absent beforehand, or finding it afterwards would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(QDir(repos.root("r")).filePath(graph)));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    // Waited for separately, since the page being loaded does not mean that the graph has been
    // written.
    EXPECT_TRUE(Testing::eventually([&] { return QFileInfo::exists(QDir(repos.root("r")).filePath(graph)); }));
}

TEST(GitLogController, AHashIsListedFirstWhateverElseTheFilterNarrowsTo) {
    LogRepositories repos;
    repos.commits("r", "main", 3, numbered);
    repos.commits("r", "side", 1, [](int) { return LogRepositories::Commit{"aside", "Somebody Else"}; });
    const QString side = repos.git("r", {"rev-parse", "side"});
    const QString first = repos.git("r", {"rev-list", "--max-parents=0", "main"});
    struct Case {
        const char* name;
        QString text;
        // Sets a further condition, in the first four cases one that the commit looked for does
        // not meet, so it can be listed only by way of its hash. An empty listedFirst means that
        // the text is not taken for a hash at all.
        std::function<void(GitLogFilter&)> narrow;
        std::optional<QString> listedFirst;
    };
    // 7, 12 and all 40 digits are looked up, with white space around them ignored. 3 digits are
    // too few, and 40 + 25 = 65 are one more than even a SHA-256 hash has.
    const Case cases[] = {
        {"branch", side.left(7), [](GitLogFilter& f) { f.branch = GitLogFilter::Ref{"refs/heads/main", "main"}; },
         side},
        {"author", side.left(7), [](GitLogFilter& f) { f.author = "Nobody"; }, side},
        {"period", first.left(7), [](GitLogFilter& f) { f.since = GitLogFilter::Since::day; }, first},
        {"path", side.left(7), [](GitLogFilter& f) { f.path = "elsewhere"; }, side},
        {"white space", "  \n" + side.left(12) + "\t ", [](GitLogFilter&) {}, side},
        {"whole hash", side, [](GitLogFilter&) {}, side},
        {"three digits", side.left(3), [](GitLogFilter&) {}, std::nullopt},
        {"65 digits", side + side.left(25), [](GitLogFilter&) {}, std::nullopt},
        {"not hexadecimal", side.left(6) + u'g', [](GitLogFilter&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        GitLogFilter filter;
        filter.text = c.text;
        c.narrow(filter);
        // All cases share one repository and its record of commands, so a case counts the
        // difference. The "-n 1" after the format sets the lookup of a single commit apart from
        // the log that fills the pages.
        const int lookupsBefore = repos.runs(
            {"log", "--no-color", "--no-show-signature", "--decorate=full", GitHistoryReader::logFormat, "-n", "1"});
        const auto controller = controllerOf(repos.root("r"), filter);
        controller->loadPage(false, repos.host);
        ASSERT_TRUE(loaded(*controller)) << c.name;
        const int lookups = repos.runs({"log", "--no-color", "--no-show-signature", "--decorate=full",
                                        GitHistoryReader::logFormat, "-n", "1"}) -
                            lookupsBefore;
        if (c.listedFirst) {
            ASSERT_EQ(controller->commits().size(), 1u) << c.name;
            EXPECT_EQ(controller->commits().front().hash, *c.listedFirst) << c.name;
            // The commit found is selected too, without the user picking it.
            EXPECT_EQ(controller->selection(), QStringList{*c.listedFirst}) << c.name;
            EXPECT_EQ(lookups, 1) << c.name;
        } else {
            EXPECT_TRUE(controller->commits().empty()) << c.name;
            EXPECT_EQ(lookups, 0) << c.name;
        }
    }
}

// A commit on "side" and `matching` commits on main whose messages name its short hash; the
// controller lists main filtered by that hash, the side commit found by it.
struct FoundCommitLog {
    LogRepositories repos;
    QString side;
    std::shared_ptr<GitLogController> controller;

    explicit FoundCommitLog(int matching) {
        // "side" has to come first: its hash is not known until the commit exists, and the
        // messages on main quote it.
        repos.commits("r", "side", 1, [](int) { return LogRepositories::Commit{"aside"}; });
        side = repos.git("r", {"rev-parse", "side"});
        const QByteArray mark = side.left(7).toUtf8();
        repos.commits("r", "main", matching,
                      [&](int index) { return LogRepositories::Commit{mark + " " + QByteArray::number(index)}; });
        GitLogFilter filter;
        filter.text = side.left(7);
        filter.branch = GitLogFilter::Ref{"refs/heads/main", "main"};
        controller = controllerOf(repos.root("r"), filter);
        controller->loadPage(false, repos.host);
        // EXPECT, because googletest's ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(loaded(*controller));
    }
};

// The commit found by its hash is not one of git's rows: the next page starts after git's
// 200th row, so git's 201st is listed too.
TEST(GitLogController, APageAfterAFoundCommitSkipsOnlyGitsOwnRows) {
    FoundCommitLog log(250);
    const auto& controller = log.controller;
    ASSERT_EQ(controller->commits().size(), 201u);
    EXPECT_EQ(controller->commits().front().hash, log.side);
    EXPECT_TRUE(controller->hasMore());
    controller->loadPage(true, log.repos.host);
    ASSERT_TRUE(loaded(*controller));
    // Every commit on main quotes the hash and so passes the text filter. The expected list is
    // then all of main in git's topological order with the found commit on top, 251 in all.
    QStringList expected = log.repos.git("r", {"rev-list", "--topo-order", "main"}).split(u'\n');
    expected.prepend(log.side);
    EXPECT_EQ(hashes(controller->commits()), expected);
    EXPECT_FALSE(controller->hasMore());
}

TEST(GitLogController, AFirstPageOf199WithAFoundCommitMayHaveMore) {
    FoundCommitLog log(199);
    // git gave 199 rows, a short page, but the found commit brings the list to 200, and hasMore()
    // holds as it does for a full one.
    EXPECT_EQ(log.controller->commits().size(), 200u);
    EXPECT_TRUE(log.controller->hasMore());
}

// A commit made between two pages moves git's rows down by one: the row already listed is
// not listed twice.
TEST(GitLogController, ALaterPageLeavesOutACommitAlreadyListed) {
    LogRepositories repos;
    repos.commits("r", "main", 250, numbered);
    const auto controller = controllerOf(repos.root("r"));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    // The last argument starts the new commit from main's present tip, so it extends the branch
    // instead of replacing it.
    repos.commits("r", "main", 1, [](int) { return LogRepositories::Commit{"newer"}; }, QString("refs/heads/main^0"));
    controller->loadPage(true, repos.host);
    ASSERT_TRUE(loaded(*controller));
    const QStringList listed = hashes(controller->commits());
    // 250 and not 251: the newer commit belongs above the rows already listed, and a further page
    // adds only below them.
    EXPECT_EQ(listed.size(), 250);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), 250);
}

TEST(GitLogController, ARefreshDropsAFurtherPageUnderWay) {
    LogRepositories repos;
    repos.commits("r", "main", 450, numbered);
    const auto controller = controllerOf(repos.root("r"));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    // Deliberately not waited for, so that the first page asked for next finds this read still
    // running.
    controller->loadPage(true, repos.host);
    EXPECT_TRUE(controller->isLoading());
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    // The dropped page's reads are over once nothing but the test holds the controller.
    ASSERT_TRUE(Testing::eventually([&] { return controller.use_count() == 1; }));
    // 400 here would mean that the dropped page had still added its rows. Two reads of the
    // branches fit two first pages, as a further page reads none.
    EXPECT_EQ(controller->commits().size(), 200u);
    EXPECT_EQ(repos.runs({"for-each-ref"}), 2);
}

TEST(GitLogController, ASelectionKeepsWhatIsStillListedElseTheFirstCommit) {
    LogRepositories repos;
    repos.repositories.diverged();
    const QString mainTip = repos.git("r", {"rev-parse", "main"});
    const QString otherTip = repos.git("r", {"rev-parse", "other"});
    const QString base = repos.git("r", {"rev-parse", "main~1"});
    const auto controller = controllerOf(repos.root("r"));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    ASSERT_EQ(controller->commits().size(), 3u);
    EXPECT_EQ(controller->selection().size(), 1);
    struct Case {
        QStringList selected;
        GitLogFilter::Branch branch;
        std::optional<QString> author;
        QStringList kept;
    };
    // "other" holds its own tip and the base but not main's tip. So the first case keeps the base
    // alone, the second keeps both in the order they were selected, the third has nothing left and
    // falls back to the first commit listed, and the fourth lists nothing and selects nothing.
    const Case cases[] = {
        {{mainTip, base}, GitLogFilter::Ref{"refs/heads/other", "other"}, std::nullopt, {base}},
        {{base, mainTip}, GitLogFilter::All{}, std::nullopt, {base, mainTip}},
        {{mainTip}, GitLogFilter::Ref{"refs/heads/other", "other"}, std::nullopt, {otherTip}},
        {{mainTip}, GitLogFilter::All{}, "Nobody", {}},
    };
    for (const Case& c : cases) {
        // Set before the new filter loads. In the second case main's tip is selected while only
        // the commits of "other" are listed, so a selection is judged by the list that comes next,
        // not by the one it was made in.
        controller->setSelection(c.selected);
        GitLogFilter filter;
        filter.branch = c.branch;
        filter.author = c.author;
        controller->setFilter(filter);
        controller->loadPage(false, repos.host);
        ASSERT_TRUE(loaded(*controller));
        EXPECT_EQ(controller->selection(), c.kept);
    }
    // An empty log reads as a success.
    EXPECT_FALSE(controller->failed());
    EXPECT_FALSE(controller->hasMore());
    EXPECT_TRUE(controller->graph().empty());
    // An empty graph still counts one lane.
    EXPECT_EQ(controller->laneCount(), 1);
}

TEST(GitLogController, AKeyedLoadRunsAgainOnlyForAnotherKeyOrAfterAFailure) {
    LogRepositories repos;
    repos.commits("r", "main", 3, numbered);
    const auto controller = controllerOf(repos.root("r"));
    // A log is read as one stream of pages.
    const QStringList page{"log", "--no-color", "--no-show-signature", "--decorate=full", GitHistoryReader::logFormat};
    controller->load("a|main||0|0|", "", repos.host);
    ASSERT_TRUE(loaded(*controller));
    // The same key after a success starts no read, so the wait that follows is over at once.
    controller->load("a|main||0|0|", "", repos.host);
    ASSERT_TRUE(loaded(*controller));
    EXPECT_EQ(repos.runs(page), 1);
    GitLogFilter filter;
    filter.follows = false;
    filter.path = "f";
    controller->setFilter(filter);
    controller->load("a|main||0|0|", "", repos.host);
    ASSERT_TRUE(loaded(*controller));
    EXPECT_EQ(repos.runs(page), 2) << "a new filter loads again";

    const auto unreachable = std::make_shared<UnreachableHost>();
    controller->load("b|main||0|0|", "", unreachable);
    ASSERT_TRUE(loaded(*controller));
    EXPECT_TRUE(controller->failed());
    EXPECT_EQ(controller->commits().size(), 3u) << "a failed read keeps what is shown";
    const int runs = unreachable->runs;
    controller->load("b|main||0|0|", "", unreachable);
    // Compared right after the call, without a wait: the new attempt makes its first run before
    // load returns.
    EXPECT_GT(unreachable->runs, runs) << "the same key loads again after a failure";
    ASSERT_TRUE(loaded(*controller));
    controller->load("b|main||0|0|", "", repos.host);
    ASSERT_TRUE(loaded(*controller));
    EXPECT_FALSE(controller->failed());
    // One run for key "a", one for the new filter and one for key "b" once the host answers. The
    // failed attempts went to the other host and do not count here.
    EXPECT_EQ(repos.runs(page), 3);
}

TEST(GitLogController, DetailsAndContainingBranchesAreReadOncePerCommit) {
    LogRepositories repos;
    repos.repositories.diverged();
    // "also" points at the commit both branches grew from, so three branches contain that commit.
    repos.git("r", {"branch", "also", "main~1"});
    const auto controller = controllerOf(repos.root("r"));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    const GitCommit base = *std::find_if(controller->commits().cbegin(), controller->commits().cend(),
                                         [](const GitCommit& c) { return c.subject == "first"; });
    controller->findContaining(base.hash, repos.host);
    // The second call comes while the first is still searching and the one further down after the
    // answer is known; neither may start git again.
    controller->findContaining(base.hash, repos.host);
    EXPECT_TRUE(controller->findingContaining().contains(base.hash));
    ASSERT_TRUE(Testing::eventually([&] { return controller->containing().contains(base.hash); }));
    EXPECT_FALSE(controller->findingContaining().contains(base.hash));
    EXPECT_EQ(controller->containing().value(base.hash), (QStringList{"also", "main", "other"}));
    controller->findContaining(base.hash, repos.host);
    EXPECT_EQ(repos.runs({"branch", "-a", "--no-color", "--contains"}), 1);

    const auto unreachable = std::make_shared<UnreachableHost>();
    controller->loadDetails(base, "", unreachable);
    ASSERT_TRUE(Testing::eventually([&] { return controller->failedDetails().contains(base.hash); }));
    controller->loadDetails(base, "", repos.host);
    // The mark goes as soon as the retry starts, before its read is over.
    EXPECT_FALSE(controller->failedDetails().contains(base.hash)) << "a retry clears the mark";
    ASSERT_TRUE(Testing::eventually([&] { return controller->details().contains(base.hash); }));
    EXPECT_EQ(controller->details().value(base.hash).files.size(), 1u);
    const int reads = unreachable->runs;
    // The host that cannot be reached shows that nothing is asked: an attempt would raise its
    // count of runs.
    controller->loadDetails(base, "", unreachable);
    EXPECT_EQ(unreachable->runs, reads) << "details once read are kept";
}

TEST(GitHistoryModel, KeepsOneControllerPerDocumentWithTheFilterItsTargetImplies) {
    GitHistoryModel model;
    const OpenDocument repository = logDocument("/r", "app", false);
    const OpenDocument file = logDocument("/r", "app/f.txt", true);
    // A log of a folder starts with all branches, narrowed to the path and without following
    // renames; a file's history starts from HEAD and follows the file.
    const auto first = model.controller(repository);
    EXPECT_EQ(first->root(), "/r");
    EXPECT_EQ(first->filter().path, "app");
    EXPECT_TRUE(std::holds_alternative<GitLogFilter::All>(first->filter().branch));
    EXPECT_FALSE(first->filter().follows);
    const auto history = model.controller(file);
    EXPECT_TRUE(std::holds_alternative<GitLogFilter::Head>(history->filter().branch));
    EXPECT_TRUE(history->filter().follows);
    EXPECT_EQ(history->filter().path, "app/f.txt");

    OpenDocument moved = repository;
    moved.target = DocumentTarget::log("/elsewhere", "", false);
    EXPECT_EQ(model.controller(moved), first) << "kept by the document's id alone";
    EXPECT_NE(model.controller(logDocument("/r", "app", false)), first);
    // The third controller was made by the comparison just above, which asked for a document with
    // a new id. Pruning then keeps the ids it is given and drops the other two.
    EXPECT_EQ(model.count(), 3);
    model.prune({repository.id});
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.controller(repository), first);
}

TEST(GitHistoryModel, PruningEverythingDropsEveryLoad) {
    LogRepositories repos;
    repos.commits("r", "main", 3, numbered);
    GitHistoryModel model;
    const OpenDocument whole = logDocument(repos.root("r"), "", false);
    const OpenDocument file = logDocument(repos.root("r"), "f", true);
    std::shared_ptr<GitLogController> controllers[] = {model.controller(whole), model.controller(file)};
    for (const auto& controller : controllers) controller->loadPage(false, repos.host);
    // Both first pages are still being read when the model lets go. The array keeps the
    // controllers alive, so the test can see that the reads end without filling them.
    model.prune({});
    EXPECT_EQ(model.count(), 0);
    for (const auto& controller : controllers) {
        ASSERT_TRUE(Testing::eventually([&] { return controller.use_count() == 1; }));
        EXPECT_TRUE(controller->commits().empty());
        EXPECT_FALSE(controller->hasLoaded());
    }
}

TEST(GitHistoryModel, AFileHistoryIsOneStraightLane) {
    LogRepositories repos;
    repos.repositories.diverged();
    // The merge gives the repository a history that forks and joins, which would take a second
    // lane in an ordinary log. Resolving in favour of "ours" avoids stopping on the conflict.
    repos.git("r", {"merge", "-q", "--no-edit", "-X", "ours", "other"});
    GitHistoryModel model;
    const auto controller = model.controller(logDocument(repos.root("r"), "f.txt", true));
    controller->loadPage(false, repos.host);
    ASSERT_TRUE(loaded(*controller));
    ASSERT_GE(controller->commits().size(), 3u);
    for (const CommitGraphRow& row : controller->graph()) EXPECT_EQ(row, (CommitGraphRow{0, {}, 1}));
}

TEST(GitLogLoadKey, ChangesWithTheHistorysStateTheFilterAndTheConnection) {
    GitChanges changes;
    changes.branch = "main";
    changes.tracking.head = "abc123";
    changes.tracking.upstream = "origin/main";
    changes.tracking.ahead = 2;
    changes.operation = GitRepositoryOperation::merging;
    const GitLogLoadKey key = GitLogLoadKey::of(changes, GitLogFilter{}, true);
    // The state joins head, branch, upstream, the counts and the operation with bars. The 2 is the
    // ahead count set above; the 0 was left untouched.
    EXPECT_EQ(key.state, "abc123|main|origin/main|2|0|merging");
    GitChanges edited = changes;
    edited.changes.push_back({});
    edited.total = {3, 4};
    edited.headLines.insert("f", {1, 1});
    EXPECT_EQ(GitLogLoadKey::of(edited, GitLogFilter{}, true), key) << "working-tree edits load nothing";
    GitLogFilter follows;
    follows.follows = true;
    GitLogFilter path;
    path.path = "src";
    GitChanges reverting = changes;
    reverting.operation = GitRepositoryOperation::reverting;
    // The entries differ from the key in one respect at a time: following, path, the connection
    // flag, the operation, and no known changes at all, which gives an empty state.
    const GitLogLoadKey others[] = {
        GitLogLoadKey::of(changes, follows, true),
        GitLogLoadKey::of(changes, path, true),
        GitLogLoadKey::of(changes, GitLogFilter{}, false),
        GitLogLoadKey::of(reverting, GitLogFilter{}, true),
        GitLogLoadKey::of(std::nullopt, GitLogFilter{}, true),
    };
    for (const GitLogLoadKey& other : others) EXPECT_NE(other, key) << other.state.toStdString();
    EXPECT_EQ(GitLogLoadKey::of(std::nullopt, {}, true).state, "");
}

TEST(GitLogController, FilterKeysDifferForEveryDifferentFilter) {
    // The first filter keeps its defaults and the next eight set one field each. Among them are
    // pairs easily confused: a branch labelled "all" against all branches, one ref under two
    // labels, an empty author against none, and "a" as text against "a" as path.
    std::vector<GitLogFilter> filters(9);
    filters[1].text = "a";
    filters[2].branch = GitLogFilter::Head{};
    filters[3].branch = GitLogFilter::Ref{"refs/heads/all", "all"};
    filters[4].branch = GitLogFilter::Ref{"refs/heads/all", "other"};
    filters[5].author = "";
    filters[6].since = GitLogFilter::Since::week;
    filters[7].path = "a";
    filters[8].follows = true;
    GitLogFilter joined;
    joined.text = "1:a";  // what a text followed by another field could read as
    filters.push_back(joined);
    QSet<QString> keys;
    for (const GitLogFilter& filter : filters) keys.insert(GitLogController::filterKey(filter));
    // A set drops equal keys, so two filters sharing one would leave fewer than the ten put in.
    EXPECT_EQ(keys.size(), qsizetype(filters.size()));
    EXPECT_EQ(GitLogController::filterKey(filters[3]), GitLogController::filterKey(filters[3]));
}
