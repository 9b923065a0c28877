#include "GitTesting.h"

#include "TolvaCore/Git/GitChangesReader.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace GitTesting;
using Area = GitFileChange::Area;
using Kind = GitFileChange::Kind;

namespace {

std::optional<GitChanges> readChanges(const Repositories& repos, const QString& folder,
                                      std::shared_ptr<WorkspaceHost> host = nullptr) {
    if (!host) host = repos.host();
    return wait(GitChangesReader::read(repos.path(folder), host));
}

const GitFileChange* entry(const GitChanges& changes, Area area, const QString& path) {
    for (const GitFileChange& change : changes.changes)
        if (change.area == area && change.path == path) return &change;
    return nullptr;
}

}  // namespace

TEST(GitChangesReader, ReadsEveryAreaAndKindWithTheirLineCounts) {
    Repositories repos;
    repos.git({}, {"init", "-q", "--bare", "origin.git"});
    repos.repository("r", {{"mod.txt", "a\nb\n"},
                           {"old.txt", "1\n2\n3\n"},
                           {"gone.txt", "x\n"},
                           {"link", "target\n"},
                           {"pic.bin", QByteArray("\0\1\2", 3)}});
    repos.git("r", {"remote", "add", "origin", repos.path("origin.git")});
    repos.git("r", {"push", "-q", "-u", "origin", "main"});
    repos.write("r/mod.txt", "a\nB\nc\n");         // unstaged: +2 -1
    repos.git("r", {"mv", "old.txt", "new.txt"});  // staged rename
    repos.write("r/added.txt", "one\n");
    repos.git("r", {"add", "added.txt"});             // staged added ...
    repos.write("r/added.txt", "one\ntwo\nthree\n");  // ... and edited again
    QFile::remove(repos.path("r/gone.txt"));          // unstaged deletion
    QFile::remove(repos.path("r/link"));
    ASSERT_EQ(symlink("mod.txt", repos.path("r/link").toUtf8().constData()), 0);  // type change
    repos.write("r/pic.bin", QByteArray("\0\3\4\5", 4));                          // binary
    repos.write("r/fresh.txt", "u1\nu2");                                         // untracked, no final line feed

    const std::optional<GitChanges> changes = readChanges(repos, "r");
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->root, repos.path("r"));
    EXPECT_EQ(changes->prefix, "");
    EXPECT_EQ(changes->branch, "main");
    EXPECT_EQ(changes->tracking.upstream, "origin/main");
    EXPECT_TRUE(changes->tracking.hasCommits);
    EXPECT_EQ(changes->tracking.head->size(), 40);
    EXPECT_FALSE(changes->isTruncated);
    EXPECT_EQ(changes->operation, std::nullopt);

    std::vector<std::pair<Area, QString>> order;
    for (const GitFileChange& change : changes->changes) order.emplace_back(change.area, change.path);
    const std::vector<std::pair<Area, QString>> expectedOrder = {
        {Area::staged, "added.txt"},  {Area::staged, "new.txt"},      {Area::unstaged, "added.txt"},
        {Area::unstaged, "gone.txt"}, {Area::unstaged, "link"},       {Area::unstaged, "mod.txt"},
        {Area::unstaged, "pic.bin"},  {Area::untracked, "fresh.txt"},
    };
    EXPECT_EQ(order, expectedOrder);

    const std::vector<GitFileChange> expected = {
        {Area::staged, Kind::added, "added.txt", {}, DiffStat{1, 0}},
        {Area::staged, Kind::renamed, "new.txt", "old.txt", DiffStat{0, 0}},
        {Area::unstaged, Kind::modified, "added.txt", {}, DiffStat{2, 0}},
        {Area::unstaged, Kind::deleted, "gone.txt", {}, DiffStat{0, 1}},
        {Area::unstaged, Kind::typeChanged, "link", {}, entry(*changes, Area::unstaged, "link")->lines},
        {Area::unstaged, Kind::modified, "mod.txt", {}, DiffStat{2, 1}},
        {Area::unstaged, Kind::modified, "pic.bin", {}, std::nullopt},
        {Area::untracked, Kind::untracked, "fresh.txt", {}, DiffStat{2, 0}},
    };
    EXPECT_EQ(changes->changes, expected);
    EXPECT_FALSE(changes->headLines.contains("pic.bin")) << "binary paths have no counts against HEAD";
    EXPECT_EQ(changes->headLines.value("added.txt"), (DiffStat{3, 0}));
    DiffStat head;
    for (const DiffStat& value : changes->headLines) head += value;
    EXPECT_EQ(changes->total, (DiffStat{head.added + 2, head.removed}));
    ASSERT_EQ(changes->worktrees.size(), 1u);
    EXPECT_EQ(changes->worktrees[0].path, repos.path("r"));
    EXPECT_EQ(changes->worktrees[0].branch, "main");
}

