/*
 * Checks the diffs DiffLoader builds from git's output, for the working tree, for untracked files,
 * for commits and for all changes together. Two tests need no repository: one combines ready-made
 * diffs under line limits, the other reads the arguments a scripted git receives. The rest create
 * real repositories through the Diffs fixture, change them and load the diff through its host.
 * Throughout, nullopt means the diff couldn't be had, while a FileDiff without lines means there
 * was nothing to show.
 */
#include "GitTesting.h"

#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <gtest/gtest.h>

using namespace GitTesting;
using Kind = DiffLine::Kind;

namespace {

// Lines are numbered from 1 on the new side only, as in an added file; the text is empty because
// combine is tested by line counts alone.
FileDiff withLines(const QString& path, int count) {
    FileDiff diff{path, path, false, {}};
    for (int i = 1; i <= count; ++i) diff.lines.push_back({Kind::added, std::nullopt, i, QString()});
    return diff;
}

}  // namespace

TEST(DiffLoader, CombineCapsFilesAndTheWhole) {
    struct Case {
        std::vector<int> sizes;
        std::vector<int> kept;
        QSet<QString> truncated;
        int omitted;
    };
    // Each file is first cut to 2000 lines, and files are taken until the total has reached 10000.
    // In the second case five files of 2000 fill it and the sixth is omitted, without being named
    // as truncated. In the third, six files make 9000, so the 1900 still goes in whole and brings
    // the total to 10900; the two files of 5 lines after it are omitted.
    const Case cases[] = {
        {{6000, 1500, 2500, 10}, {2000, 1500, 2000, 10}, {"f0", "f2"}, 0},
        {{3000, 3000, 3000, 3000, 3000, 3000}, {2000, 2000, 2000, 2000, 2000}, {"f0", "f1", "f2", "f3", "f4"}, 1},
        {{1500, 1500, 1500, 1500, 1500, 1500, 1900, 5, 5}, {1500, 1500, 1500, 1500, 1500, 1500, 1900}, {}, 2},
        {{}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<FileDiff> files;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            files.push_back(withLines(QStringLiteral("f%1").arg(i), c.sizes[i]));
        const CombinedDiff combined = DiffLoader::combine(files, 10000, 2000);
        std::vector<int> kept;
        for (const FileDiff& diff : combined.diffs) kept.push_back(int(diff.lines.size()));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(combined.truncated, c.truncated);
        EXPECT_EQ(combined.omitted, c.omitted);
    }
}

TEST(DiffLoader, WorkingTreeRenameNamesBothPathsFromTheProjectsFolder) {
    // The path and originalPath are given from the repository's top, /r, and named holds what git
    // should receive. If both lie in the project's folder, git runs there and the prefix is taken
    // off; if one lies outside, it runs at the top with full paths. The prefix has to match a
    // whole folder name: application/new.txt isn't inside app.
    const struct {
        const char* what;
        QString prefix;
        QString path;
        QString originalPath;
        QString directory;
        QStringList named;
    } cases[] = {
        {"a project at the top", "", "new.txt", "old.txt", "/r", {":(literal)old.txt", ":(literal)new.txt"}},
        {"both in the project's folder",
         "app",
         "app/new.txt",
         "app/old.txt",
         "/r/app",
         {":(literal)old.txt", ":(literal)new.txt"}},
        {"moved in from outside it",
         "app",
         "app/new.txt",
         "old.txt",
         "/r",
         {":(literal)old.txt", ":(literal)app/new.txt"}},
        {"a folder that only begins alike",
         "app",
         "application/new.txt",
         "application/old.txt",
         "/r",
         {":(literal)application/old.txt", ":(literal)application/new.txt"}},
    };
    for (const auto& c : cases) {
        const auto git = std::make_shared<ScriptedGit>();
        // Success with no output, so the one call is enough and the result is a file without
        // lines.
        git->answers = {GitRun{0, {}, {}}};
        const auto diff = wait(DiffLoader::workingTreeDiff(c.path, c.originalPath, false, "/r", c.prefix, git));
        ASSERT_EQ(git->calls.size(), 1u) << c.what;
        // Git narrows to the named paths before it looks for renames, so with the new path alone
        // the file would appear as added. The literal mark keeps wildcard characters in a file
        // name from matching other files, and the huge -U value asks for the whole file as
        // context.
        EXPECT_EQ(git->calls[0].arguments,
                  QStringList({"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff",
                               "--no-textconv", "--histogram", "-M", "-U1000000", "HEAD", "--"}) +
                      c.named)
            << c.what;
        EXPECT_EQ(git->calls[0].directory, c.directory) << c.what;
        EXPECT_EQ(git->calls[0].timeout, 20) << c.what;
        EXPECT_EQ(diff, (FileDiff{c.path, c.path, false, {}})) << c.what << ": no output, the file without lines";
    }
}

// Gives each test its own repositories and a host that runs git on them. The host is built from
// repos and so has to be declared after it.
class Diffs : public ::testing::Test {
protected:
    Repositories repos;
    std::shared_ptr<LocalTestHost> host = repos.host();
    QString root() const { return repos.path("r"); }
    // Reads the commit checked out at the time of the call, so a test has to store it before it
    // commits again.
    QString head() const { return QString::fromUtf8(repos.git("r", {"rev-parse", "HEAD"})).trimmed(); }
};

TEST_F(Diffs, WorkingTreeAndNewFiles) {
    repos.repository("r", {{"same.txt", "s\n"}, {"m.txt", "1\n2\n"}});
    repos.write("r/m.txt", "1\nzwei\n");
    auto diff = wait(DiffLoader::workingTreeDiff("m.txt", std::nullopt, false, root(), "", host));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->counts(), std::pair(1, 1));
    diff = wait(DiffLoader::workingTreeDiff("same.txt", std::nullopt, false, root(), "", host));
    EXPECT_EQ(diff, (FileDiff{"same.txt", "same.txt", false, {}}));

    repos.write("r/new.txt", "a\nb\n");
    diff = wait(DiffLoader::workingTreeDiff("new.txt", std::nullopt, true, root(), "", host));
    const DiffLines added = {{Kind::added, {}, 1, "a"}, {Kind::added, {}, 2, "b"}};
    // An untracked file has no old path and no old line numbers, and the texts come without their
    // line feed.
    EXPECT_EQ(diff, (FileDiff{std::nullopt, "new.txt", false, added}));
    repos.write("r/empty.txt", "");
    EXPECT_EQ(wait(DiffLoader::untrackedDiff("empty.txt", root(), host)),
              (FileDiff{std::nullopt, "empty.txt", false, {}}));
    repos.write("r/big.txt", QByteArray(3 * 1024 * 1024, 'x'));
    EXPECT_EQ(wait(DiffLoader::untrackedDiff("big.txt", root(), host)),
              (FileDiff{std::nullopt, "big.txt", false, {}, true}))
        << "a text file too large to read is said to be so, not binary";
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // That byte makes the file binary.
    repos.write("r/nul.txt", QByteArray("a\0b\n", 4));
    EXPECT_TRUE(wait(DiffLoader::untrackedDiff("nul.txt", root(), host))->isBinary);
    // A file that can't be found gives nullopt, unlike the empty file above, which gives a diff
    // without lines.
    EXPECT_EQ(wait(DiffLoader::untrackedDiff("missing.txt", root(), host)), std::nullopt);

    // Without commits git can't diff against HEAD: the file is shown as new.
    repos.repository("fresh", {});
    repos.write("fresh/a.txt", "x\ny\n");
    // Staged but never committed, so the file isn't untracked and both its lines still count as
    // added.
    repos.git("fresh", {"add", "a.txt"});
    diff = wait(DiffLoader::workingTreeDiff("a.txt", std::nullopt, false, repos.path("fresh"), "", host));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->oldPath, std::nullopt);
    EXPECT_EQ(diff->counts(), std::pair(2, 0));
}

