/*
 * Builds the context menus of the file tree, compares their titles and runs their entries against
 * a real folder. Most tests run once for a local tree and once for one behind a daemon, and branch
 * on the parameter where the two menus differ. Actions that would leave the tree only write a line
 * into a list, while renaming, creating, copying and deleting are checked by the tree's edit
 * state, the clipboard and the disk. The last test sends a file to a trash folder of its own, once
 * with the way blocked.
 */
#include "../FileTree/FileTreeTesting.h"

#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/FileTreeView.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace FileTreeTesting;

namespace {

// Makes a menu comparable as text: "-" for a divider, and " (off)" after an entry that is there
// but disabled.
QStringList titles(const QList<MenuEntry>& entries) {
    QStringList shown;
    for (const MenuEntry& entry : entries)
        shown.append(entry.isDivider() ? QStringLiteral("-") : entry.title + (entry.isEnabled ? "" : " (off)"));
    return shown;
}

// Returns a reference into the given list, so the list must outlive its use. With a menu built in
// the same statement, it lasts until that statement ends, which is long enough to call the action.
const MenuEntry& entry(const QList<MenuEntry>& entries, const QString& title) {
    for (const MenuEntry& each : entries)
        if (each.title == title) return each;
    ADD_FAILURE() << "no entry " << title.toStdString();
    // A missing title is recorded as a failure, but the caller still gets an entry whose action
    // does nothing, so the test can run on.
    static const MenuEntry none{QString(), [] {}};
    return none;
}

// Run on a watched local tree and on a polled tree through a real daemon, since their menus differ.
class TreeMenus : public TreeTest {
protected:
    // The functions keep a reference to the list, which must therefore outlive the actions and
    // each menu made from them.
    FileActions actions(QStringList& calls) {
        FileActions made;
        made.open = [&calls](const FileNode& node) { calls.append("open " + node.path); };
        made.newTerminal = [&calls](const QString& folder) { calls.append("terminal " + folder); };
        made.showHistory = [&calls](const QString& path, bool isFolder) {
            // The slash shows in the recorded line that the path was passed as a folder.
            calls.append("history " + path + (isFolder ? "/" : ""));
        };
        return made;
    }
};

TEST_P(TreeMenus, OneEntrysMenuFollowsTheKindAndThePlace) {
    auto tree = makeShownTree();
    QStringList calls;
    const FileActions shown = actions(calls);
    // Nothing is selected here, so each menu is that of the one row it is asked for.
    const FileTreeMenus::Context context{*tree, shown, {}, {}, [](QList<FileNode>) {}};
    const bool local = GetParam() == Place::local;
    const QStringList folderMenu = titles(FileTreeMenus::rowMenu(nodeAt(*tree, "src"), context));
    const QStringList fileMenu = titles(FileTreeMenus::rowMenu(nodeAt(*tree, "notes.txt"), context));
    // The local menus offer "Show in Files" and the trash; those of the daemon offer a download
    // and a deletion for good instead. In both places "Upload Files…" is for folders only, and the
    // first entry is a terminal for a folder and "Open" for a file.
    if (local) {
        EXPECT_EQ(folderMenu, QStringList({"New Terminal Here", "Show in Files", "Show History", "-", "New File…",
                                           "New Folder…", "Upload Files…", "-", "Copy Path", "Copy Relative Path", "-",
                                           "Rename…", "Move to Trash", "-", "Refresh"}));
        EXPECT_EQ(fileMenu,
                  QStringList({"Open", "Show in Files", "Show History", "-", "New File…", "New Folder…", "-",
                               "Copy Path", "Copy Relative Path", "-", "Rename…", "Move to Trash", "-", "Refresh"}));
    } else {
        EXPECT_EQ(folderMenu, QStringList({"New Terminal Here", "Show History", "-", "New File…", "New Folder…",
                                           "Upload Files…", "Download…", "-", "Copy Path", "Copy Relative Path", "-",
                                           "Rename…", "Delete…", "-", "Refresh"}));
        EXPECT_EQ(fileMenu,
                  QStringList({"Open", "Show History", "-", "New File…", "New Folder…", "Download…", "-", "Copy Path",
                               "Copy Relative Path", "-", "Rename…", "Delete…", "-", "Refresh"}));
    }
    const QList<MenuEntry> menu = FileTreeMenus::rowMenu(nodeAt(*tree, "src/a.ts"), context);
    entry(menu, "Open").action();
    entry(menu, "Show History").action();
    entry(FileTreeMenus::rowMenu(nodeAt(*tree, "src"), context), "New Terminal Here").action();
    EXPECT_EQ(calls, QStringList({"open src/a.ts", "history src/a.ts", "terminal " + root + "/src"}));
    entry(menu, "Copy Path").action();
    EXPECT_EQ(QApplication::clipboard()->text(), root + "/src/a.ts");
    entry(menu, "Copy Relative Path").action();
    EXPECT_EQ(QApplication::clipboard()->text(), "src/a.ts");
    entry(menu, "New Folder…").action();
    EXPECT_EQ(tree->editing(), FileTreeEdit::create("src", true)) << "a file's new entries go beside it";
    // The tree holds one edit at a time: the rename takes the place of the creation begun just
    // above.
    entry(menu, "Rename…").action();
    EXPECT_EQ(tree->editing(), FileTreeEdit::rename(nodeAt(*tree, "src/a.ts")));

    // An action that is not set leaves its entry out altogether, unlike a running transfer, which
    // turns entries off.
    FileActions without = shown;
    without.newTerminal = nullptr;
    without.showHistory = nullptr;
    const FileTreeMenus::Context bare{*tree, without, {}, {}, [](QList<FileNode>) {}};
    const QStringList bareMenu = titles(FileTreeMenus::rowMenu(nodeAt(*tree, "src"), bare));
    EXPECT_FALSE(bareMenu.contains("New Terminal Here") || bareMenu.contains("Show History"));
}

TEST_P(TreeMenus, SeveralEntriesCountTheirTargetsInRowOrder) {
    auto tree = makeShownTree();
    QStringList calls;
    const FileActions shown = actions(calls);
    // The rows from top to bottom. The selection is a set without an order, so the order of the
    // targets has to come from here.
    const QList<FileNode> listed{nodeAt(*tree, "src"), nodeAt(*tree, "src/a.ts"), nodeAt(*tree, "src/b.ts"),
                                 nodeAt(*tree, "notes.txt")};
    QList<QList<FileNode>> confirmations;
    // Both "src" and "src/a.ts" are selected, but the folder already covers the file, so one
    // target is left and the menu for a single entry appears.
    const FileTreeMenus::Context inside{*tree, shown, {"src", "src/a.ts"}, listed, [](QList<FileNode>) {}};
    EXPECT_EQ(FileTreeMenus::targets(nodeAt(*tree, "src"), inside), QList<FileNode>{nodeAt(*tree, "src")})
        << "the others lie inside the folder: the single-entry menu";
    EXPECT_EQ(titles(FileTreeMenus::rowMenu(nodeAt(*tree, "src"), inside)).first(), "New Terminal Here");
    // The selection is named in another order than the rows. The copied paths below come out as
    // a.ts, b.ts, notes.txt, which is the order of the listed rows.
    const FileTreeMenus::Context three{
        *tree, shown, {"notes.txt", "src/b.ts", "src/a.ts"}, listed, [&confirmations](QList<FileNode> nodes) {
            confirmations.append(nodes);
        }};
    const QList<MenuEntry> menu = FileTreeMenus::rowMenu(nodeAt(*tree, "src/b.ts"), three);
    if (GetParam() == Place::local)
        EXPECT_EQ(titles(menu),
                  QStringList({"Copy Paths", "Copy Relative Paths", "-", "Move 3 Items to Trash", "-", "Refresh"}));
    else
        EXPECT_EQ(titles(menu), QStringList({"Download 3 Items…", "-", "Copy Paths", "Copy Relative Paths", "-",
                                             "Delete 3 Items…", "-", "Refresh"}));
    entry(menu, "Copy Paths").action();
    EXPECT_EQ(QApplication::clipboard()->text(), root + "/src/a.ts\n" + root + "/src/b.ts\n" + root + "/notes.txt");
    entry(menu, "Copy Relative Paths").action();
    EXPECT_EQ(QApplication::clipboard()->text(), "src/a.ts\nsrc/b.ts\nnotes.txt");
    // Copying asks nothing; the list must still be empty for the count after the deletion entry to
    // mean anything.
    EXPECT_TRUE(confirmations.isEmpty());
    if (GetParam() == Place::daemon) {
        // The entry only hands the three nodes to the callback, which here does nothing but record
        // them, so the files stay.
        entry(menu, "Delete 3 Items…").action();
        EXPECT_EQ(confirmations.size(), 1);
        EXPECT_EQ(FileTreeMenus::deletionTitle(confirmations.first()), "Permanently delete 3 items?");
        EXPECT_TRUE(QFileInfo::exists(root + "/notes.txt")) << "nothing goes before the answer";
    }
}

TEST_P(TreeMenus, TransfersTurnTheUploadAndDownloadEntriesOff) {
    auto tree = makeShownTree();
    QStringList calls;
    const FileActions shown = actions(calls);
    const FileTreeMenus::Context context{*tree, shown, {}, {}, [](QList<FileNode>) {}};
    // The id ties the later finish to this transfer.
    const qint64 id = tree->beginTransfer(FileTransfer::uploading(1));
    const QStringList busy = titles(FileTreeMenus::rowMenu(nodeAt(*tree, "src"), context));
    EXPECT_TRUE(busy.contains("Upload Files… (off)"));
    // The local menu has no download entry at all, so the disabled one is expected from the daemon
    // only.
    EXPECT_EQ(busy.contains("Download… (off)"), GetParam() == Place::daemon);
    EXPECT_EQ(titles(FileTreeMenus::emptyAreaMenu(context)),
              QStringList({"New File…", "New Folder…", "Upload Files… (off)", "-", "Refresh"}));
    tree->finishTransfer(id, FileTransfer::failed("No room left."));
    // The menu is built anew: entries keep the state they had when made. A transfer that ended in
    // failure no longer counts as running, so uploading is possible again.
    EXPECT_TRUE(titles(FileTreeMenus::emptyAreaMenu(context)).contains("Upload Files…"));
    entry(FileTreeMenus::emptyAreaMenu(context), "New File…").action();
    // The empty area belongs to no row, so the new file goes into the root, written as an empty
    // path.
    EXPECT_EQ(tree->editing(), FileTreeEdit::create("", false));
}

TEST_P(TreeMenus, DeletingElsewhereAsksFirstAndMovingToTheTrashDoesNot) {
    auto tree = makeShownTree();
    ScriptedAlerts alerts;
    // Here the view supplies the question itself, where the tests above passed a callback of their
    // own.
    FileTreeView view(*tree, nullptr);
    const QList<MenuEntry> menu = view.rowMenu("notes.txt");
    if (GetParam() == Place::local) {
        entry(menu, "Move to Trash").action();
        settle();
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_FALSE(QFileInfo::exists(root + "/notes.txt"));
        // The rest is about the alert, which a local tree does not show for this.
        return;
    }
    entry(menu, "Delete…").action();
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Permanently delete “notes.txt”?");
    EXPECT_EQ(alerts.up()->message, "The file will be deleted on the machine. This can't be undone.");
    alerts.answer("Cancel");
    // Gives a deletion that was started by mistake the time to happen before the disk is looked
    // at.
    settle();
    EXPECT_TRUE(QFileInfo::exists(root + "/notes.txt"));
    // A folder gets a message of its own, since its contents go with it.
    entry(view.rowMenu("src"), "Delete…").action();
    EXPECT_EQ(alerts.up()->message,
              "The folder and everything in it will be deleted on the machine. This can't be undone.");
    alerts.answer("Delete");
    settle();
    EXPECT_FALSE(QFileInfo::exists(root + "/src"));
}

INSTANTIATE_TEST_SUITE_P(Places, TreeMenus, ::testing::Values(Place::local, Place::daemon), placeName);

TEST(TreeMenus, AMoveToTheTrashGoesToTheHomeTrashOrFailsAndKeepsTheItem) {
    const struct {
        const char* name;
        bool blocked;  // a file stands where the trash folder would be
    } cases[] = {{"no data folder yet: it is made", false}, {"no trash can be made", true}};
    for (const auto& c : cases) {
        // Time moves only when the test advances it, so each wait below has to push it along.
        Platform::FakeMainExecutor executor;
        QTemporaryDir dir, data;
        const QString root = dir.filePath("project");
        // Only the path is chosen: in the first case the folder does not exist until the move
        // makes it.
        const QString dataFolder = data.filePath("share");
        writeFile(root + "/keep.txt", "kept");
        // A file with that name makes it impossible to create a folder there.
        if (c.blocked) writeFile(dataFolder + "/Trash");
        // The variable holds for the whole process, so its value is kept and put back after the
        // move.
        const QByteArray before = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataFolder.toUtf8());
        FileTreeModel tree(root, std::nullopt, std::make_shared<LocalWorkspaceHost>(), true, executor);
        EXPECT_TRUE(Testing::eventually([&] {
            executor.advance(std::chrono::milliseconds(10));
            return tree.hasLoadedRoot();
        }));
        FileTreeView view(tree, nullptr);
        entry(view.rowMenu("keep.txt"), "Move to Trash").action();
        // The end of the move, not a moment of it: a failed one takes the item away before it
        // puts it back.
        EXPECT_TRUE(Testing::eventually([&] {
            executor.advance(std::chrono::milliseconds(10));
            // Each case has its own sign of the end: the failure left in the tree's transfer, or
            // the file in "Trash/files", where the home trash keeps its items.
            return c.blocked ? tree.transfer().has_value() : QFileInfo::exists(dataFolder + "/Trash/files/keep.txt");
        })) << c.name;
        // Put back before the first fatal check below, which would otherwise leave the test with
        // the variable changed.
        qputenv("XDG_DATA_HOME", before);
        if (c.blocked) {
            ASSERT_TRUE(tree.transfer()) << c.name;
            EXPECT_EQ(tree.transfer()->kind, FileTransfer::Kind::failed);
            EXPECT_TRUE(QFileInfo::exists(root + "/keep.txt")) << "back in its place, never deleted for good";
            // A relative path, so it looks in the process's working directory.
            EXPECT_FALSE(QFileInfo::exists("files/keep.txt")) << "nothing left in the working directory";
        } else {
            EXPECT_FALSE(tree.transfer()) << c.name;
            EXPECT_TRUE(QFileInfo::exists(dataFolder + "/Trash/files/keep.txt")) << c.name;
        }
    }
}

}  // namespace
