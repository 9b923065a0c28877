/*
 * Drives the search tab from typed query to result rows, over files written to a temporary
 * repository. The fixture wires a tree model, its content search and the panel together, and the
 * panel's callbacks append to a list of strings instead of opening anything. Searches move on only
 * as the fake executor's clock is advanced, so a test has to wait for an end phase before it reads
 * rows or status. Expected counts follow from the files written in the set-up, so a changed file
 * changes numbers in several tests. The status wording and the folders that document links start
 * from are checked without the fixture.
 */
#include "../FileTree/FileTreeTesting.h"

#include "Files/Documents/WindowDocuments.h"
#include "Files/SidePanel/FileTreeMenus.h"
#include "Files/SidePanel/PanelTextField.h"
#include "Files/SidePanel/SearchPanel.h"
#include "Files/SidePanel/SearchResults.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/QuietIconButton.h"

#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QTest>

using namespace FileTreeTesting;

namespace {

TEST(SearchStatus, CountsResultsAndFiles) {
    // Each noun takes its own plural, so 7 and 1 give "7 results in 1 file". Large numbers get no
    // thousands separator.
    const struct {
        int matches;
        int files;
        const char* text;
    } cases[] = {
        {1, 1, "1 result in 1 file"},
        {7, 1, "7 results in 1 file"},
        {7, 3, "7 results in 3 files"},
        {12345, 2, "12345 results in 2 files"},
    };
    for (const auto& c : cases) EXPECT_EQ(SearchStatus::countText(c.matches, c.files), c.text);
    EXPECT_EQ(SearchStatus::truncationNote(), "(showing the first 5000)");
}

// A search tab over a real repository, searched by git.
class Searching : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the panel goes before the tree whose search it was
    // built on and before the list its callbacks write to, and the executor outlasts them all.
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    std::shared_ptr<SettledHost> host;
    std::unique_ptr<FileTreeModel> tree;
    QStringList calls;
    std::unique_ptr<SearchPanel> panel;

    void SetUp() override {
        git(dir.path(), {"init", "-q"});
        writeFile(dir.filePath("README.md"), "needle\n");
        writeFile(dir.filePath("src/app/main.ts"), "a needle\nno\nneedle needle\nneedle\n");
        writeFile(dir.filePath("src/util.ts"), "needle\nneedle\nneedle\n");
        host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
        tree = std::make_unique<FileTreeModel>(dir.path(), std::nullopt, host, false, executor);
        executor.runPosted();
        FileActions actions;
        actions.open = [this](const FileNode& node) { calls.append("open " + node.path); };
        // The line goes into the record, so a test can tell which match was acted on and not just
        // which file.
        actions.previewMatch = [this](const FileNode& node, const TextLocation& at) {
            calls.append(QStringLiteral("preview %1:%2").arg(node.path).arg(at.line));
        };
        actions.openMatch = [this](const FileNode& node, const TextLocation& at) {
            calls.append(QStringLiteral("open %1:%2").arg(node.path).arg(at.line));
        };
        panel = std::make_unique<SearchPanel>(tree->search(), actions);
        panel->resize(360, 600);
    }
    // Keys are added to what the field already holds, so press Escape first when a query is there.
    // The wait accepts only the done phase; a query that may fail needs a wait that accepts failed
    // as well. The assertion ends this helper, not the test that called it.
    void type(const QString& query) {
        QTest::keyClicks(&panel->queryField(), query);
        ASSERT_TRUE(Testing::eventually([this] {
            executor.advance(std::chrono::milliseconds(50));
            return tree->search().state().phase == ContentSearch::Phase::done;
        }));
    }
    // Finds a row by identity: "f:" and the path for a file, "m:", the path and a line number for
    // a match. It returns -1 when the row isn't there, as for a match under a folded file.
    int row(const QString& identity) const {
        const QList<SearchResultsModel::Row>& rows = panel->resultsModel().rows();
        for (qsizetype index = 0; index < rows.size(); ++index)
            if (rows[index].identity == identity) return int(index);
        return -1;
    }
};

