/*
 * Shows a real temporary folder in the tree view and checks its rows, notices, clicks and keyboard
 * focus. Most tests use a shared holder that fills the folder, builds the model and view on an
 * executor whose time the test advances, and records the files opened or previewed. After each
 * change the tests settle that executor before they read the rows, because folders are listed
 * later than they are toggled. Large folders are read for real, so those tests repeat the settling
 * until the listing is there.
 */
#include "../FileTree/FileTreeTesting.h"

#include "Files/FileTree/InlineNameField.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "Files/SidePanel/FileTreeView.h"
#include "TestSupport/Patience.h"

#include <QKeyEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace FileTreeTesting;

namespace {

// A real folder on this machine, its tree shown in a view of its own.
struct ShownTree {
    // The order of the members matters: they are destroyed from the last to the first, so the view
    // goes before the model it shows, and both go before the folder and the executor.
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    std::shared_ptr<SettledHost> host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    std::unique_ptr<FileTreeModel> tree;
    std::unique_ptr<FileTreeView> view;
    QStringList calls;

    explicit ShownTree(const std::function<void(const QString&)>& fill, bool isLocal = false) {
        // The folder is filled before the model exists, so the first listing already finds the
        // files.
        fill(dir.path());
        tree = std::make_unique<FileTreeModel>(dir.path(), std::nullopt, host, isLocal, executor);
        executor.runPosted();
        settle();
        view = std::make_unique<FileTreeView>(*tree, nullptr);
        FileActions actions;
        // The actions keep a pointer to this object, so it has to stay where it was made.
        actions.open = [this](const FileNode& node) { calls << "open " + node.path; };
        actions.preview = [this](const FileNode& node) { calls << "preview " + node.path; };
        view->setActions(actions);
        view->resize(300, 400);
        view->show();
        // Row places are used for clicks, which need a view that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void settle() { executor.advance(1s); }
    // In the coordinates of the viewport, which is why the clicks are sent there and not to the
    // view.
    QPoint at(const QString& path) const { return view->rowRect(path).center(); }
    QWidget* viewport() const { return view->list().viewport(); }
    QStringList shownPaths() const {
        QStringList paths;
        for (const FileTreeShownRow& row : view->rows().rows()) paths << row.display.identity();
        return paths;
    }
};

// Two folders and two files at the top; the tree lists folders first, so the order is docs, src,
// notes.txt, zeta.txt.
void fewFiles(const QString& root) {
    for (const char* file : {"src/a.ts", "src/b.ts", "docs/guide.md", "notes.txt", "zeta.txt"})
        writeFile(root + "/" + file);
}

TEST(FileTreeView, AReachedWatchLimitIsToldAboveTheRows) {
    ShownTree shown(fewFiles, true);
    EXPECT_FALSE(shown.view->showsWatchLimit());
    // Set before src is opened, so that opening it meets the limit. The notice must come without
    // costing the rows: src/a.ts is still listed.
    shown.tree->setWatchLimit(1);
    shown.tree->toggle("src");
    shown.settle();
    ASSERT_TRUE(shown.view->showsWatchLimit());
    EXPECT_TRUE(shown.shownPaths().contains("src/a.ts"));
    const QString path = QStringLiteral(TOLVA_BUILD_DIR "/screenshots/file-tree-watch-limit.png");
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(shown.view->grab().save(path));
}

TEST(FileTreeView, AFolderOfManyFilesIsPaintedRowsNotAWidgetEach) {
    constexpr int files = 20000;
    ShownTree shown([](const QString& root) {
        // Opening for writing creates an empty file, and the temporary object closes it at once.
        for (int i = 0; i < files; ++i) QFile(root + QStringLiteral("/file%1.txt").arg(i)).open(QIODevice::WriteOnly);
    });
    ASSERT_TRUE(Testing::eventually([&] {
        shown.settle();
        return shown.view->rows().rowCount() == files;
    }));
    // The bound leaves room for the list's own parts, such as scroll bars, yet is far below the
    // 20000 rows.
    EXPECT_LT(shown.view->findChildren<QWidget*>().size(), 100) << "no widget per row";
    const QRect first = shown.view->rowRect("file0.txt");
    EXPECT_EQ(first.height(), InspectorStyle::rowHeight);
    EXPECT_TRUE(shown.viewport()->rect().contains(first)) << "within the list beside its scroll bar";
    shown.view->list().scrollToBottom();
    // The row itself moved out of sight, so the scrolling is done by the list and not by something
    // around it.
    EXPECT_FALSE(shown.viewport()->rect().intersects(shown.view->rowRect("file0.txt"))) << "the list scrolls itself";
}

// A build folder of more entries than a folder keeps: its first ones in the tree's order, the
// rest counted and told above the rows while it is open.
TEST(FileTreeView, AFolderOfMoreEntriesThanKeptShowsItsFirstAndSaysSo) {
    constexpr qsizetype kept = FileTreeModel::listingLimit;
    ShownTree shown([](const QString& root) {
        QDir().mkpath(root + "/build/a-folder");
        for (qsizetype i = 0; i < kept + 2; ++i)
            QFile(root + QStringLiteral("/build/f%1.o").arg(i, 6, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
        writeFile(root + "/src/main.c");
    });
    EXPECT_FALSE(shown.view->showsCutFolder());
    shown.tree->toggle("build");
    ASSERT_TRUE(Testing::eventually([&] {
        shown.settle();
        return shown.tree->children().contains("build");
    }));
    const QList<FileNode>& build = shown.tree->children().value("build");
    ASSERT_EQ(build.size(), kept);
    EXPECT_EQ(build.first().path, "build/a-folder");
    EXPECT_EQ(build.last().name, QStringLiteral("f%1.o").arg(kept - 2, 6, 10, QLatin1Char('0')));
    // The folder holds one subfolder and kept + 2 files, so kept + 3 entries, of which 3 are left
    // out. The subfolder comes first and takes one place, which leaves kept - 1 files, numbered 0
    // to kept - 2.
    EXPECT_EQ(shown.tree->leftOut(), (QHash<QString, qsizetype>{{"build", 3}}));
    // The rows are build, its kept entries and src.
    EXPECT_EQ(shown.view->rows().rowCount(), kept + 2);
    EXPECT_TRUE(shown.view->showsCutFolder());
    const QString path = QStringLiteral(TOLVA_BUILD_DIR "/screenshots/file-tree-cut-folder.png");
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(shown.view->grab().save(path));
    shown.tree->toggle("build");
    shown.settle();
    // The notice belongs to the open folder and goes when it is closed.
    EXPECT_FALSE(shown.view->showsCutFolder());
    EXPECT_EQ(shown.shownPaths(), (QStringList{"build", "src"}));
}

TEST(FileTreeView, OpeningAndClosingAFolderInsertsAndRemovesOnlyItsRows) {
    ShownTree shown(fewFiles);
    EXPECT_EQ(shown.shownPaths(), (QStringList{"docs", "src", "notes.txt", "zeta.txt"}));
    const FileTreeRowsModel& rows = shown.view->rows();
    // Each signal carries the parent, the first row and the last row. With src at row 1, opening
    // it inserts rows 2 to 3; once docs/guide.md has pushed src to row 2, closing it removes rows
    // 3 to 4.
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
    const struct {
        const char* name;
        std::function<void()> act;
        QStringList paths;
        QList<QList<QVariant>> inserts;
        QList<QList<QVariant>> removes;
    } cases[] = {
        {"open src",
         [&] { shown.tree->toggle("src"); },
         {"docs", "src", "src/a.ts", "src/b.ts", "notes.txt", "zeta.txt"},
         {{QModelIndex(), 2, 3}},
         {}},
        {"open docs",
         [&] { shown.tree->toggle("docs"); },
         {"docs", "docs/guide.md", "src", "src/a.ts", "src/b.ts", "notes.txt", "zeta.txt"},
         {{QModelIndex(), 1, 1}},
         {}},
        {"close src",
         [&] { shown.tree->toggle("src"); },
         {"docs", "docs/guide.md", "src", "notes.txt", "zeta.txt"},
         {},
         {{QModelIndex(), 3, 4}}},
        {"a selection",
         [&] { shown.view->setSelection({"notes.txt"}); },
         {"docs", "docs/guide.md", "src", "notes.txt", "zeta.txt"},
         {},
         {}},
    };
    // The cases build on each other: each starts from the folders the one before left open, so
    // their order must stay.
    for (const auto& c : cases) {
        inserted.clear();
        removed.clear();
        c.act();
        shown.settle();
        EXPECT_EQ(shown.shownPaths(), c.paths) << c.name;
        EXPECT_EQ(QList<QList<QVariant>>(inserted.begin(), inserted.end()), c.inserts) << c.name;
        EXPECT_EQ(QList<QList<QVariant>>(removed.begin(), removed.end()), c.removes) << c.name;
    }
    // Never cleared in the loop, so it covers all the cases: a reset would make the list forget
    // its rows instead of changing a few.
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_TRUE(shown.view->rows().isSelected(*shown.view->row("notes.txt")));
    EXPECT_FALSE(shown.view->rows().isSelected(*shown.view->row("zeta.txt")));
}

TEST(FileTreeView, ClicksOnThePaintedRowsSelectOpenAndToggle) {
    ShownTree shown(fewFiles);
    // These run in order on one selection. Control on docs adds it and moves the anchor there, so
    // shift on zeta.txt then takes everything from docs to zeta.txt, with src still closed between
    // them.
    const struct {
        const char* name;
        QString path;
        Qt::KeyboardModifiers modifiers;
        bool isDouble;
        QSet<QString> selection;
        QStringList calls;
    } cases[] = {
        {"a plain click previews", "notes.txt", {}, false, {"notes.txt"}, {"preview notes.txt"}},
        {"control adds", "docs", Qt::ControlModifier, false, {"notes.txt", "docs"}, {}},
        {"shift selects from the anchor",
         "zeta.txt",
         Qt::ShiftModifier,
         false,
         {"docs", "src", "notes.txt", "zeta.txt"},
         {}},
        {"a double click opens a file", "zeta.txt", {}, true, {"zeta.txt"}, {"preview zeta.txt", "open zeta.txt"}},
        {"a click on a folder opens it", "src", {}, false, {"src"}, {}},
    };
    for (const auto& c : cases) {
        shown.calls.clear();
        QTest::mouseClick(shown.viewport(), Qt::LeftButton, c.modifiers, shown.at(c.path));
        // A double click comes after a plain one, as from a real mouse, so the file is first
        // previewed and then opened, with one call each.
        if (c.isDouble) QTest::mouseDClick(shown.viewport(), Qt::LeftButton, c.modifiers, shown.at(c.path));
        EXPECT_EQ(shown.view->selection(), c.selection) << c.name;
        EXPECT_EQ(shown.calls, c.calls) << c.name;
    }
    // The click only toggles the folder; its files are listed once time has moved on.
    shown.settle();
    EXPECT_TRUE(shown.tree->expanded().contains("src"));
    EXPECT_TRUE(shown.shownPaths().contains("src/a.ts"));
    EXPECT_TRUE(shown.view->rows().isSelected(*shown.view->row("src")));
    const QSet<QString> before = shown.view->selection();
    QTest::mouseClick(shown.viewport(), Qt::LeftButton, {}, QPoint(2, shown.at("src").y()));
    EXPECT_EQ(shown.view->selection(), before) << "the list's padding is no row";
}

// The keys typed right after a new file's name reach its editor, which the window opens on a
// turn of its own and which takes the keyboard on another, as a document tab does.
TEST(FileTreeView, KeysTypedRightAfterNamingANewFileGoToItsEditor) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();
    // Declared after the model, so the window and the view inside it are destroyed first.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new FileTreeView(tree, nullptr);
    column->addWidget(view);
    // Null until the queued call has made the editor, and null again if the editor is destroyed,
    // so the wait below can test it at any time.
    QPointer<QPlainTextEdit> editor;
    QStringList opened;
    FileActions actions;
    actions.open = [&](const FileNode& node) {
        opened << node.path;
        // Queued twice: the editor is made on one turn of the event loop and takes the focus on a
        // later one. The keys posted below would fall into this gap if nothing held them for the
        // editor.
        QMetaObject::invokeMethod(
            &window,
            [&] {
                editor = new QPlainTextEdit;
                column->addWidget(editor);
                QMetaObject::invokeMethod(
                    editor, [&] { editor->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    };
    view->setActions(actions);
    window.resize(300, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    tree.beginCreate(QString(), false);
    FileTreeEditRow* row = nullptr;
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        row = view->findChild<FileTreeEditRow*>();
        // The field must have the keyboard before typing starts, since the test is about where the
        // keyboard goes from there.
        return row && row->field().hasFocus();
    }));
    QTest::keyClicks(&row->field(), "todo.md");
    QTest::keyClick(&row->field(), Qt::Key_Return);
    // As the platform brings them: to wherever the keyboard is when their turn comes.
    const QString typed = QStringLiteral("# Todo");
    for (const QChar c : typed)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QKeyEvent(type, c.toUpper().unicode(), {}, QString(c)));
    ASSERT_TRUE(Testing::eventually(executor, [&] { return editor && editor->hasFocus(); }));
    EXPECT_EQ(opened, QStringList{"todo.md"});
    // The whole text in its order, though it was posted before the editor existed: no key may be
    // lost, doubled or left in the tree.
    EXPECT_EQ(editor->toPlainText(), typed);
    QTest::keyClicks(editor, "!");
    EXPECT_EQ(editor->toPlainText(), typed + "!") << "the editor keeps the keyboard";
}

}  // namespace
