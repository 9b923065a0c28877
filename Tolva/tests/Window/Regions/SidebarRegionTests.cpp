/*
 * Selects sidebar rows by id and follows the effect on the root view. A task's id selects its
 * workspace, while a session's id selects both its project and the session itself.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(SidebarRegion, SidebarSelectionSelectsWorkspacesAndHighlightsRows) {
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    fixture.regions->sidebar().select(data.task.id);
    EXPECT_EQ(root.selectedWorkspace(), data.task.id);
    EXPECT_EQ(fixture.regions->sidebar().selection(), data.task.id) << "a plain terminal has no row of its own";
    fixture.regions->sidebar().select(std::nullopt);
    EXPECT_EQ(root.selectedWorkspace(), data.task.id) << "none changes nothing";
    fixture.regions->sidebar().select(data.first.id);
    EXPECT_EQ(root.selectedWorkspace(), data.app.id);
    EXPECT_EQ(root.selectedSession(data.app.id)->id, data.first.id);
    // The task belongs to app, whose rows are now folded away, so the highlight falls on app
    // instead.
    root.setCollapsedProjects({data.app.id});
    fixture.regions->sidebar().select(data.task.id);
    EXPECT_EQ(fixture.regions->sidebar().selection(), data.app.id) << "a collapsed project highlights its own row";
}
