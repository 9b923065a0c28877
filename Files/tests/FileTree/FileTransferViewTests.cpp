/*
 * Checks what surrounds a transfer on screen: the bar's texts and buttons, the folder its file
 * dialogs open in, and drags out of and into the tree. The drag tests send made-up mouse events to
 * the drag-out and replace its runDrag with a function that plays the receiver while the drag
 * lasts. Drops go through a delegate made for one folder, which reports highlights and moves into
 * the fixture's lists. The last test takes a file from a real daemon through the URLs of the
 * drag's data.
 */
#include "FileTreeTesting.h"

#include "Files/FileTree/FileTransferBar.h"
#include "Files/FileTree/FileTreeDragOut.h"
#include "Files/FileTree/FileTreeDropDelegate.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QApplication>
#include <QDrag>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTest>

#include <sys/stat.h>

using namespace FileTreeTesting;

namespace {

// Each status is bytes done, bytes in total and the rate if known. A total of 0 is unknown and
// left out; one below the bytes done is raised to them, so 2000 of 1000 reads 2 KB of 2 KB. Time
// left needs a rate above zero and bytes to go. It is cut to whole units but never below a second:
// 0.2 and 1.5 seconds both read 1s, and 10000 seconds read 2h 46m.
TEST(FileTransferBar, DetailLinesGiveBytesSpeedAndTimeLeftAsFarAsKnown) {
    const struct {
        TransferStatus status;
        double fraction;
        const char* detail;
    } cases[] = {
        {{{500, 0}, std::nullopt}, 0, "500 bytes"},
        {{{2000, 1000}, std::nullopt}, 1, "2 KB / 2 KB"},
        {{{100, 1000}, std::nullopt}, 0.1, "100 bytes / 1 KB"},
        {{{100, 1000}, 0.0}, 0.1, "100 bytes / 1 KB · Zero KB/s"},
        {{{1000, 1000}, 500.0}, 1, "1 KB / 1 KB · 500 bytes/s"},
        {{{900, 1000}, 500.0}, 0.9, "900 bytes / 1 KB · 500 bytes/s · 1s left"},
        {{{1500000, 3000000}, 1e6}, 0.5, "1.5 MB / 3.0 MB · 1.0 MB/s · 1s left"},
        {{{0, 10000000000}, 1e6}, 0, "Zero KB / 10.00 GB · 1.0 MB/s · 2h 46m left"},
        {{{1, 61}, 1.0}, 1.0 / 61, "1 byte / 61 bytes · 1 byte/s · 1m left"},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(FileTransferBar::fraction(c.status.progress), c.fraction) << c.detail;
        EXPECT_EQ(FileTransferBar::detail(c.status), QString::fromUtf8(c.detail));
    }
}

// One bar goes through all the states in turn, so anything left over from the state before would
// show. A running transfer has no icon, progress or detail until its first report. A finished
// download is titled by the last part of its path, a failure by its message.
TEST(FileTransferBar, EachStateShowsItsIconTitleAndButtons) {
    // The same transfer after a first report, 10 of 100 bytes with no rate yet.
    const auto reported = [](FileTransfer transfer) {
        transfer.status = TransferStatus{{10, 100}, std::nullopt};
        return transfer;
    };
    const struct {
        FileTransfer transfer;
        const char* symbol;
        const char* title;
        bool progress;
        bool reveal;
        bool close;
    } cases[] = {
        {FileTransfer::uploading(3), "", "Uploading 3 items…", false, false, false},
        {reported(FileTransfer::uploading(3)), "arrow.up.circle", "Uploading 3 items…", true, false, false},
        {FileTransfer::downloading("a.txt"), "", "Downloading a.txt…", false, false, false},
        {reported(FileTransfer::downloading("a.txt")), "arrow.down.circle", "Downloading a.txt…", true, false, false},
        {FileTransfer::uploaded(3), "checkmark.circle.fill", "Uploaded 3 items", false, false, true},
        {FileTransfer::downloaded("/home/u/Downloads/a.txt"), "checkmark.circle.fill", "Downloaded a.txt", false, true,
         true},
        {FileTransfer::failed("No room left."), "exclamationmark.triangle.fill", "No room left.", false, false, true},
    };
    int dismissed = 0;
    FileTransferBar bar([&] { ++dismissed; });
    bar.resize(320, 80);
    bar.show();
    for (const auto& c : cases) {
        bar.setTransfer(c.transfer);
        EXPECT_EQ(bar.iconSymbol(), c.symbol) << c.title;
        EXPECT_EQ(bar.shownTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(bar.showsProgress(), c.progress) << c.title;
        EXPECT_EQ(bar.shownDetail().isEmpty(), !c.progress) << c.title;
        EXPECT_EQ(bar.showsReveal(), c.reveal) << c.title;
        EXPECT_EQ(bar.showsClose(), c.close) << c.title;
    }
    // The table ends with a failure, which shows the close button, so the click lands on a visible
    // one. The bar only calls the function it was given; taking the state away is left to the
    // owner.
    auto* close = bar.findChild<QuietIconButton*>();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->toolTip(), "Close");
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    // An empty folder path is the project's root, which the message calls the project.
    EXPECT_EQ(FileTransferBar::uploadMessage(""), "Choose files or folders to upload to the project.");
    EXPECT_EQ(FileTransferBar::uploadMessage("src/app"), "Choose files or folders to upload to src/app.");
    EXPECT_EQ(FileTransferBar::downloadFolderMessage(3), "Choose where to download 3 items.");
}

// Upload opens in the project when it is on this machine, download in the Downloads folder;
// either in the home folder where that folder is not here. Never where the program started.
TEST(FileTransferBar, ThePanelsOpenInTheProjectOrDownloadsElseAtHome) {
    QTemporaryDir home;
    QTemporaryDir project;
    QTemporaryDir startedIn;
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end. XDG_CONFIG_HOME moves along with HOME because a user-dirs file there can name another
    // Downloads folder.
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    const QString previousFolder = QDir::currentPath();
    // A folder that no case expects: a dialog that fell back to the current one would fail the
    // comparison.
    QDir::setCurrent(startedIn.path());
    Platform::FakeMainExecutor executor;
    auto host = std::make_shared<LocalWorkspaceHost>();
    // Both trees have the same path and host and differ only in the id and the flag. The remote
    // one's path therefore exists on this machine too, and its upload dialog must still open at
    // home.
    FileTreeModel local(project.path(), std::nullopt, host, true, executor);
    FileTreeModel remote(project.path(), QUuid::createUuid(), host, false, executor);
    const FileNode node{"a.txt", "a.txt", false};
    const struct {
        const char* name;
        bool downloads;  // a Downloads folder in the home folder
        std::function<void()> choose;
        QString expected;
    } cases[] = {
        {"upload to a local project", false, [&] { FileTransferBar::chooseUpload({}, local); }, project.path()},
        {"upload to a remote project", false, [&] { FileTransferBar::chooseUpload("src", remote); }, home.path()},
        {"download with Downloads", true, [&] { FileTransferBar::chooseDownloadDestination(node, remote); },
         home.filePath("Downloads")},
        {"download without", false, [&] { FileTransferBar::chooseDownloadDestination(node, remote); }, home.path()},
        {"download of several", true, [&] { FileTransferBar::chooseDownloadFolder({node}, remote); },
         home.filePath("Downloads")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder, so each makes or removes Downloads for itself and
        // doesn't depend on the case before.
        if (c.downloads)
            QDir(home.path()).mkpath("Downloads");
        else
            QDir(home.filePath("Downloads")).removeRecursively();
        c.choose();
        // The dialog isn't handed back, so it is looked for among the top-level windows. Only a
        // visible one counts, since one rejected earlier may not be deleted yet.
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QFileDialog*>(widget); shown && shown->isVisible()) dialog = shown;
        ASSERT_TRUE(dialog);
        // Canonical on both sides, because the temporary folder may be reached through a symbolic
        // link.
        EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                  QFileInfo(c.expected).canonicalFilePath());
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog))
            << "the panel follows the window's appearance";
        // Closed before the next case, so that the search there finds that case's own dialog.
        dialog->reject();
        QCoreApplication::processEvents();
    }
    QDir::setCurrent(previousFolder);
    qputenv("HOME", previousHome);
    qputenv("XDG_CONFIG_HOME", previousConfig);
}