TEST_F(Searching, ANewSearchShowsTheHintAloneAndResultsBringTheirTools) {
    EXPECT_EQ(panel->statusText(), "Search the files in this folder. Files ignored by Git are skipped.");
    EXPECT_TRUE(panel->filters().isHidden());
    EXPECT_TRUE(panel->refreshButton().isHidden());
    EXPECT_TRUE(panel->foldButton().isHidden());
    // The clock isn't advanced here, so the panel has to show that it is searching from the first
    // key on.
    QTest::keyClicks(&panel->queryField(), "n");
    EXPECT_TRUE(panel->isSearching());
    EXPECT_EQ(panel->statusText(), "Searching…");
    QTest::keyClick(&panel->queryField(), Qt::Key_Escape);
    EXPECT_EQ(tree->search().query(), "");
    type("needle");
    EXPECT_EQ(panel->statusText(), "7 results in 3 files");
    EXPECT_EQ(panel->truncationText(), "");
    EXPECT_FALSE(panel->refreshButton().isHidden());
    EXPECT_EQ(panel->foldButton().toolTip(), "Collapse All");
    // Three file rows and one row for each of the seven matches.
    EXPECT_EQ(panel->resultsModel().rowCount(), 3 + 7);
    QTest::mouseClick(&panel->detailsButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->filters().isHidden());
    QTest::keyClick(&panel->queryField(), Qt::Key_Escape);
    EXPECT_EQ(panel->statusText(), "Search the files in this folder. Files ignored by Git are skipped.");
    EXPECT_EQ(panel->resultsModel().rowCount(), 0);
    EXPECT_TRUE(panel->refreshButton().isHidden());
}

TEST_F(Searching, FileRowsFoldAndMatchRowsPreviewAndOpen) {
    type("needle");
    // Folding util.ts hides its three matches and leaves its own row: 10 rows become 7. One folded
    // file is enough to turn the button into Expand All.
    panel->click(row("f:src/util.ts"));
    EXPECT_EQ(tree->search().collapsed(), QSet<QString>{"src/util.ts"});
    EXPECT_EQ(panel->resultsModel().rowCount(), 3 + 4);
    EXPECT_EQ(panel->foldButton().toolTip(), "Expand All");
    QTest::mouseClick(&panel->foldButton(), Qt::LeftButton);
    EXPECT_TRUE(tree->search().collapsed().isEmpty());
    EXPECT_EQ(panel->foldButton().toolTip(), "Collapse All");
    QTest::mouseClick(&panel->foldButton(), Qt::LeftButton);
    EXPECT_EQ(panel->resultsModel().rowCount(), 3) << "every file folded";
    // Unfolds everything again, since a match under a folded file has no row to look up below.
    QTest::mouseClick(&panel->foldButton(), Qt::LeftButton);

    const int match = row("m:src/app/main.ts:3");
    ASSERT_GE(match, 0);
    // The two calls must leave exactly one preview and one open, so a double click doesn't preview
    // by itself.
    panel->click(match);
    panel->doubleClick(match);
    EXPECT_EQ(calls, QStringList({"preview src/app/main.ts:3", "open src/app/main.ts:3"}));
    EXPECT_EQ(panel->selectedMatch(), "src/app/main.ts:3");

    const QList<MenuEntry> menu = panel->fileMenu(panel->resultsModel().fileOf(panel->resultsModel().row(match)));
    // The entries are used by position below, so the size has to be asserted first: open, a
    // divider, the full path, the path within the folder.
    ASSERT_EQ(menu.size(), 4);
    EXPECT_TRUE(menu[1].isDivider());
    menu[2].action();
    EXPECT_EQ(QApplication::clipboard()->text(), dir.path() + "/src/app/main.ts") << "the file, not the line";
    menu[3].action();
    EXPECT_EQ(QApplication::clipboard()->text(), "src/app/main.ts");
    menu[0].action();
    EXPECT_EQ(calls.last(), "open src/app/main.ts");
}

TEST_F(Searching, OneMatchAndACutSearchSayWhatTheyShow) {
    writeFile(dir.filePath("one.txt"), "haystack\n");
    type("haystack");
    EXPECT_EQ(panel->statusText(), "1 result in 1 file");
    // git gives each file at most 200 lines: 30 files of 200 are more than the search keeps.
    QByteArray lines;
    for (int line = 0; line < 200; ++line) lines += "pin\n";
    // 30 files of 200 lines offer 6000 matches. The search stops at 5000, and 5000 / 200 = 25
    // files.
    for (int file = 0; file < 30; ++file) writeFile(dir.filePath(QStringLiteral("many/%1.txt").arg(file)), lines);
    // Without this the field would read "haystackpin" and nothing would match.
    QTest::keyClick(&panel->queryField(), Qt::Key_Escape);
    type("pin");
    EXPECT_EQ(panel->statusText(), "5000 results in 25 files");
    EXPECT_EQ(panel->truncationText(), "(showing the first 5000)");
}