// A refresh that remembers the read before diffs again only the files whose status or whose
// file changed, and gives what a full read gives; where that can't be told it reads everything.
TEST(GitChangesReader, ARefreshAfterAChangeEqualsAFullRead) {
    struct Case {
        const char* name;
        std::function<void(const Repositories&)> change;
        std::optional<QStringList> reread;  // none: everything is diffed again
    };
    const Case cases[] = {
        {"changed again, same size", [](const Repositories& r) { r.write("r/mod.txt", "a\nX\nc\n"); },
         QStringList{"mod.txt"}},
        {"a clean file changed", [](const Repositories& r) { r.write("r/sub/clean.txt", "c\nd\ne\n"); },
         QStringList{"sub/clean.txt"}},
        {"changed back", [](const Repositories& r) { r.write("r/mod.txt", "a\nb\n"); }, QStringList{"mod.txt"}},
        {"staged", [](const Repositories& r) { r.git("r", {"add", "mod.txt"}); }, QStringList{"mod.txt"}},
        {"deleted", [](const Repositories& r) { QFile::remove(r.path("r/sub/clean.txt")); },
         QStringList{"sub/clean.txt"}},
        {"an untracked file", [](const Repositories& r) { r.write("r/new.txt", "n\n"); }, QStringList{}},
        {"a binary file", [](const Repositories& r) { r.write("r/pic.bin", QByteArray("\0\7", 2)); },
         QStringList{"pic.bin"}},
        {"renamed", [](const Repositories& r) { r.git("r", {"mv", "sub/clean.txt", "moved.txt"}); }, std::nullopt},
        {"attributes", [](const Repositories& r) { r.write("r/.gitattributes", "*.txt binary\n"); }, std::nullopt},
        {"committed", [](const Repositories& r) { r.git("r", {"commit", "-qam", "more"}); }, std::nullopt},
    };
    const QStringList unstagedDiff = {"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z", "-M"};
    for (const Case& c : cases) {
        Repositories repos;
        repos.repository("r", {{"mod.txt", "a\nb\n"},
                               {"sub/clean.txt", "c\n"},
                               {"pic.bin", QByteArray("\0\1", 2)},
                               {"other.txt", "o\n"}});
        repos.write("r/mod.txt", "a\nB\nc\n");
        repos.write("r/other.txt", "o\np\n");
        repos.write("r/pic.bin", QByteArray("\0\3", 2));
        repos.write("r/fresh.txt", "u\n");
        const auto host = repos.host();
        const auto memory = std::make_shared<GitChangesReader::Memory>();
        ASSERT_TRUE(wait(GitChangesReader::read(repos.path("r"), host, memory))) << c.name;
        c.change(repos);
        const std::size_t before = host->runs().size();
        const std::optional<GitChanges> refreshed = wait(GitChangesReader::read(repos.path("r"), host, memory));
        const std::vector<QStringList> runs = host->runs();
        EXPECT_EQ(refreshed, readChanges(repos, "r")) << c.name;
        std::vector<QStringList> diffs;
        for (std::size_t index = before; index < runs.size(); ++index)
            if (runs[index].mid(0, unstagedDiff.size()) == unstagedDiff && !runs[index].contains("--cached"))
                diffs.push_back(runs[index].mid(unstagedDiff.size()));
        if (!c.reread) {
            EXPECT_EQ(diffs, (std::vector<QStringList>{{}, {"HEAD"}})) << c.name;
        } else if (c.reread->isEmpty()) {
            EXPECT_TRUE(diffs.empty()) << c.name;
        } else {
            QStringList limits{"--"};
            for (const QString& path : *c.reread) limits << ":(top,literal)" + path;
            EXPECT_EQ(diffs, (std::vector<QStringList>{limits, QStringList{"HEAD"} + limits})) << c.name;
        }
    }
}