// A tree on this machine, its drag-out and a window the mouse works in.
struct Dragging : ::testing::Test {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    std::shared_ptr<SettledHost> host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    // Built in SetUp rather than with the other members, since the folder has to hold its files
    // first.
    std::unique_ptr<FileTreeModel> tree;
    FileTreeDragOut dragOut;
    QWidget window;
    // Each highlight a delegate switched, with its folder, in order.
    QList<std::pair<QString, bool>> targets;
    // Each move reported, the entry as it was and as it became.
    QList<std::pair<FileNode, FileNode>> moves;

    // The files come before the tree so that its first listing has them. Then a and d are opened,
    // and the second lets their listings arrive, because the tests look up nodes inside them. a/x
    // stays closed.
    void SetUp() override {
        for (const char* file : {"a/b.txt", "a/x/y.txt", "c.txt", "d/e.txt"}) writeFile(dir.filePath(file), file);
        tree = std::make_unique<FileTreeModel>(dir.path(), std::nullopt, host, true, executor);
        executor.runPosted();
        for (const char* folder : {"a", "d"}) tree->toggle(folder);
        executor.advance(1s);
        window.resize(200, 200);
    }
    FileTreeDropDelegate delegate(const QString& folder) {
        return FileTreeDropDelegate(
            folder, *tree, dragOut, [this](const QString& at, bool on) { targets.append({at, on}); },
            [this](const FileNode& before, const FileNode& after) { moves.append({before, after}); });
    }
    // Presses on the node and moves the pointer by the distance; whether a drag started.
    bool pressAndMove(const FileNode& node, int distance, Qt::KeyboardModifiers modifiers = {}) {
        // The order matters: the hover tells the drag-out which node is under the pointer, the
        // press marks where the distance is measured from, and the move may start the drag.
        dragOut.hover(node, *tree, true);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        // A press is never taken, so the row still gets its click.
        EXPECT_FALSE(dragOut.handle(window, press));
        // As in a real move event, no button causes it, while the left one is held.
        QMouseEvent move(QEvent::MouseMove, QPointF(50 + distance, 50), QPointF(50 + distance, 50), Qt::NoButton,
                         Qt::LeftButton, modifiers);
        return dragOut.handle(window, move);
    }
};

