/*
 * Drives the model's bookkeeping around an operation, with prepared outcomes in place of real git
 * commands. A body passed to run() yields a GitRun or nothing, and from that the model derives the
 * failure, the log line and whether the follow-up is called. Results are kept per project id, so
 * the tests read them back from the model's maps. The repositories are real because run() needs a
 * project whose changes have been read; the notice test moves time by hand through the fixture's
 * executor.
 */
#include "Files/tests/SourceControl/SourceControlTesting.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/tests/LogCapture.h"

using namespace std::chrono_literals;

namespace {

using Kind = GitFileChange::Kind;

// Makes a body that ignores its host, folder and changes and yields the given outcome. The outcome
// lives in the closure, not in the coroutine's frame, so the closure has to outlive the coroutine.
SourceControlModel::Body answering(std::optional<GitRun> run) {
    return [run](std::shared_ptr<WorkspaceHost>, QString, GitChanges) -> SourceControlModel::Run { co_return run; };
}

LocalChange change(const char* path, Kind kind) { return {path, std::nullopt, kind, std::nullopt}; }

}  // namespace

TEST(SourceControlModel, RecordsEachOutcomeAndReadsTheProjectOnceAfterIt) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project project = fixture.watched("repo");
    struct Case {
        const char* name;
        std::optional<GitRun> run;
        std::optional<GitFailure> failure;
        QStringList logged;
        bool followedUp;
    };
    // No answer at all is a failure without a log line. Otherwise the message comes from the error
    // output without its hint lines; if nothing is left, the exit code is named, as in "Git exited
    // with code 1." Details are trimmed at both ends but keep the hints. A recognized message,
    // such as "fetch first", also brings a hint of the model's own.
    const Case cases[] = {
        {"success", GitRun{0, "done", ""}, std::nullopt, {}, true},
        {"no answer",
         std::nullopt,
         GitFailure{GitOperation::push, "Git didn't finish. Check the connection and try again.", "", std::nullopt},
         {},
         false},
        {"silent failure",
         GitRun{128, "", ""},
         GitFailure{GitOperation::push, "Git exited with code 128.", "", std::nullopt},
         {"critical files: git 操作失败：push，退出码 128"},
         false},
        {"only hints: the output is not consulted",
         GitRun{1, "out", "hint: one\nhint: two\n"},
         GitFailure{GitOperation::push, "Git exited with code 1.", "hint: one\nhint: two", std::nullopt},
         {"critical files: git 操作失败：push，退出码 1"},
         false},
        {"a known message",
         GitRun{1, "", " ! [rejected]        main -> main (fetch first)\n"},
         GitFailure{GitOperation::push, "! [rejected]        main -> main (fetch first)",
                    "! [rejected]        main -> main (fetch first)",
                    "The remote has commits that aren't here yet. Update the project first, then push again."},
         {"critical files: git 操作失败：push，退出码 1"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        bool followedUp = false;
        // The cases share one fixture, so hosts are counted from where the previous case ended.
        const int asked = fixture.hostsAsked;
        fixture.model.run(GitOperation::push, project, answering(c.run), [&] { followedUp = true; });
        fixture.finish(project);
        // The read that follows the run may come after finish() returns, so it is waited for.
        ASSERT_TRUE(fixture.settle([&] { return fixture.hostsAsked == asked + 2; }));
        EXPECT_EQ(fixture.hostsAsked, asked + 2) << "the run's host, then one read after it";
        EXPECT_EQ(fixture.model.failures().value(project.id), c.failure.value_or(GitFailure{}));
        // value() gives a default failure for a missing key as well; contains() tells a cleared
        // entry from an empty one.
        EXPECT_EQ(fixture.model.failures().contains(project.id), c.failure.has_value());
        EXPECT_EQ(log.summary(), c.logged);
        // The follow-up belongs to success alone: it is expected for exit code 0 and for none of
        // the failures.
        EXPECT_EQ(followedUp, c.followedUp);
    }
}

TEST(SourceControlModel, ASecondOperationOfAProjectIsRefusedSilently) {
    SourceControlFixture fixture;
    fixture.repositories.repository("one", {{"a.txt", "a\n"}});
    fixture.repositories.repository("two", {{"b.txt", "b\n"}});
    const Project one = fixture.watched("one");
    const Project two = fixture.watched("two");
    // The commit's body waits on this future, which keeps the operation in flight until release()
    // is called.
    auto [held, release] = Platform::promised<std::optional<GitRun>>();
    fixture.model.run(GitOperation::commit, one,
                      [&, held = held](std::shared_ptr<WorkspaceHost>, QString, GitChanges) -> SourceControlModel::Run {
                          co_return co_await Platform::awaited(fixture.executor, held, std::optional<GitRun>());
                      });
    LogCapture log;
    bool secondRan = false;
    // Had this body run, its exit code 1 would have left a fetch failure and a log line. The
    // checks below find the commit's alone.
    fixture.model.run(GitOperation::fetch, one, answering(GitRun{1, "", "fatal: no"}), [&] { secondRan = true; });
    EXPECT_EQ(fixture.model.running().value(one.id), GitOperation::commit);
    EXPECT_TRUE(fixture.model.failures().isEmpty());
    // Operations exclude each other per project: this one finishes while the commit of the other
    // project is still held.
    fixture.model.run(GitOperation::fetch, two, answering(GitRun{0, "", ""}));
    fixture.finish(two);

    release(GitRun{1, "", "fatal: the first one"});
    fixture.finish(one);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(fixture.model.failures().value(one.id).operation, GitOperation::commit);
    EXPECT_EQ(log.summary(), QStringList{"critical files: git 操作失败：commit，退出码 1"});
}

TEST(SourceControlModel, AProjectWithoutHostOrChangesIsNotAvailable) {
    SourceControlFixture fixture;
    fixture.repositories.repository("repo", {{"a.txt", "a\n"}});
    const Project watched = fixture.watched("repo");
    // Same folder, but under an id that nobody watches, so no changes have been read for it.
    Project unread = watched;
    unread.id = QUuid::createUuid();
    fixture.model.run(GitOperation::pull, unread, answering(GitRun{}));
    // Now the changes are there but the host is missing. Neither run is followed by finish(): the
    // failure has to be set before run() returns.
    fixture.host = nullptr;
    fixture.model.run(GitOperation::pull, watched, answering(GitRun{}));
    for (const Project& project : {unread, watched})
        EXPECT_EQ(fixture.model.failures().value(project.id),
                  (GitFailure{GitOperation::pull, "The repository isn't available right now.", "", std::nullopt}));
    EXPECT_TRUE(fixture.model.running().isEmpty());
}

TEST(SourceControlModel, NoticesStayFourSecondsFromTheirOwnPosting) {
    SourceControlFixture fixture;
    // Notices are kept by id alone, so no watched project is needed.
    const QUuid project = QUuid::createUuid();
    fixture.model.postNotice(std::nullopt, project);
    EXPECT_TRUE(fixture.model.notices().isEmpty());
    fixture.model.postNotice("Fetched.", project);
    // The notices are posted at 0 s and 2 s. At 4 s the first timer finds another text and leaves
    // it; at 6 s the second timer clears it.
    fixture.executor.advance(2s);
    fixture.model.postNotice("Already up to date.", project);
    fixture.executor.advance(2s);
    EXPECT_EQ(fixture.model.notices().value(project), "Already up to date.") << "the first timer leaves a newer one";
    fixture.executor.advance(2s);
    EXPECT_TRUE(fixture.model.notices().isEmpty());

    fixture.model.postNotice("Fetched.", project);
    // Posted at 0 s and again at 3 s. The timers compare texts, so at 4 s the first one takes the
    // repeated notice away, one second after its second posting.
    fixture.executor.advance(3s);
    fixture.model.postNotice("Fetched.", project);
    fixture.executor.advance(1s);
    EXPECT_TRUE(fixture.model.notices().isEmpty()) << "the same text again goes with the first timer";
}

TEST(SourceControlModel, CheckMarks) {
    SourceControlFixture fixture;
    const QUuid project = QUuid::createUuid();
    const std::vector<LocalChange> changes{change("m.txt", Kind::modified), change("new.txt", Kind::untracked),
                                           change("c.txt", Kind::conflicted)};
    EXPECT_EQ(fixture.model.checkedChanges(changes, project), std::vector<LocalChange>{changes[0]})
        << "tracked in, unversioned out, conflicted never";
    // Checking everything adds the unversioned file, while the conflicted one stays out even when
    // asked for.
    fixture.model.setChecked(changes, true, project);
    EXPECT_EQ(fixture.model.checkedChanges(changes, project), (std::vector<LocalChange>{changes[0], changes[1]}));
    fixture.model.setChecked(changes, false, project);
    EXPECT_TRUE(fixture.model.checkedChanges(changes, project).empty());
    EXPECT_FALSE(fixture.model.isChecked(changes[2], project));

    // Marks are kept as exceptions to the default. At this point excluded() holds m.txt, and
    // includedUnversioned() gains new.txt.
    fixture.model.setChecked({changes[1]}, true, project);
    int signalled = 0;
    // Connected after the marks are set, so that just the signals of pruning are counted.
    QObject::connect(&fixture.model, &SourceControlModel::checksChanged, [&] { ++signalled; });
    fixture.model.pruneChecks(changes, project);
    EXPECT_EQ(signalled, 0) << "every marked path is still changed";
    // new.txt is no longer among the changes, so its mark goes, and that sends the one signal.
    fixture.model.pruneChecks({changes[0]}, project);
    EXPECT_EQ(signalled, 1);
    EXPECT_TRUE(fixture.model.includedUnversioned().value(project).isEmpty());
    EXPECT_EQ(fixture.model.excluded().value(project), QSet<QString>{"m.txt"}) << "still changed, still left out";
}
