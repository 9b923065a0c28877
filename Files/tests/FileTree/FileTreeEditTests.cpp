/*
 * Checks edits of the tree against real files: creating, renaming, moving and deleting, plus the
 * rules for which names and move targets are accepted. The parameterized tests run once with a
 * local host and once with a daemon. Creating and renaming take two steps, a begin call that opens
 * an edit and commitEdit that carries it out, while move and remove take nodes directly. Tests
 * then compare the disk, the rows, the expanded folders and the transfer, which carries the text
 * of a failure.
 */
#include "FileTreeTesting.h"

using namespace FileTreeTesting;

namespace {

class Editing : public TreeTest {};

INSTANTIATE_TEST_SUITE_P(Places, Editing, ::testing::Values(Place::local, Place::daemon), placeName);

// Folds "no transfer" and "a transfer of another kind" into nullopt, so one comparison covers both
// the message and its absence.
std::optional<QString> failure(const FileTreeModel& tree) {
    if (!tree.transfer() || tree.transfer()->kind != FileTransfer::Kind::failed) return std::nullopt;
    return tree.transfer()->text;
}

TEST(FileTreeNames, NestedNamesOnlyForCreatingAndNeverDotsOrEmptyPieces) {
    const struct {
        const char* name;
        bool onCreate;
        bool onRename;
    } cases[] = {
        {"x.y", true, true},   {".env", true, true},     {"..x", true, true},    {"docs/readme.md", true, false},
        {"x/y", true, false},  {"/x", false, false},     {"x/", false, false},   {"x//y", false, false},
        {"./x", false, false}, {"x/../y", false, false}, {"a\nb", false, false}, {".", false, false},
        {"..", false, false},
    };
    // Each name is tried in both modes, because a slash separates folders when creating but is
    // refused when renaming: docs/readme.md passes with true and fails with false. "..x" passes in
    // both, since only a whole piece of "." or ".." is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(FileTreeModel::isValidName(c.name, true), c.onCreate) << c.name;
        EXPECT_EQ(FileTreeModel::isValidName(c.name, false), c.onRename) << c.name;
    }
    // A NUL would end a C string in the table early, so it is appended as a QChar.
    EXPECT_FALSE(FileTreeModel::isValidName(QStringLiteral("a") + QChar(0), true));
}

TEST(FileTreeNames, MovesIntoTheSameFolderOrBelowThemselvesAreRefused) {
    const FileNode file{"a/b.txt", "b.txt", false};
    const FileNode folder{"a", "a", true};
    const FileNode top{"top.txt", "top.txt", false};
    const struct {
        FileNode node;
        const char* into;
        bool allowed;
    } cases[] = {
        {file, "a", false},     {file, "", true},     {file, "c", true}, {folder, "a", false},
        {folder, "a/x", false}, {folder, "ab", true}, {top, "", false},  {folder, "", false},
    };
    // The directory stays empty: the expected answers follow from the paths alone, with none of
    // these nodes on disk. Folder "a" may go into "ab", so sharing a prefix isn't enough to count
    // as lying below; "a/x" is below because of the slash.
    QTemporaryDir dir;
    Platform::FakeMainExecutor executor;
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    for (const auto& c : cases)
        EXPECT_EQ(tree.canMove(c.node, c.into), c.allowed) << c.node.path.toStdString() << " into " << c.into;
}

TEST_P(Editing, CreatingOpensTheFoldersOnTheWay) {
    QDir().mkpath(root + "/src");
    auto tree = makeTree();
    // Set only so that beginCreate has a filter to clear; the new entry's place might otherwise be
    // filtered away.
    tree->setNameFilter("x");
    tree->beginCreate("src", false);
    EXPECT_EQ(tree->nameFilter(), "");
    EXPECT_TRUE(tree->expanded().contains("src"));
    ASSERT_EQ(tree->editing(), FileTreeEdit::create("src", false));

    QDir().mkpath(root + "/src/a/b");  // not every host makes the folders on the way
    // Outer spaces and the newline are trimmed, and the rest is taken relative to the edited
    // folder: src plus a/b/c.txt gives src/a/b/c.txt.
    const auto made = finish(executor, tree.get(), tree->commitEdit("  a/b/c.txt \n"));
    EXPECT_EQ(made, (FileNode{"src/a/b/c.txt", "c.txt", false}));
    EXPECT_FALSE(tree->editing());
    EXPECT_TRUE(QFileInfo(root + "/src/a/b/c.txt").isFile());
    EXPECT_TRUE(tree->expanded().contains("src/a") && tree->expanded().contains("src/a/b"));
    EXPECT_EQ(names(tree->rows()), QStringList({"src", "  a", "    b", "      c.txt"}));

    // An existing name fails in the bar and lists the folder again.
    tree->beginCreate("src", true);
    EXPECT_FALSE(finish(executor, tree.get(), tree->commitEdit("a")));
    EXPECT_TRUE(failure(*tree));

    const struct {
        const char* typed;
        std::optional<QString> shown;
    } refused[] = {
        {"   ", std::nullopt}, {"x//y", "“x//y” isn't a valid name."}, {" ./x ", "“./x” isn't a valid name."}};
    // The dismissal removes the previous failure, without which the nullopt of the blank case
    // would prove nothing. Blank text ends quietly; the other messages quote the trimmed text, so
    // " ./x " is shown as ./x.
    for (const auto& c : refused) {
        tree->dismissTransfer();
        tree->beginCreate("", false);
        EXPECT_FALSE(finish(executor, tree.get(), tree->commitEdit(c.typed)));
        EXPECT_EQ(failure(*tree), c.shown) << c.typed;
    }
    EXPECT_FALSE(finish(executor, tree.get(), tree->commitEdit("no edit")));
}