TEST_F(Diffs, CommitsRootMergeRenameAndBinary) {
    repos.repository("r", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    const QString first = head();
    auto files = wait(DiffLoader::commitDiff(first, std::nullopt, "", 200, root(), host));
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u) << "a root commit is diffed with diff-tree --root";
    EXPECT_EQ((*files)[0].oldPath, std::nullopt);

    repos.git("r", {"mv", "a.txt", "renamed.txt"});
    repos.write("r/pic.bin", QByteArray("\0\1\2", 3));
    repos.git("r", {"add", "-A"});
    repos.git("r", {"commit", "-qm", "second"});
    const QString second = head();
    files = wait(DiffLoader::commitDiff(second, first, "", 200, root(), host));
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    // Files come sorted by path, so pic.bin is ahead of renamed.txt.
    EXPECT_EQ((*files)[0].path(), "pic.bin");
    EXPECT_TRUE((*files)[0].isBinary);
    EXPECT_EQ((*files)[1].oldPath, "a.txt");
    EXPECT_EQ((*files)[1].newPath, "renamed.txt");
    // Takes the old name as well, so that the single file is still shown as a rename.
    const auto one = wait(DiffLoader::commitFileDiff(second, first, "renamed.txt", "a.txt", root(), host));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->newPath, "renamed.txt");

    // The side branch starts at the first commit while main is already at the second, so the merge
    // can't be a fast-forward and makes a commit of its own.
    repos.git("r", {"checkout", "-q", "-b", "side", first});
    repos.write("r/side.txt", "s\n");
    repos.git("r", {"add", "-A"});
    repos.git("r", {"commit", "-qm", "side"});
    repos.git("r", {"checkout", "-q", "main"});
    repos.git("r", {"merge", "-q", "--no-edit", "side"});
    // Compared with its first parent, the merge shows only what the side branch brought in.
    files = wait(DiffLoader::commitDiff(head(), second, "", 200, root(), host));
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0].path(), "side.txt");

    for (int i = 0; i < 250; ++i) repos.write(QStringLiteral("r/many/%1.txt").arg(i), "x\n");
    repos.git("r", {"add", "-A"});
    repos.git("r", {"commit", "-qm", "many"});
    const QString many = head();
    const QString before = QString::fromUtf8(repos.git("r", {"rev-parse", "HEAD~1"})).trimmed();
    files = wait(DiffLoader::commitDiff(many, before, "", 200, root(), host));
    ASSERT_TRUE(files);
    // The file limit of 200 cuts the list of 250 and isn't an error.
    EXPECT_EQ(files->size(), 200u);
    // A hash that names no commit gives nullopt, not an empty list.
    EXPECT_EQ(wait(DiffLoader::commitDiff(QString(40, u'0'), std::nullopt, "", 200, root(), host)), std::nullopt);
}

