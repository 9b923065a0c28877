/*
 * Checks which detail the region reports as the library fills: no terminal before the load, a
 * welcome once an empty library has loaded, and a workspace when projects exist. That workspace is
 * the first project, showing the last of its own sessions.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(DetailRegion, TheDetailColumnFollowsTheLibrary) {
    RootFixture empty;
    RootView& root = empty.open();
    settle(root);
    EXPECT_EQ(empty.regions->detail().detail().kind, DetailRegion::Detail::Kind::noTerminal) << "before the load";
    empty.load();
    settle(root);
    EXPECT_EQ(empty.regions->detail().detail().kind, DetailRegion::Detail::Kind::welcome);

    const TwoProjects data;
    RootFixture full(data.library());
    full.load();
    RootView& shown = full.open();
    settle(shown);
    const DetailRegion::Detail detail = full.regions->detail().detail();
    EXPECT_EQ(detail.kind, DetailRegion::Detail::Kind::workspace);
    EXPECT_EQ(detail.workspace, data.app.id);
    EXPECT_EQ(detail.item->id, data.second.id);
}
