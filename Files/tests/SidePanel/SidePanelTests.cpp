/*
 * Checks how the side panel keeps its state while its inputs change: which tabs exist, what is
 * selected, and which requests have been carried out. The fixture sets up a small folder and tree
 * model; each test makes its own panel from an inputs value and then changes it through clicks,
 * setTab or setInputs. Requests are told apart by their id, so sending the same id again and
 * sending the same path under a new id have different effects. Tree work runs on a fake executor,
 * so the results of a reveal are read after settle.
 */
#include "../FileTree/FileTreeTesting.h"
#include "Files/tests/Changes/ChangesTesting.h"

#include "Files/FileTree/FileTransferBar.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "Files/SidePanel/FileTreeView.h"
#include "Files/SidePanel/SidePanel.h"
#include "Files/SidePanel/PanelTabBar.h"
#include "Files/SidePanel/PanelTextField.h"
#include "Files/SidePanel/SearchPanel.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Controls/QuietTabButton.h"

#include <QTest>

using namespace FileTreeTesting;

namespace {

class Panel : public ::testing::Test {
protected:
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    // Its initial value comes from dir, so it has to be declared after it.
    QString root = dir.filePath("project");
    std::shared_ptr<SettledHost> host;
    std::unique_ptr<FileTreeModel> tree;
    QStringList calls;
    ChangesTestModels changes;