TEST_F(Dragging, FivePointsFromThePressStartADragOfTheSelectionOrTheRowAlone) {
    QList<QList<FileNode>> drags;
    // Stands in for the drag itself and notes what is being dragged while it runs, since the
    // entries are gone once it returns.
    dragOut.runDrag = [&](QDrag&) { drags.append(dragOut.dragged()->nodes); };
    const FileNode b = nodeAt(*tree, "a/b.txt"), a = nodeAt(*tree, "a"), c = nodeAt(*tree, "c.txt");
    // Four points are too few and five are enough. With Control held, even twenty start nothing.
    EXPECT_FALSE(pressAndMove(c, 4));
    EXPECT_TRUE(pressAndMove(c, 5));
    EXPECT_FALSE(pressAndMove(c, 20, Qt::ControlModifier));
    // The row b.txt is selected, so the whole selection goes, but b.txt travels inside its folder
    // and only a and c.txt are listed. The row d/e.txt is outside the selection and goes alone.
    dragOut.selectedPaths = {"a", "a/b.txt", "c.txt"};
    EXPECT_TRUE(pressAndMove(b, 6));
    EXPECT_TRUE(pressAndMove(nodeAt(*tree, "d/e.txt"), 6));
    EXPECT_EQ(drags, (QList<QList<FileNode>>{{c}, {a, c}, {nodeAt(*tree, "d/e.txt")}}));
    EXPECT_FALSE(dragOut.dragged()) << "emptied when the drag ends";

    // The pointer reaches row B before row A says it was left.
    dragOut.hover(b, *tree, true);
    dragOut.hover(c, *tree, true);
    dragOut.hover(b, *tree, false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, {});
    dragOut.handle(window, press);
    QMouseEvent move(QEvent::MouseMove, QPointF(9, 0), QPointF(9, 0), Qt::NoButton, Qt::LeftButton, {});
    // With nothing selected, the drag can only take its node from the hover. It must be c.txt: the
    // late word that b.txt was left must not clear the newer row.
    dragOut.selectedPaths.clear();
    EXPECT_TRUE(dragOut.handle(window, move));
    EXPECT_EQ(drags.last(), QList<FileNode>{c});
    // The offset doesn't grow with each entry: two give 8, and five give 16 rather than 32.
    EXPECT_EQ(FileTreeDragOut::stackOffset(5), 16);
    EXPECT_EQ(FileTreeDragOut::stackOffset(2), 8);
}