TEST_F(Diffs, AllChangesWithAndWithoutCommits) {
    repos.repository("r", {{"a.txt", "a\n"}, {"sub/b.txt", "b\n"}});
    repos.write("r/a.txt", "a2\n");
    repos.write("r/sub/b.txt", "b2\n");
    auto changes = wait(GitChangesReader::read(repos.path("r/sub"), host));
    ASSERT_TRUE(changes);
    // Gets the repository's top, yet the changes were read from r/sub, so the edit to a.txt stays
    // out.
    CombinedDiff combined = wait(DiffLoader::allChanges(root(), *changes, host));
    ASSERT_EQ(combined.diffs.size(), 1u) << "a sub-folder project sees its own folder";
    EXPECT_EQ(combined.diffs[0].path(), "sub/b.txt");
    // Every run stays in the project's folder, as a host serving only that folder requires.
    for (const QString& directory : host->directories()) EXPECT_EQ(directory, repos.path("r/sub"));

    repos.repository("fresh", {});
    repos.write("fresh/z.txt", "staged\n");
    repos.git("fresh", {"add", "z.txt"});
    // The file now differs between index and working tree. With no HEAD to compare against, it
    // comes as two diffs: the staged text as a new file, then the later line against the index.
    repos.write("fresh/z.txt", "staged\nthen more\n");
    changes = wait(GitChangesReader::read(repos.path("fresh"), host));
    ASSERT_TRUE(changes);
    combined = wait(DiffLoader::allChanges(repos.path("fresh"), *changes, host));
    ASSERT_EQ(combined.diffs.size(), 2u) << "the index first, then the working tree";
    EXPECT_EQ(combined.diffs[0].oldPath, std::nullopt);
    EXPECT_EQ(combined.diffs[1].oldPath, "z.txt");
}

