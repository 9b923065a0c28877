/*
 * Runs the window on a real git repository with the real changes monitor in place of the fake one.
 * The monitor reads the project's worktrees, and the Git menu offers its actions according to that
 * reading. A fetch then passes through the source control model, which reports that it is running
 * and leaves a notice, and a fresh read of the changes follows.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include "TolvaCore/tests/Git/GitTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(RootViewSourceControl, WatchesThroughTheMonitorAndFetchesFromTheGitMenu) {
    GitTesting::Repositories repositories;
    repositories.repository("app", {{"web/index.html", "<p>\n"}});
    repositories.git("app", {"worktree", "add", "-q", "-b", "other", repositories.path("app-other")});
    // The project is a folder inside the repository, so its path is not the root of the checkout.
    const Project web = makeProject(QStringLiteral("web"), repositories.path("app/web"));
    // A session in the project's own folder: the main checkout, not the other worktree.
    const Session session = makeSession(web);
    RootFixture fixture(ProjectLibrary{{web}, {session}, {}});
    // Must be set before the window opens, because open chooses between the monitor and the fake
    // changes.
    fixture.watchesRepositories = true;
    fixture.localHost = [] { return std::make_shared<LocalWorkspaceHost>(); };
    fixture.load();
    RootView& root = fixture.open();
    // The wait also runs work posted to the fake executor, which processing events alone would
    // leave undone. It redraws the root view, so a window must be open.
    ASSERT_TRUE(settleUntil(fixture, [&] { return fixture.monitor.changes().contains(web.id); }));
    EXPECT_EQ(fixture.monitor.changes().value(web.id).worktrees.size(), 2u);
    EXPECT_EQ(root.watchedProjects(), QList<Project>{web}) << "no project stands for the main checkout";

    fixture.regions->sidebar().select(session.id);
    const auto actions = menuActions(fixture).gitMenu;
    ASSERT_TRUE(actions);
    for (const auto& [name, action, present] :
         {std::tuple{"push", actions->push, true}, std::tuple{"update", actions->update, false},
          std::tuple{"rollback", actions->rollback, false}, std::tuple{"newBranch", actions->newBranch, true},
          std::tuple{"checkoutRevision", actions->checkoutRevision, true}})
        EXPECT_EQ(bool(action), present) << name << ": no upstream, nothing to roll back";
    ASSERT_TRUE(actions->fetch);
    repositories.write("app/web/new.txt", "new\n");
    actions->fetch();
    EXPECT_TRUE(fixture.sourceControl.isRunning(web.id));
    ASSERT_TRUE(settleUntil(fixture, [&] { return !fixture.sourceControl.isRunning(web.id); }));
    EXPECT_TRUE(fixture.sourceControl.failures().isEmpty());
    EXPECT_EQ(fixture.sourceControl.notices().value(web.id), "Fetched.");
    // The read after the fetch finds the file written meanwhile; nothing is left on its way.
    EXPECT_TRUE(settleUntil(fixture, [&] { return !fixture.monitor.changes().value(web.id).changes.empty(); }));
}