TEST_F(Dragging, ALocalDragCarriesFileURLsAndTreePaths) {
    // The data belongs to the caller. It holds file URLs for other programs and, under the tree's
    // own type, the paths relative to the project, one to a line.
    const std::unique_ptr<QMimeData> data(
        FileTreeDragOut::mimeData({nodeAt(*tree, "a"), nodeAt(*tree, "c.txt")}, *tree));
    EXPECT_EQ(data->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(dir.filePath("a")), QUrl::fromLocalFile(dir.filePath("c.txt"))}));
    EXPECT_EQ(data->data(FileTreeDragOut::nodeType), "a\nc.txt");
    const QImage image = FileTreeDragOut::dragImage(nodeAt(*tree, "c.txt"), 2);
    // The limit is in points, so at a ratio of 2 the image may be up to twice as many pixels wide.
    EXPECT_LE(image.deviceIndependentSize().width(), FileTreeDragOut::maximumImageWidth);
    EXPECT_EQ(image.devicePixelRatio(), 2);
}

TEST_F(Dragging, TheTreesOwnEntriesMoveIntoFoldersThatCanTakeThem) {
    const FileNode a = nodeAt(*tree, "a"), c = nodeAt(*tree, "c.txt");
    // The drops are tried inside runDrag because the delegates take the entries from the running
    // drag, and there are none after it.
    dragOut.runDrag = [&](QDrag& drag) {
        const QMimeData& data = *drag.mimeData();
        // Both are at the root already.
        EXPECT_FALSE(delegate("").validateDrop(data));
        EXPECT_EQ(delegate("").dropUpdated(data), Qt::IgnoreAction);
        EXPECT_FALSE(delegate("").performDrop(data));
        // A folder never goes into itself or below itself.
        EXPECT_EQ(delegate("a").movableEntries(), QList<FileNode>{c});
        // The folder a/x lies inside a, so a can't go there, while c.txt still can.
        EXPECT_EQ(delegate("a/x").movableEntries(), QList<FileNode>{c});
        const FileTreeDropDelegate into = delegate("d");
        EXPECT_EQ(into.movableEntries(), (QList<FileNode>{a, c}));
        into.dropEntered(data);
        // The tree's own entries are moved, where files from other programs are copied.
        EXPECT_EQ(into.dropUpdated(data), Qt::MoveAction);
        EXPECT_TRUE(into.performDrop(data));
    };
    dragOut.selectedPaths = {"a", "c.txt"};
    ASSERT_TRUE(pressAndMove(a, 10));
    // performDrop only starts the moves; the files are in place after the executor has run.
    executor.advance(1s);
    EXPECT_EQ(moves, (QList<std::pair<FileNode, FileNode>>{{a, {"d/a", "a", true}}, {c, {"d/c.txt", "c.txt", false}}}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("d/a/x/y.txt")));
    EXPECT_TRUE(tree->expanded().contains("d/a")) << "open folders stay open where they went";
    // A drop switches the highlight off even when it is refused, which gives the first entry for
    // the root. Asking with validateDrop or dropUpdated switches nothing.
    EXPECT_EQ(targets, (QList<std::pair<QString, bool>>{{"", false}, {"d", true}, {"d", false}}));
}

