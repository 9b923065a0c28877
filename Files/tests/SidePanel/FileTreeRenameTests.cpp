/*
 * Renames a file and then its folder through the tree's own menu and name field, and checks that
 * the open documents take on the new paths. The helper drives the whole way a user would go: menu
 * entry, typed name, Return, then a wait until the expected path is open. The disk is checked as
 * well, so a change in the documents alone is not enough.
 */
#include "../FileTree/FileTreeTesting.h"

#include "Files/Documents/DocumentsModel.h"
#include "Files/FileTree/InlineNameField.h"
#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "Files/SidePanel/FileTreeView.h"

#include <QTest>

using namespace FileTreeTesting;

namespace {

// On both real hosts, local and daemon, since each carries out the rename its own way.
class TreeRename : public TreeTest {
protected:
    // Lists the documents of all workspaces in the model's order, so a comparison also shows that
    // a renamed one kept its place.
    QStringList openPaths(const DocumentsModel& documents) const {
        QStringList paths;
        for (const OpenDocument& document : documents.documents()) paths << document.target.path;
        return paths;
    }
    // Types the name into the tree's rename field and waits until the documents moved.
    bool rename(FileTreeView& view, const QString& path, const QString& name, const DocumentsModel& documents,
                const QString& expectedOpen) {
        for (const MenuEntry& entry : view.rowMenu(path))
            if (entry.title == QStringLiteral("Rename…")) entry.action();
        // The entry only begins the edit; pending work has to run before the field can be found.
        settle();
        QCoreApplication::processEvents();
        auto* row = view.findChild<FileTreeEditRow*>();
        if (!row) {
            ADD_FAILURE() << "no rename field for " << path.toStdString();
            return false;
        }
        row->field().setText(name);
        QTest::keyClick(&row->field(), Qt::Key_Return);
        // Ends as soon as the path is open, or after 400 rounds of 50 ms, which is 20 s of the
        // executor's time.
        for (int i = 0; i < 400 && !openPaths(documents).contains(expectedOpen); ++i) {
            executor.advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // A transfer still set here carries the text of what went wrong, which says more than the
        // missing path would.
        if (view.model().transfer()) ADD_FAILURE() << view.model().transfer()->text.toStdString();
        return openPaths(documents).contains(expectedOpen);
    }
};

TEST_P(TreeRename, OpenDocumentsFollowARenamedFileOrFolder) {
    auto tree = makeShownTree();
    DocumentsModel documents;
    const QUuid workspace = QUuid::createUuid();
    for (const char* path : {"src/a.ts", "src/b.ts", "notes.txt"})
        documents.open(DocumentTarget::file(root, path), workspace);
    // On disk this is src/a.ts again, but under another root, so its path "a.ts" must not change
    // with the tree's.
    documents.open(DocumentTarget::file(root + "/src", "a.ts"), workspace);  // another tree's document stays
    FileTreeView view(*tree, &documents);
    view.resize(300, 400);
    view.show();

    ASSERT_TRUE(rename(view, "src/a.ts", "c.ts", documents, "src/c.ts"))
        << openPaths(documents).join(u' ').toStdString();
    EXPECT_EQ(openPaths(documents), (QStringList{"src/c.ts", "src/b.ts", "notes.txt", "a.ts"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/src/c.ts"));

    // Renaming the folder moves each document below it: src/c.ts, itself renamed a moment ago,
    // becomes lib/c.ts, and src/b.ts becomes lib/b.ts.
    ASSERT_TRUE(rename(view, "src", "lib", documents, "lib/b.ts")) << openPaths(documents).join(u' ').toStdString();
    EXPECT_EQ(openPaths(documents), (QStringList{"lib/c.ts", "lib/b.ts", "notes.txt", "a.ts"}));
    EXPECT_TRUE(QFileInfo::exists(root + "/lib/b.ts"));
}

INSTANTIATE_TEST_SUITE_P(Places, TreeRename, ::testing::Values(Place::local, Place::daemon), placeName);

}  // namespace
