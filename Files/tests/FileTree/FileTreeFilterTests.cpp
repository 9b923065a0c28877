/*
 * Checks the marks git gives to ignored entries and the name filter, which picks matching paths
 * from a list of files and shows them as rows under their folders. Marks are asked for as folders
 * are listed, and host->gitCommands shows when git was asked at all. The filter works from its own
 * file list, so it also finds files in folders that were never opened. Tests let the fake executor
 * run before reading results that arrive later.
 */
#include "FileTreeTesting.h"

#include <thread>

using namespace FileTreeTesting;

namespace {

class Filtering : public TreeTest {};

INSTANTIATE_TEST_SUITE_P(Places, Filtering, ::testing::Values(Place::local, Place::daemon), placeName);

TEST_P(Filtering, GitMarksIgnoredEntriesAndEverythingBelowThem) {
    git(root, {"init", "-q"});
    writeFile(root + "/.gitignore", "*.log\nbuild/\n");
    writeFile(root + "/build/deep/out.o");
    writeFile(root + "/app.log");
    writeFile(root + "/src/main.c");
    auto tree = makeTree();
    // Only the folder listed so far is covered, so build/deep/out.o has no entry of its own.
    // check-ignore exits with 0 when at least one of the paths is ignored.
    EXPECT_EQ(tree->ignored(), (QSet<QString>{"app.log", "build"}));  // git answered 0
    EXPECT_FALSE(tree->isOutsideRepository());

    host->gitCommands.clear();
    tree->toggle("build");
    settle();
    tree->toggle("build/deep");
    settle();
    EXPECT_TRUE(host->gitCommands.isEmpty());  // nothing is asked below an ignored folder
    // Rows below build count as ignored through the folder above them, without a git call of their
    // own.
    for (const FileTreeRow& row : tree->rows())
        EXPECT_EQ(row.isIgnored, row.node.path.startsWith("build") || row.node.path == "app.log")
            << row.node.path.toStdString();

    tree->toggle("src");
    settle();
    EXPECT_EQ(host->gitCommands, QStringList({"check-ignore"}));  // git answered 1: nothing ignored there

    // A rule removed takes effect at the next listing of the folder.
    writeFile(root + "/.gitignore", "build/\n");
    tree->noteChanges({""});
    settle();
    EXPECT_EQ(tree->ignored(), (QSet<QString>{"build"}));
}

TEST_P(Filtering, NamesGitRefusesLeaveTheMarksOfEverythingElse) {
    git(root, {"init", "-q"});
    // The second pattern matches the file ":(x", whose name git would otherwise read as the start
    // of pathspec magic.
    writeFile(root + "/.gitignore", "*.log\n:(*\n");
    writeFile(root + "/:(x");
    writeFile(root + "/app.log");
    writeFile(root + "/real/inner.log");
    // Git refuses paths that lie beyond a symbolic link, so asking about linked/inner.log fails.
    ASSERT_TRUE(QFile::link(root + "/real", root + "/linked"));
    auto tree = makeTree();
    EXPECT_EQ(tree->ignored(), (QSet<QString>{"app.log", ":(x"}));
    tree->toggle("linked");
    settle();
    tree->toggle("real");
    settle();
    // That refusal must not be mistaken for a missing repository, or the marks in real, opened
    // afterwards, would never be asked for.
    EXPECT_FALSE(tree->isOutsideRepository());
    EXPECT_EQ(tree->ignored(), (QSet<QString>{"app.log", ":(x", "real/inner.log"}));
}

TEST_P(Filtering, OutsideARepositoryGitIsAskedOnceAndTheFilterWalksTheFolders) {
    for (const char* file : {"src/main.c", "node_modules/x/index.js", "build/out.c", "src/build/gen.c", "notes.md"})
        writeFile(root + "/" + file);
    auto tree = makeTree();
    EXPECT_TRUE(tree->isOutsideRepository());  // git answered 128
    tree->toggle("src");
    settle();
    EXPECT_EQ(host->gitCommands, QStringList({"check-ignore"}));

    // Becomes the single term ".c". build/out.c and src/build/gen.c contain it too, but the walk
    // leaves build folders out, below the root as well.
    tree->setNameFilter(" .C ");
    settle();
    ASSERT_TRUE(tree->fileList());
    EXPECT_EQ(tree->matchingPaths(), (FileTreeModel::Matches{{"src/main.c"}, false}));
}

TEST_P(Filtering, AtMostTwoThousandMatchesAreKept) {
    git(root, {"init", "-q"});
    // Zero padding makes name order equal number order, so the first 2000 of the 2500 names end at
    // file1999.
    for (int i = 0; i < 2500; ++i) writeFile(root + QStringLiteral("/gen/file%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    writeFile(root + "/gen/other.md");
    auto tree = makeTree();
    // A path must contain both terms: each file has "gen" through its folder, and ".txt" drops
    // other.md.
    tree->setNameFilter("gen .txt");
    settle();
    const FileTreeModel::Matches all = tree->matchingPaths();
    ASSERT_EQ(all.paths.size(), 2000);
    EXPECT_TRUE(all.truncated);
    EXPECT_EQ(all.paths.first(), "gen/file0000.txt");
    EXPECT_EQ(all.paths.last(), "gen/file1999.txt");

    tree->setNameFilter("file1 .txt");  // exactly 1000
    EXPECT_FALSE(tree->matchingPaths().truncated);
    // The 1000 files from file1000 to file1999, plus one row for their folder gen.
    EXPECT_EQ(tree->filteredRows().rows.size(), 1001);
}

// A list longer than the main thread matches: each new filter is matched away from it, the
// last matches shown meanwhile, and a match overtaken by another filter never lands.
TEST(NameFilter, AListOfManyFilesIsMatchedAwayFromTheMainThreadAndAnOvertakenMatchIsDropped) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    git(dir.path(), {"init", "-q"});
    // One file above the limit is enough to move the matching off the main thread.
    const qsizetype files = FileTreeModel::mainThreadMatchLimit + 1;
    QDir().mkpath(dir.filePath("gen"));
    for (qsizetype i = 0; i < files; ++i)
        QFile(dir.filePath(QStringLiteral("gen/file%1.txt").arg(i, 5, 10, QLatin1Char('0'))))
            .open(QIODevice::WriteOnly);
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();
    // Matching runs on a real thread that the fake clock can't move, so each round advances the
    // fake time and also sleeps for a real millisecond.
    const auto settled = [&] {
        return Testing::until([&] { return tree.fileList() && !tree.isMatching(); },
                              [&] {
                                  executor.advance(10ms);
                                  std::this_thread::sleep_for(1ms);
                              });
    };
    tree.setNameFilter("file1999");
    ASSERT_TRUE(settled());
    ASSERT_EQ(tree.fileList()->size(), files);
    const FileTreeModel::Matches first = tree.matchingPaths();
    // With five digits in each name, file1999 matches file19990 to file19999.
    EXPECT_EQ(first.paths.size(), 10);

    QStringList seen;
    // Records the first match at each change. The overtaken filter file0001 would put
    // gen/file00010.txt here, even if only for a moment.
    QObject::connect(&tree, &FileTreeModel::changed, [&] { seen.append(tree.matchingPaths().paths.value(0)); });
    tree.setNameFilter("file0001");
    EXPECT_TRUE(tree.isMatching());
    EXPECT_EQ(tree.matchingPaths(), first) << "nothing matched in the main thread's turn";
    tree.setNameFilter("file00020");
    ASSERT_TRUE(settled());
    EXPECT_EQ(tree.matchingPaths(), (FileTreeModel::Matches{{"gen/file00020.txt"}, false}));
    EXPECT_FALSE(seen.contains("gen/file00010.txt")) << "the overtaken match never landed";
}

}  // namespace

TEST(NameFilter, TermsAreWordsInLowerCaseAndRowsHangUnderTheirFolders) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    writeFile(dir.filePath("src/app/Main.swift"));
    writeFile(dir.filePath("src/app/util.swift"));
    writeFile(dir.filePath("a/b/c.txt"));
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();