    void SetUp() override {
        writeFile(root + "/a/b/c.txt");
        writeFile(root + "/d.txt");
        host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
        tree = std::make_unique<FileTreeModel>(root, std::nullopt, host, false, executor);
        executor.runPosted();
        settle();
    }
    // Advances two seconds of fake time in 20 steps rather than one jump, so work started in one
    // step can finish in a later one.
    void settle() {
        for (int step = 0; step < 20; ++step) executor.advance(std::chrono::milliseconds(100));
    }
    // The name goes in front of each recorded call, so a test that swaps the callbacks can see
    // which set was used.
    FileActions actions(const QString& name) {
        FileActions made;
        made.preview = [this, name](const FileNode& node) { calls.append(name + " preview " + node.path); };
        made.open = [this, name](const FileNode& node) { calls.append(name + " open " + node.path); };
        return made;
    }
    InspectorPanel::Inputs inputs(std::optional<InspectorRequest> request = std::nullopt) {
        return {std::move(request),
                tree.get(),
                {ChangesState::Kind::loading, std::nullopt},
                std::nullopt,
                actions("first")};
    }
    // Every call makes a new id, so two requests built here are never the same one. Leaving out
    // the path reveals nothing, while an empty path clears the selection.
    static InspectorRequest request(InspectorTab tab, std::optional<QString> reveal = std::nullopt) {
        return {tab, std::move(reveal), QUuid::createUuid()};
    }
};

TEST_F(Panel, TabsAreBuiltWhenFirstShownAndThenKept) {
    InspectorPanel panel(inputs(), InspectorTab::files, nullptr, changes.environment());
    EXPECT_EQ(panel.visited(), QSet<InspectorTab>{InspectorTab::files});
    // A tab that hasn't been shown has no layer yet, so code that asks for one has to expect null.
    EXPECT_EQ(panel.layer(InspectorTab::search), nullptr);
    EXPECT_EQ(panel.layer(InspectorTab::changes), nullptr);
    QList<InspectorTab> stored;
    QObject::connect(&panel, &InspectorPanel::tabChanged, [&stored](InspectorTab tab) { stored.append(tab); });
    QTest::mouseClick(panel.tabBar()->button(InspectorTab::search), Qt::LeftButton);
    SearchPanel* search = panel.searchPanel();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(&search->queryField(), "needle");
    panel.setTab(InspectorTab::files);
    QTest::keyClicks(panel.filterField(), "c.t");
    panel.setTab(InspectorTab::search);
    // The same pointer shows that the tab was kept and not built again with its text copied over.
    EXPECT_EQ(panel.searchPanel(), search);
    EXPECT_EQ(search->queryField().text(), "needle");
    EXPECT_EQ(tree->nameFilter(), "c.t");
    // A click and setTab both announce the change, while the tab the panel starts on is not
    // announced.
    EXPECT_EQ(stored, QList<InspectorTab>({InspectorTab::search, InspectorTab::files, InspectorTab::search}));
    EXPECT_TRUE(panel.tabBar()->button(InspectorTab::search)->isSelected());
    EXPECT_FALSE(panel.tabBar()->button(InspectorTab::files)->isSelected());
}

TEST_F(Panel, NewCallbacksAloneLeaveThePanelAndAChangesUpdateKeepsItsState) {
    InspectorPanel panel(inputs(), InspectorTab::files, nullptr, changes.environment());
    panel.setTab(InspectorTab::search);
    QTest::keyClicks(&panel.searchPanel()->queryField(), "needle");
    panel.setTab(InspectorTab::files);
    QTest::keyClicks(panel.filterField(), "d");
    InspectorPanel::Inputs again = inputs();
    again.actions = actions("second");
    panel.setInputs(again);
    // Inputs that differ only in their callbacks are taken over without being applied, so the
    // count stays at 0. The click below still has to reach the new callbacks.
    EXPECT_EQ(panel.applications(), 0);
    tree->setNameFilter("");
    settle();
    panel.fileTree()->click(nodeAt(*tree, "d.txt"), {});
    EXPECT_EQ(calls, QStringList{"second preview d.txt"}) << "the new callbacks serve";

    FileTreeView* files = panel.fileTree();
    InspectorPanel::Inputs changed = again;
    // From here to the end of the test this name means the list of changes, not the fixture's
    // models.
    GitChanges changes;
    changes.root = root;
    changed.changes = {ChangesState::Kind::ready, changes};
    panel.setInputs(changed);
    EXPECT_EQ(panel.applications(), 1);
    EXPECT_EQ(panel.fileTree(), files);
    EXPECT_EQ(panel.tab(), InspectorTab::files);
    // The query typed before the update and the selection made by the click both have to survive
    // it.
    EXPECT_EQ(panel.searchPanel()->queryField().text(), "needle");
    EXPECT_EQ(panel.selection(), QSet<QString>{"d.txt"});
}

TEST_F(Panel, ARequestSelectsItsTabAndRevealsItsPathOncePerPanel) {
    const InspectorRequest reveal = request(InspectorTab::files, "a/b/c.txt");
    InspectorPanel panel(inputs(), InspectorTab::search, nullptr, changes.environment());
    panel.setInputs(inputs(reveal));
    EXPECT_EQ(panel.tab(), InspectorTab::files);
    settle();
    // Both folders above the file have to be open, or it would have no row to select and scroll
    // to.
    EXPECT_TRUE(tree->expanded().contains("a") && tree->expanded().contains("a/b"));
    EXPECT_EQ(panel.selection(), QSet<QString>{"a/b/c.txt"});
    ASSERT_TRUE(panel.scrollTarget());
    EXPECT_EQ(panel.scrollTarget()->path, "a/b/c.txt");
    const QUuid firstScroll = panel.scrollTarget()->id;
    ASSERT_NE(panel.fileTree()->row("a/b/c.txt"), nullptr);
    EXPECT_TRUE(panel.fileTree()->rows().isSelected(*panel.fileTree()->row("a/b/c.txt")));

    // Moves the selection and the tab away from what the request asked for, so that the next
    // checks can tell which part is applied again.
    panel.fileTree()->click(nodeAt(*tree, "d.txt"), {});
    panel.setTab(InspectorTab::search);
    panel.show();  // the request applies again on appearance: its tab, not its reveal
    settle();
    EXPECT_EQ(panel.tab(), InspectorTab::files);
    EXPECT_EQ(panel.selection(), QSet<QString>{"d.txt"});

    InspectorRequest same = reveal;
    // Tab and path stay as they were; the new id alone makes this another request, with a scroll
    // target of its own.
    same.id = QUuid::createUuid();
    panel.setInputs(inputs(same));
    settle();
    EXPECT_EQ(panel.selection(), QSet<QString>{"a/b/c.txt"}) << "another request for the same path reveals again";
    EXPECT_NE(panel.scrollTarget()->id, firstScroll);

    // An empty path is a request to select nothing: it drops both the selection and the scroll
    // target.
    panel.setInputs(inputs(request(InspectorTab::files, "")));
    settle();
    EXPECT_TRUE(panel.selection().isEmpty());
    EXPECT_EQ(panel.scrollTarget(), std::nullopt);
}

TEST_F(Panel, ASearchRequestFocusesTheQueryAndOthersDoNot) {
    InspectorPanel panel(inputs(), InspectorTab::files, nullptr, changes.environment());
    const InspectorRequest search = request(InspectorTab::search);
    panel.setInputs(inputs(search));
    EXPECT_EQ(panel.tab(), InspectorTab::search);
    // The panel isn't shown here, so the check is on the id handed to the search tab and not on
    // real keyboard focus. A request for another tab has to clear that id.
    EXPECT_EQ(panel.searchPanel()->focusRequest(), search.id);
    panel.setInputs(inputs(request(InspectorTab::files)));
    EXPECT_EQ(panel.searchPanel()->focusRequest(), std::nullopt);
}

TEST_F(Panel, ClickingTheSearchTabPutsTheCaretInTheQuery) {
    InspectorPanel panel(inputs(), InspectorTab::files, nullptr, changes.environment());
    panel.resize(320, 480);
    panel.show();
    QApplication::setActiveWindow(&panel);
    // A widget has focus only in the active window, so without this wait the checks below could
    // fail for reasons outside the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The first visit builds the search tab and the second comes back to a kept one; the caret has
    // to land in the query both times. Going to the files tab first makes each click on search a
    // real change.
    for (int visit = 0; visit < 2; ++visit) {
        QTest::mouseClick(panel.tabBar()->button(InspectorTab::files), Qt::LeftButton);
        QTest::mouseClick(panel.tabBar()->button(InspectorTab::search), Qt::LeftButton);
        ASSERT_EQ(panel.tab(), InspectorTab::search);
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.searchPanel()->queryField().hasFocus(); })) << visit;
    }
}