TEST(GitChangesReader, OperationsInProgressAndDetachedHeads) {
    struct Case {
        const char* name;
        std::function<void(const Repositories&)> make;
        std::optional<GitRepositoryOperation> operation;
        bool conflicted;
        bool detached;
    };
    const Case cases[] = {
        {"merging",
         [](const Repositories& repos) {
             repos.diverged();
             repos.git("r", {"merge", "other"}, true);
         },
         GitRepositoryOperation::merging, true, false},
        {"rebasing",
         [](const Repositories& repos) {
             repos.diverged();
             repos.git("r", {"rebase", "other"}, true);
         },
         GitRepositoryOperation::rebasing, true, true},
        {"detached",
         [](const Repositories& repos) {
             repos.repository("r", {{"f.txt", "base\n"}});
             repos.git("r", {"checkout", "-q", "--detach"});
         },
         std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repositories repos;
        c.make(repos);
        const std::optional<GitChanges> changes = readChanges(repos, "r");
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->operation, c.operation);
        EXPECT_EQ(entry(*changes, Area::conflicted, "f.txt") != nullptr, c.conflicted);
        if (c.conflicted) {
            EXPECT_EQ(entry(*changes, Area::conflicted, "f.txt")->lines, std::nullopt);
        }
        EXPECT_EQ(!changes->branch.has_value(), c.detached);
        EXPECT_EQ(!changes->tracking.branch.has_value(), c.detached);
    }
}

TEST(GitChangesReader, ASubfolderProjectSeesOnlyItsFolderLiterally) {
    Repositories repos;
    repos.repository("r", {{"app/web/a.txt", "a\n"}, {"app/web2/b.txt", "b\n"}, {"top.txt", "t\n"}});
    for (const char* path : {"r/app/web/a.txt", "r/app/web2/b.txt", "r/top.txt"}) repos.write(path, "changed\n");
    repos.write("r/app/web/new.txt", "n\n");

    const auto host = repos.host();
    const std::optional<GitChanges> changes = readChanges(repos, "r/app/web", host);
    ASSERT_TRUE(changes);
    // Every run stays in the project's folder, as a host serving only that folder requires.
    for (const QString& directory : host->directories()) EXPECT_EQ(directory, repos.path("r/app/web"));
    EXPECT_EQ(changes->root, repos.path("r"));
    EXPECT_EQ(changes->prefix, "app/web");
    QStringList paths;
    for (const GitFileChange& change : changes->changes) paths << change.path;
    EXPECT_EQ(paths, QStringList({"app/web/a.txt", "app/web/new.txt"}));
    EXPECT_EQ(changes->total, (DiffStat{2, 1}));

    // Pattern characters in the folder's name match only themselves.
    repos.repository("p", {{"w*/a.txt", "a\n"}, {"wx/b.txt", "b\n"}});
    repos.write("p/w*/a.txt", "changed\n");
    repos.write("p/wx/b.txt", "changed\n");
    const std::optional<GitChanges> literal = readChanges(repos, "p/w*");
    ASSERT_TRUE(literal);
    ASSERT_EQ(literal->changes.size(), 1u);
    EXPECT_EQ(literal->changes[0].path, "w*/a.txt");
}

TEST(GitChangesReader, ARepositoryWithoutCommitsSumsTheIndexAndTheWorkingTree) {
    Repositories repos;
    repos.repository("r", {});
    repos.write("r/staged.txt", "1\n2\n");
    repos.git("r", {"add", "staged.txt"});
    repos.write("r/staged.txt", "1\n2\n3\n");
    repos.write("r/new.txt", "n\n");

    const std::optional<GitChanges> changes = readChanges(repos, "r");
    ASSERT_TRUE(changes);
    EXPECT_FALSE(changes->tracking.hasCommits);
    EXPECT_EQ(changes->tracking.head, std::nullopt);
    EXPECT_TRUE(changes->headLines.isEmpty());
    EXPECT_EQ(changes->total, (DiffStat{2 + 1 + 1, 0}));
    EXPECT_EQ(changes->branch, "main");
}

