/*
 * Drives a merge and a rebase that git has stopped at a conflict in f.txt through the model and
 * the commit area to their end. Each test starts from a repository already stopped, optionally
 * resolves the file, runs the finishing step and then asks git itself about the resulting history.
 * The area shows only what the monitor last read, so every step is followed by a wait for that
 * read and a new showChanges.
 */
#include "Files/tests/Changes/CommitAreaTesting.h"
#include "TolvaUI/Controls/PanelButton.h"

#include <gtest/gtest.h>

namespace {

// "r" with main and other apart on f.txt, stopped by git at the conflict of the given command,
// watched and shown in the area.
void stoppedAtTheConflict(CommitAreaFixture& fixture, const QStringList& command) {
    fixture.git.repositories.diverged();
    fixture.git.git("r", command, true);
    // Watching begins after git has stopped, since the tests check the monitor's operation right
    // away without another wait.
    fixture.project = fixture.git.watched("r");
    fixture.showChanges();
}

// Runs the operation to its end and the read after it, then shows what was read.
void finishAndReread(CommitAreaFixture& fixture) {
    fixture.finish();
    // The end of the operation is not enough: until the monitor has read again, its changes still
    // describe the state before the step. A timeout is recorded as a failure, but the helper goes
    // on.
    EXPECT_TRUE(fixture.git.settle([&] { return !fixture.git.monitor.isReading(fixture.project.id); }));
    fixture.showChanges();
}

// f.txt written as both sides agreed and marked as resolved.
void resolve(CommitAreaFixture& fixture) {
    // The new text replaces the conflict markers, and "both" is what the continued rebase must
    // later have in HEAD.
    fixture.git.repositories.write("r/f.txt", "both\n");
    fixture.git.model.resolve(fixture.changes(), fixture.project);
    finishAndReread(fixture);
}

}  // namespace

TEST(StoppedOperations, AMergeAtItsConflictsCommitsOnceTheyAreResolved) {
    CommitAreaFixture fixture;
    stoppedAtTheConflict(fixture, {"merge", "other"});
    ASSERT_EQ(fixture.git.monitor.changes().value(fixture.project.id).operation, GitRepositoryOperation::merging);
    fixture.git.model.loadMergeMessage(fixture.project);
    // The message arrives some time after the request, so the test waits for the field to fill
    // before comparing it.
    ASSERT_TRUE(fixture.git.settle([&] { return !fixture.area->messageField().text().isEmpty(); }));
    EXPECT_EQ(fixture.area->messageField().text(), "Merge branch 'other'") << "git's comment lines are left out";
    EXPECT_EQ(fixture.area->blocker(), "Resolve the merge conflicts first");
    EXPECT_FALSE(fixture.area->commitButton().isEnabled());

    resolve(fixture);
    EXPECT_EQ(fixture.area->blocker(), std::nullopt);
    fixture.click(fixture.area->commitButton());
    finishAndReread(fixture);
    EXPECT_TRUE(fixture.git.model.failures().isEmpty());
    // %p prints the short parent hashes with a space between them, so a merge commit splits into
    // two parts and an ordinary one into a single part.
    EXPECT_EQ(fixture.git.git("r", {"log", "-1", "--format=%p"}).split(u' ').size(), 2) << "two parents";
    EXPECT_EQ(fixture.git.git("r", {"log", "-1", "--format=%s"}), "Merge branch 'other'");
    EXPECT_EQ(fixture.git.monitor.changes().value(fixture.project.id).operation, std::nullopt);
}

TEST(StoppedOperations, AStoppedRebaseContinuesOrSkips) {
    struct Case {
        const char* name;
        bool resolving;
        std::function<void(SourceControlModel&, const Project&)> step;
        QString head;  // f.txt at the end
    };
    // The rebase replays main's commit on top of other. Continuing keeps the resolved text, and
    // skipping drops that commit, which leaves f.txt as other has it.
    const Case cases[] = {
        {"continued", true, [](SourceControlModel& model, const Project& project) { model.continueOperation(project); },
         "both\n"},
        {"skipped", false, [](SourceControlModel& model, const Project& project) { model.skipCommit(project); },
         "other\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommitAreaFixture fixture;
        stoppedAtTheConflict(fixture, {"rebase", "other"});
        ASSERT_EQ(fixture.git.monitor.changes().value(fixture.project.id).operation, GitRepositoryOperation::rebasing);
        if (c.resolving) resolve(fixture);
        c.step(fixture.git.model, fixture.project);
        finishAndReread(fixture);
        EXPECT_TRUE(fixture.git.model.failures().isEmpty())
            << fixture.git.model.failures().value(fixture.project.id).details.toStdString();
        EXPECT_EQ(fixture.git.monitor.changes().value(fixture.project.id).operation, std::nullopt);
        // The helper returns the output without its last line feed, so one is put back: "both"
        // becomes "both\n".
        EXPECT_EQ(fixture.git.git("r", {"show", "HEAD:f.txt"}) + u'\n', c.head);
        EXPECT_EQ(fixture.git.git("r", {"merge-base", "--is-ancestor", "other", "HEAD"}, true), "");
        // Porcelain status prints nothing when no change is left behind in the index or the
        // folder.
        EXPECT_EQ(fixture.git.git("r", {"status", "--porcelain"}), "");
    }
}