TEST_P(Editing, RenamingAndMovingKeepOpenFoldersOpenAtTheirNewPlace) {
    writeFile(root + "/a/b/c/file.txt");
    writeFile(root + "/lib/x.c");
    auto tree = makeTree();
    // Opens a, a/b and a/b/c, giving the rename three expanded paths to rewrite.
    finish(executor, tree.get(), tree->reveal("a/b/c/file.txt"));

    tree->beginRename({"a", "a", true});
    EXPECT_EQ(finish(executor, tree.get(), tree->commitEdit("z")), (FileNode{"z", "z", true}));
    EXPECT_EQ(tree->expanded(), (QSet<QString>{"z", "z/b", "z/b/c"}));
    EXPECT_EQ(names(tree->rows()), QStringList({"lib", "z", "  b", "    c", "      file.txt"}));

    // Letter case counts; the same name does nothing; a slash is refused.
    const struct {
        const char* typed;
        bool renamed;
    } cases[] = {{"lib", false}, {"Lib", true}, {"x/y", false}};
    for (const auto& c : cases) {
        // The second case turns lib into Lib, so the third has to look the folder up under its new
        // name.
        const FileNode lib = nodeAt(*tree, tree->node("lib") ? "lib" : "Lib");
        host->listings.clear();
        tree->beginRename(lib);
        EXPECT_EQ(finish(executor, tree.get(), tree->commitEdit(c.typed)).has_value(), c.renamed) << c.typed;
        // An empty record after a refused or unchanged name shows that no folder was listed again.
        EXPECT_EQ(host->listings.empty(), !c.renamed) << c.typed;
    }

    const auto moved = finish(executor, tree.get(), tree->move(nodeAt(*tree, "z/b/c/file.txt"), "Lib"));
    EXPECT_EQ(moved, (FileNode{"Lib/file.txt", "file.txt", false}));
    EXPECT_TRUE(QFileInfo(root + "/Lib/file.txt").isFile());
    EXPECT_TRUE(tree->expanded().contains("Lib"));
    EXPECT_FALSE(finish(executor, tree.get(), tree->move(nodeAt(*tree, "z"), "z/b")));

    // A failed move fails in the bar.
    EXPECT_FALSE(finish(executor, tree.get(), tree->move({"gone.txt", "gone.txt", false}, "Lib")));
    EXPECT_TRUE(failure(*tree));
}

TEST_P(Editing, DeletingSkipsWhatAnotherSelectedFolderHoldsAndShowsTheFirstFailure) {
    writeFile(root + "/a/b.txt");
    writeFile(root + "/c.txt");
    auto tree = makeTree();
    tree->toggle("a");
    settle();
    host->listings.clear();
    // Deleting a already takes a/b.txt with it, and the empty path, which is the root, is passed
    // over.
    tree->remove({{"a/b.txt", "b.txt", false}, {"a", "a", true}, {"", "", true}});
    settle();
    EXPECT_FALSE(QFileInfo::exists(root + "/a"));
    EXPECT_FALSE(tree->expanded().contains("a"));
    // One listing of the parent is enough; the deleted folder isn't listed again although it was
    // open.
    EXPECT_EQ(host->listedPaths(), QStringList({root}));
    EXPECT_EQ(names(tree->rows()), QStringList({"c.txt"}));
    EXPECT_FALSE(tree->transfer());

    tree->remove({{"gone1", "gone1", false}, {"gone2", "gone2", false}, {"c.txt", "c.txt", false}});
    settle();
    EXPECT_TRUE(failure(*tree));
    EXPECT_TRUE(tree->rows().isEmpty());  // the others still go
    host->listings.clear();
    tree->remove({{"", "", true}});
    settle();
    EXPECT_TRUE(host->listings.empty());
}

}  // namespace