    const struct {
        const char* filter;
        QStringList terms;
        QStringList rows;
    } cases[] = {
        {"", {}, {}},
        {" \t\n", {}, {}},
        {"Src  Main", {"src", "main"}, {"src", "  app", "    Main.swift"}},
        {"c.TXT", {"c.txt"}, {"a", "  b", "    c.txt"}},
    };
    // "Src  Main" needs both words somewhere in the path: src/app/Main.swift has them, while
    // util.swift in the same folder lacks "main".
    for (const auto& c : cases) {
        tree.setNameFilter(c.filter);
        executor.advance(1s);
        EXPECT_EQ(tree.filterTerms(), c.terms) << c.filter;
        EXPECT_EQ(tree.hasFilterTerms(), !c.terms.isEmpty());
        EXPECT_EQ(names(tree.filteredRows().rows), c.rows) << c.filter;
    }
    tree.toggleFilterFolder("a");
    EXPECT_EQ(names(tree.filteredRows().rows), QStringList({"a"}));
    tree.setNameFilter("c.tx");  // typing clears the closed folders
    EXPECT_EQ(names(tree.filteredRows().rows), QStringList({"a", "  b", "    c.txt"}));
    tree.toggleFilterFolder("a");
    tree.toggleFilterFolder("a");
    EXPECT_EQ(tree.filteredRows().rows.size(), 3);

    // A change while filtering refreshes the list 0.3 s later; without terms it is dropped.
    writeFile(dir.filePath("a/b/c.txt.bak"));
    // The name needn't belong to a known folder: any reported change may have altered the list of
    // files.
    tree.noteChanges({"no-such-folder"});
    executor.advance(200ms);
    // At 200 ms the old list still stands; at 400 ms the refresh has run, and c.txt.bak matches
    // "c.tx" as well.
    EXPECT_EQ(tree.matchingPaths().paths.size(), 1);
    executor.advance(200ms);
    EXPECT_EQ(tree.matchingPaths().paths.size(), 2);
    tree.setNameFilter("");
    tree.noteChanges({});
    EXPECT_FALSE(tree.fileList());
}