// Lines of 32 bytes, numbered, with a word that a change can replace.
QByteArray numberedLines(int count, const char* word) {
    QByteArray text;
    // Eight digits, a space, the word and a line feed: 32 bytes need a word of 22 characters. The
    // number makes each line unique, so a replacement can hit just one.
    for (int n = 1; n <= count; ++n) text += QByteArray::number(n).rightJustified(8, '0') + ' ' + word + '\n';
    return text;
}

// A single file's diff past the bound in bytes comes as its first hunks of ordinary context,
// cut within the bound, in a working tree and in a commit; asked whole, it comes whole.
TEST_F(Diffs, ALargeDiffComesCutToItsFirstHunksUnlessAskedWhole) {
    const QByteArray words = "alpha-beta-gamma-delta";
    const QByteArray small = numberedLines(40, words), large = numberedLines(80'000, words);
    // The counts include the hunk header. One change in 40 lines gives 39 of context, one removed,
    // one added and the header: 42. Cut to ordinary context, it is three lines on each side, the
    // two changed ones and the header: 9. With every line changed, 80,000 are removed and 80,000
    // added, which makes 160,001.
    const struct {
        const char* name;
        QByteArray before, after;
        int wholeLines;  // with the whole file as context
        int cutLines;    // cut to its first hunks; -1: as many as fill the bound
    } cases[] = {
        {"a small change", small, QByteArray(small).replace("00000020 alpha", "00000020 omega"), 42, 42},
        {"one change in a long file", large, QByteArray(large).replace("00040000 alpha", "00040000 omega"), 80'002, 9},
        {"every line changed", large, QByteArray(large).replace("delta", "omega"), 160'001, -1},
    };
    int index = 0;
    for (const auto& c : cases) {
        const QString folder = QStringLiteral("r%1").arg(index++);
        repos.repository(folder, {{"f.txt", c.before}});
        const auto headOf = [&] { return QString::fromUtf8(repos.git(folder, {"rev-parse", "HEAD"})).trimmed(); };
        const QString base = headOf();
        repos.write(folder + "/f.txt", c.after);
        repos.git(folder, {"commit", "-qam", "changed"});
        const QString changed = headOf();
        // A soft reset moves HEAD back to base but leaves the index and the files as they are. The
        // same change can then be loaded from the working tree against HEAD and from the commit,
        // which is still reachable by its hash.
        repos.git(folder, {"reset", "-q", "--soft", base});
        for (const bool inCommit : {false, true}) {
            const std::string name = std::string(c.name) + (inCommit ? ", in a commit" : ", in the working tree");
            const auto load = [&](DiffLoader::Reach reach) {
                const QString at = repos.path(folder);
                return inCommit
                           ? wait(DiffLoader::commitFileDiff(changed, base, "f.txt", std::nullopt, at, host, reach))
                           : wait(DiffLoader::workingTreeDiff("f.txt", std::nullopt, false, at, "", host, reach));
            };
            const auto whole = load(DiffLoader::Reach::whole);
            ASSERT_TRUE(whole) << name;
            EXPECT_EQ(whole->lines.size(), c.wholeLines) << name;
            EXPECT_FALSE(whole->isCut) << name;
            const auto cut = load(DiffLoader::Reach::bounded);
            ASSERT_TRUE(cut) << name;
            // A diff counts as cut only when something was left out, so the small change comes
            // back complete and unmarked even under the bound.
            EXPECT_EQ(cut->isCut, c.wholeLines != c.cutLines) << name;
            if (c.cutLines >= 0) {
                EXPECT_EQ(cut->lines.size(), c.cutLines) << name;
            }
            // Each line as git printed it: its mark, its text and its line feed.
            qsizetype bytes = 0;
            // The two bytes added are the mark in front and the line feed, neither of which is in
            // the text.
            for (const DiffLine& line : cut->lines) bytes += line.text.toUtf8().size() + 2;
            EXPECT_LE(bytes, DiffLoader::largeDiffBytes) << name;
            if (c.cutLines < 0) {
                // A lower limit as well, so that a cut far too early fails too.
                EXPECT_GT(bytes, DiffLoader::largeDiffBytes / 2) << name << ": as much as the bound holds";
            }
            const auto [added, removed] = cut->counts();
            EXPECT_GT(added + removed, 0) << name << ": the change is among the first hunks";
        }
    }
}