TEST(GitChangesReader, CapsChangesAndCountedUntrackedFiles) {
    Repositories repos;
    repos.repository("r", {{"tracked.txt", "t\n"}});
    repos.write("r/tracked.txt", "changed\n");
    for (int i = 0; i < 250; ++i) repos.write(QStringLiteral("r/u/%1.txt").arg(i, 3, 10, QChar(u'0')), "x\ny\n");

    std::optional<GitChanges> changes = readChanges(repos, "r");
    ASSERT_TRUE(changes);
    EXPECT_FALSE(changes->isTruncated);
    int counted = 0;
    for (const GitFileChange& change : changes->changes)
        if (change.area == Area::untracked && change.lines) {
            EXPECT_EQ(*change.lines, (DiffStat{2, 0}));
            EXPECT_LT(change.path, QStringLiteral("u/200.txt")) << "the first 200 by path are counted";
            ++counted;
        }
    EXPECT_EQ(counted, 200);
    EXPECT_EQ(changes->total, (DiffStat{1 + 400, 1}));

    for (int i = 250; i < 1000; ++i) repos.write(QStringLiteral("r/u/%1.txt").arg(i, 3, 10, QChar(u'0')), "x\n");
    changes = readChanges(repos, "r");
    ASSERT_TRUE(changes);
    EXPECT_TRUE(changes->isTruncated) << "1001 entries";
    ASSERT_EQ(changes->changes.size(), 1000u);
    EXPECT_EQ(changes->changes.front().path, "tracked.txt");
    EXPECT_EQ(changes->changes.back().path, "u/998.txt") << "untracked files sort last and are cut first";
}

TEST(GitChangesReader, WorktreesLeaveOutBareAndPrunableOnes) {
    Repositories repos;
    repos.repository("seed", {{"f.txt", "f\n"}});
    repos.git({}, {"clone", "-q", "--bare", repos.path("seed"), "main.git"});
    repos.git("main.git", {"worktree", "add", "-q", repos.path("wt"), "main"});
    repos.git("main.git", {"worktree", "add", "-q", "-b", "gone", repos.path("gone")});
    ASSERT_TRUE(QDir(repos.path("gone")).removeRecursively());

    const std::optional<GitChanges> changes = readChanges(repos, "wt");
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->worktrees.size(), 1u);
    EXPECT_EQ(changes->worktrees[0].path, repos.path("wt"));
    EXPECT_EQ(changes->worktrees[0].branch, "main");
}

TEST(GitChangesReader, OutsideARepositoryOnlyTheLocateStepRuns) {
    Repositories repos;
    QDir().mkpath(repos.path("plain"));
    // A trace the test runner asked for gives way to the test's own.
    const QString inherited = repos.path("inherited.txt");
    const bool hadTrace = qEnvironmentVariableIsSet("GIT_TRACE");
    const QByteArray previous = qgetenv("GIT_TRACE");
    qputenv("GIT_TRACE", QFile::encodeName(inherited));
    const auto restore = qScopeGuard([&] { hadTrace ? qputenv("GIT_TRACE", previous) : qunsetenv("GIT_TRACE"); });
    const QString trace = repos.path("trace.txt");
    const auto host = repos.host({"GIT_TRACE=" + trace, "GIT_CEILING_DIRECTORIES=" + repos.path()});
    EXPECT_EQ(readChanges(repos, "plain", host), std::nullopt);
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray traced = file.readAll();
    EXPECT_EQ(traced.count("built-in: git"), 1) << traced.toStdString();
    EXPECT_TRUE(traced.contains("rev-parse --show-toplevel --show-prefix --git-dir"));
    EXPECT_FALSE(QFileInfo::exists(inherited));
}

TEST(GitChangesReader, AwkwardFileNamesComeBackIntact) {
    Repositories repos;
    repos.repository("r", {{"keep.txt", "k\n"}});
    const QStringList names = {"line\nfeed.txt", "-leading.txt", "a[1]*.txt", "b ", ":(glob)x", "日本.txt"};
    for (const QString& name : names) repos.write("r/" + name, "x\n");
    const std::optional<GitChanges> changes = readChanges(repos, "r");
    ASSERT_TRUE(changes);
    QStringList paths;
    for (const GitFileChange& change : changes->changes) {
        paths << change.path;
        EXPECT_EQ(change.lines, (DiffStat{1, 0})) << change.path.toStdString();
    }
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(paths, sorted);
}
