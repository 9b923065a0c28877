/*
 * Builds the whole side panel over real files and saves pictures of its tabs, with the tab bar
 * laid out above the panel. The first test makes a repository with committed, changed, new and
 * ignored files, then moves one panel through files, search and file creation, saving a picture at
 * each stop. The second test also checks text: it reads the rows back from the list's model to see
 * how unusual file names are spelled. Both rely on a fake executor, which has to be run or
 * advanced before the tree or the search shows anything.
 */
#include "../FileTree/FileTreeTesting.h"
#include "Files/tests/Changes/ChangesTesting.h"

#include "Files/SidePanel/FileTreeView.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Files/SidePanel/SearchPanel.h"
#include "TestSupport/Patience.h"

#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

using namespace FileTreeTesting;

namespace {

// Saves pictures of the panel to look at; their pixels are not checked.
void save(QWidget& frame, const QString& name) {
    // Handles the events still waiting, so that pending layout and updates are in the picture.
    QCoreApplication::processEvents();
    QDir().mkpath(TOLVA_BUILD_DIR "/screenshots");
    EXPECT_TRUE(frame.grab().save(QStringLiteral(TOLVA_BUILD_DIR "/screenshots/") + name + ".png"));
}

TEST(InspectorScreenshot, FilesAndSearchOfARepository) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    git(dir.path(), {"init", "-q"});
    for (const char* file :
         {"src/main.cpp", "src/view.tsx", "docs/guide.md", "README.md", "CMakeLists.txt", "notes.txt"})
        writeFile(dir.filePath(file), "int needle = 1;\n");
    writeFile(dir.filePath(".gitignore"), "build/\n");
    // Ignored by the rule above, so the add below leaves it out of the commit and the tree has an
    // ignored folder to show.
    writeFile(dir.filePath("build/out.o"));
    git(dir.path(), {"add", "."});
    git(dir.path(), {"commit", "-qm", "start"});
    // Written after the commit, so this file counts as modified and new.ts as untracked. The list
    // of changes below is made by hand and has to name the same two files.
    writeFile(dir.filePath("src/main.cpp"), "int needle = 2; // needle\n");
    writeFile(dir.filePath("src/new.ts"), "needle\n");
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();
    for (const char* folder : {"src", "build"}) {
        tree.toggle(folder);
        // Lets one folder's listing arrive before the next is toggled.
        executor.advance(std::chrono::seconds(1));
    }
    GitChanges changes;
    changes.root = dir.path();
    for (const auto& [kind, path] : {std::pair(GitFileChange::Kind::modified, "src/main.cpp"),
                                     std::pair(GitFileChange::Kind::untracked, "src/new.ts")}) {
        GitFileChange change;
        change.kind = kind;
        change.path = path;
        changes.changes.push_back(change);
    }
    QWidget frame;
    ChangesTestModels models;
    // The frame is its parent and deletes it, so there is no delete here. The tree is declared
    // before the frame and outlives both.
    auto& panel = *new InspectorPanel({std::nullopt, &tree, {ChangesState::Kind::ready, changes}, std::nullopt, {}},
                                      InspectorTab::files, nullptr, models.environment(), &frame);
    auto* column = new QVBoxLayout(&frame);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(panel.tabBar());
    column->addWidget(&panel, 1);
    frame.resize(360, 420);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    panel.fileTree()->click(nodeAt(tree, "src/main.cpp"), {});
    save(frame, "inspector-files");

    panel.setTab(InspectorTab::search);
    tree.search().setQuery("needle");
    // The query went straight to the model, and the search ends only as the clock is advanced.
    ASSERT_TRUE(Testing::eventually([&] {
        executor.advance(std::chrono::milliseconds(50));
        return tree.search().state().phase == ContentSearch::Phase::done;
    }));
    panel.searchPanel()->click(1);
    save(frame, "inspector-search");

    panel.setTab(InspectorTab::files);
    // The folder was expanded earlier, and the picture is taken before a name is typed.
    tree.beginCreate("src", false);
    save(frame, "inspector-new-file");
}

// A name that reverses what follows it, one with a line break and one that isn't UTF-8: each
// is listed on one row and shows what it holds.
TEST(InspectorScreenshot, OddNamesShowWhatTheyHold) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("rtl\u202etxt.exe")), "x");
    writeFile(dir.filePath(QStringLiteral("two\nlines.txt")), "x");
    // The byte 0xE9 followed by a dot isn't valid UTF-8, so the name is put together as raw bytes
    // and the file made with the system call. A file system that refuses such names stops the test
    // at the next assertion.
    const int fd = ::open((QFile::encodeName(dir.path()) + "/caf\xe9.txt").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();
    // The tree's path keeps the undecodable byte as a lone low surrogate: 0xDC00 + 0xE9 = 0xDCE9.
    const QString latin = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");
    nodeAt(tree, latin);
    QWidget frame;
    ChangesTestModels models;
    auto& panel =
        *new InspectorPanel({std::nullopt, &tree, {ChangesState::Kind::ready, GitChanges{}}, std::nullopt, {}},
                            InspectorTab::files, nullptr, models.environment(), &frame);
    auto* column = new QVBoxLayout(&frame);
    column->addWidget(panel.tabBar());
    column->addWidget(&panel, 1);
    frame.resize(360, 200);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QStringList shown;
    const QAbstractItemModel& rows = *panel.fileTree()->findChild<QListView*>()->model();
    for (int row = 0; row < rows.rowCount(); ++row) shown << rows.index(row, 0).data().toString();
    // Sorted so that the check covers the spelling of the rows and not their order.
    shown.sort();
    // The lone surrogate shows as the replacement character, the direction override as its code in
    // plain letters, and the line feed as its visible symbol. Exactly three entries also means
    // that the name with a line break takes one row.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("caf\uFFFD.txt"), QStringLiteral("rtl\\u{202e}txt.exe"),
                                  QStringLiteral("two\u240alines.txt")}));
    save(frame, "inspector-odd-names");
}

}  // namespace