TEST_F(Searching, TheOptionTogglesFlipTheirOptions) {
    // The toggles are reached by position: 0 is case, 1 whole word, 2 regular expression. A click
    // has to change both the search option and the button's own state.
    QuietIconButton& matchCase = panel->optionToggle(0);
    EXPECT_EQ(matchCase.toolTip(), "Match Case");
    QTest::mouseClick(&matchCase, Qt::LeftButton);
    EXPECT_TRUE(tree->search().matchCase());
    EXPECT_TRUE(matchCase.isOn());
    QTest::mouseClick(&matchCase, Qt::LeftButton);
    EXPECT_FALSE(tree->search().matchCase());
    QTest::mouseClick(&panel->optionToggle(2), Qt::LeftButton);
    EXPECT_TRUE(tree->search().regex());
    EXPECT_EQ(panel->optionToggle(1).accessibleName(), "Match Whole Word");
}

TEST_F(Searching, AnyQueryEndsInResultsOrASentenceAndOddFilesAreSearchedWhole) {
    writeFile(dir.filePath("wide.txt"), QByteArray(1 << 20, 'w') + "needle\n");
    // The length is given because the bytes hold NULs: without it the array would end before the
    // first one and the file would be empty.
    writeFile(dir.filePath("blob.bin"), QByteArray("\0\1needle\0", 9));
    writeFile(dir.filePath("odd\tname\n.txt"), "needle\n");
    // Set once for all the cases. "(" and a lone backslash fail only as patterns, so the option
    // has to survive each Escape in the loop.
    QTest::mouseClick(&panel->optionToggle(2), Qt::LeftButton);
    ASSERT_TRUE(tree->search().regex());
    const struct {
        const char* query;
        bool fails;
    } cases[] = {
        {"(", true},       {"[a-", true}, {"ne+dle", false},    {"needle|nothing", false},
        {"(a*)*$", false}, {"\\", true},  {"needle\\b", false},
    };
    for (const auto& c : cases) {
        QTest::keyClick(&panel->queryField(), Qt::Key_Escape);
        QTest::keyClicks(&panel->queryField(), QString::fromUtf8(c.query));
        // Either end phase stops the wait, so a pattern that fails is told apart from a search
        // that never ends.
        const bool ended = Testing::eventually([this] {
            executor.advance(std::chrono::milliseconds(50));
            const auto phase = tree->search().state().phase;
            return phase == ContentSearch::Phase::done || phase == ContentSearch::Phase::failed;
        });
        ASSERT_TRUE(ended) << c.query;
        EXPECT_EQ(tree->search().state().phase == ContentSearch::Phase::failed, c.fails) << c.query;
        EXPECT_FALSE(panel->statusText().isEmpty()) << c.query;
        if (c.fails) {
            EXPECT_EQ(panel->resultsModel().rows().size(), 0) << c.query;
        }
    }
    // The file of a megabyte line is found, and the one with a tab and a line feed in its name.
    QTest::keyClick(&panel->queryField(), Qt::Key_Escape);
    // The dot matches only while the query is read as a pattern, so this search relies on the
    // toggle set above.
    type("need.e");
    QStringList paths;
    for (const ContentSearchFile& file : tree->search().files()) paths << file.path;
    EXPECT_TRUE(paths.contains("wide.txt")) << paths.join(u'|').toStdString();
    EXPECT_TRUE(paths.contains("odd\tname\n.txt")) << paths.join(u'|').toStdString();
}

TEST(DocumentLinks, RelativePathsStartInTheDocumentsFolder) {
    const QUuid machine = QUuid::createUuid();
    const struct {
        const char* name;
        DocumentTarget target;
        QString folder;
        bool hasHome;
    } cases[] = {
        {"a working-tree file here", DocumentTarget::workingTree("/repo", "src/app.ts", std::nullopt, false),
         "/repo/src", true},
        {"the same elsewhere", DocumentTarget::workingTree("/repo", "src/app.ts", std::nullopt, false, machine),
         "/repo/src", false},
        {"all changes", DocumentTarget::allChanges("/repo", ""), "/repo", true},
        {"the whole repository's log", DocumentTarget::log("/repo", "", false), "/repo", true},
        {"a file at the top", DocumentTarget::file("/repo", "README.md"), "/repo", true},
    };
    for (const auto& c : cases) {
        const OpenDocument document{QUuid::createUuid(), QUuid::createUuid(), c.target, false};
        const LinkContext context = WindowDocuments::linkContext(document, nullptr);
        EXPECT_EQ(context.directories, QStringList{c.folder}) << c.name;
        // A target that names a machine gets no home, while its folder is worked out in the same
        // way. A file's folder is the root joined with the file's parent, so a file at the top
        // gives "/repo"; targets without a path start at the root too.
        EXPECT_EQ(context.home.has_value(), c.hasHome) << c.name;
        EXPECT_EQ(context.workspace, document.workspace);
        EXPECT_EQ(context.root, "/repo");
        EXPECT_EQ(context.machine, c.target.machine);
    }
}

}  // namespace
