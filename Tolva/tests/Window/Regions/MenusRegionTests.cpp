/*
 * Drives one loaded window through the actions its menus would offer and checks what they do to
 * the side panel, the panes and the tabs. menuActions builds the actions anew at each call, so
 * they are fetched again after a change.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(MenusRegion, InspectorWidthAndMenuValues) {
    // The values fit the given width less 44: 360 leaves 316, and 44 leaves nothing.
    EXPECT_EQ(SidePanelRegion::titleStopWidth(44), 0);
    EXPECT_EQ(SidePanelRegion::titleStopWidth(360), 316);
    EXPECT_EQ(SidePanelRegion::titleStopWidth(640), 596);
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    EXPECT_FALSE(fixture.regions->sidePanel().isPresented()) << "not before it is ready";
    root.setInspectorReady();
    EXPECT_TRUE(fixture.regions->sidePanel().isPresented());
    menuActions(fixture).inspectorNavigation.toggle();
    EXPECT_FALSE(root.showsInspector());
    menuActions(fixture).inspectorNavigation.show(InspectorTab::changes);
    EXPECT_TRUE(root.showsInspector());
    EXPECT_EQ(root.inspectorRequest()->tab, InspectorTab::changes);

    WorkspaceNavigation navigation = menuActions(fixture).workspaceNavigation;
    EXPECT_EQ(navigation.paneCount, 1);
    // These are first and second; the session inside the task counts towards the task's own
    // workspace.
    EXPECT_EQ(navigation.tabCount, 2);
    QStringList titles;
    for (const auto& entry : navigation.workspaces) titles << entry.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("app"), QStringLiteral("app · fix"), QStringLiteral("docs")}));
    ASSERT_TRUE(navigation.splitWithNewTerminal);
    navigation.splitWithNewTerminal(PaneEdge::bottom);
    // Lets queued work run before the panes are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(root.layout(data.app.id).panes().size(), 2);
    EXPECT_FALSE(menuActions(fixture).closeCurrentDocument) << "a terminal tab";
    EXPECT_FALSE(menuActions(fixture).gitMenu) << "no changes known";
}
