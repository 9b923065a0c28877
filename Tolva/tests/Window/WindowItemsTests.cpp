/*
 * Checks how sidebar sections are grouped under machine headings once a remote project is among
 * them.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(WindowItems, MachineHeadingsGroupRemoteProjects) {
    const TwoProjects data;
    Project remote = makeProject(QStringLiteral("server"), QStringLiteral("/srv/app"));
    remote.machine = QUuid::createUuid();
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    const SidebarSection local = root.items().section(data.app);
    EXPECT_EQ(root.items().addingMachineHeadings({local}), QList<SidebarSection>{local}) << "all local: no heading";
    // The remote section goes in first, so finding the local one in front shows reordering. Its
    // machine id was never registered, hence the heading "Unknown Machine" that still carries the
    // id.
    const QList<SidebarSection> grouped = root.items().addingMachineHeadings({root.items().section(remote), local});
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped[0].project.id, data.app.id) << "this computer first";
    EXPECT_EQ(grouped[0].heading->name, QStringLiteral("This Computer"));
    EXPECT_EQ(grouped[1].heading->name, QStringLiteral("Unknown Machine"));
    EXPECT_EQ(grouped[1].heading->machine, remote.machine);
}