TEST_F(Dragging, FilesFromElsewhereAreUploadedUnlessATransferRuns) {
    QTemporaryDir outside;
    writeFile(outside.filePath("one.txt"), "1");
    writeFile(outside.filePath("two.txt"), "2");
    QMimeData files;
    // The web address between the two files is skipped, so the upload counts 2.
    files.setUrls({QUrl::fromLocalFile(outside.filePath("one.txt")), QUrl("https://example.com/x"),
                   QUrl::fromLocalFile(outside.filePath("two.txt"))});
    // Neither URLs nor tree entries, so no folder takes it.
    const QMimeData text;
    const FileTreeDropDelegate into = delegate("d");
    EXPECT_FALSE(into.validateDrop(text));
    EXPECT_EQ(into.dropUpdated(files), Qt::CopyAction);

    // One transfer at a time: while this download runs, a drop of files is refused both when asked
    // about and when made.
    tree->beginTransfer(FileTransfer::downloading("z"));
    EXPECT_FALSE(into.validateDrop(files));
    EXPECT_FALSE(into.performDrop(files));
    // Replaces the running download with a failure. A failure still on show is not a running
    // transfer, so files are taken again.
    tree->finishTransfer(tree->beginTransfer(FileTransfer::failed("x")), FileTransfer::failed("x"));
    EXPECT_TRUE(into.validateDrop(files));
    EXPECT_TRUE(into.performDrop(files));
    executor.advance(1s);
    EXPECT_EQ(tree->transfer(), FileTransfer::uploaded(2));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("d/two.txt")));
    // The folder d was opened in SetUp, so the new file appears among the rows without another
    // toggle.
    EXPECT_TRUE(names(tree->rows()).contains("  two.txt"));
}

// A tree behind the real daemon offers files that are fetched only when the receiver asks.
TEST(RemoteDragOut, TheFilesAreFetchedIntoAPrivateFolderWhenAskedFor) {
    DaemonTesting::RealDaemon daemon;
    QTemporaryDir dir;
    writeFile(dir.filePath("notes.txt"), "remote notes");
    // The host asks for a stream when it needs one; null tells it that no connection could be
    // made.
    auto host = std::make_shared<DaemonWorkspaceHost>([&]() -> std::shared_ptr<DaemonStream> {
        auto stream = daemon.connect();
        return stream->isConnected() ? stream : nullptr;
    });
    // No fake executor is passed here, so the test waits in real time for the root to load.
    FileTreeModel tree(dir.path(), QUuid::createUuid(), host, false);
    ASSERT_TRUE(DaemonTesting::eventually([&] { return tree.hasLoadedRoot(); }));
    const FileNode notes = nodeAt(tree, "notes.txt");
    const std::unique_ptr<QMimeData> data(FileTreeDragOut::mimeData({notes}, tree));
    // The format is announced at once, so a receiver can accept the drag before any file has been
    // copied.
    EXPECT_TRUE(data->hasFormat("text/uri-list"));
    EXPECT_EQ(data->data(FileTreeDragOut::nodeType), "notes.txt");
    EXPECT_FALSE(tree.transfer()) << "nothing is fetched before the receiver asks";

    // Asking for the URLs does the fetching and returns when it is done, so the file can be opened
    // right after.
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString fetched = urls.first().toLocalFile();
    QFile file(fetched);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "remote notes");
    EXPECT_EQ(QFileInfo(fetched).fileName(), "notes.txt");
    struct stat folder{};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(fetched).path()).constData(), &folder), 0);
    // The mask leaves only the permission bits: the owner has full access to the folder, and group
    // and others have none.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(tree.transfer(), FileTransfer::downloaded(fetched));
    // The second answer names the same file, so a receiver may ask as often as it likes.
    EXPECT_EQ(data->urls(), urls) << "asked again, nothing is fetched again";
}

}  // namespace