TEST_F(Panel, WithoutATreeARequestSwitchesTabsAndRevealsNothing) {
    // The request carries a path, but with no tree there is nothing to reveal it in, so only its
    // tab is applied.
    InspectorPanel::Inputs none = inputs(request(InspectorTab::search, "a"));
    none.tree = nullptr;
    InspectorPanel panel(none, InspectorTab::files, nullptr, changes.environment());
    panel.show();
    EXPECT_EQ(panel.tab(), InspectorTab::search);
    EXPECT_EQ(panel.revealedRequest(), std::nullopt);
    EXPECT_EQ(panel.searchPanel(), nullptr) << "\"No Folder\" instead";
    InspectorPanel::Inputs withTree = none;
    withTree.tree = tree.get();
    // The request is the same as before and only the tree is new, which is enough to replace the
    // layer shown without a folder by a real search tab.
    panel.setInputs(withTree);
    ASSERT_NE(panel.searchPanel(), nullptr) << "the tree's tabs are made anew";
    EXPECT_EQ(panel.layer(InspectorTab::search), panel.searchPanel());
}

TEST_F(Panel, UploadIsOffWhileATransferRuns) {
    InspectorPanel panel(inputs(), InspectorTab::files, nullptr, changes.environment());
    EXPECT_TRUE(panel.uploadButton()->isEnabled());
    EXPECT_TRUE(panel.transferBar()->isHidden());
    const qint64 id = tree->beginTransfer(FileTransfer::downloading("d.txt"));
    EXPECT_FALSE(panel.uploadButton()->isEnabled());
    EXPECT_FALSE(panel.transferBar()->isHidden());
    // The id is the one beginTransfer returned. A failed transfer ends the block on uploading, but
    // its message stays in the bar.
    tree->finishTransfer(id, FileTransfer::failed("No room left."));
    EXPECT_TRUE(panel.uploadButton()->isEnabled());
    EXPECT_EQ(panel.transferBar()->shownTitle(), "No room left.");
}

}  // namespace
