/*
 * Drives a notes model against an in-memory store and against a real file, on a fake executor
 * whose clock moves when a test advances it, so delayed saves can be counted to the millisecond.
 * Most tests load first, since the model takes changes differently before a load has succeeded,
 * then change something, pass the delay and compare the store's contents and write count with the
 * model's. Loads come back through futures, so tests poll for their effect, and some hold the
 * answer back to place a change in the middle of a load. The last test runs the workspace listing
 * on real git repositories.
 */
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/ReviewNotes/ReviewWorkspaces.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/tests/Git/GitTesting.h"
#include "TolvaCore/tests/LogCapture.h"

#include <QDir>
#include <QPromise>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A store that counts its writes, keeps the last one, and answers loads when the test says so.
class HeldStore final : public ReviewNoteStore {
public:
    // Both what loads answer with and what the last save left, so a second model over the same
    // store reads what the first one wrote.
    ReviewNotesByProject stored;
    // Looked at when a load is answered, not when it is asked, so a held load can still be turned
    // into a failure or mended.
    std::optional<StoreError> loadError;
    bool holdsLoads = false;
    int saves = 0;
    // Shared pointers, because a QPromise can be moved but not copied, and the caller's future and
    // this list both need it alive until the answer.
    QList<std::shared_ptr<QPromise<StoreResult<ReviewNotesByProject>>>> heldLoads;

    QFuture<StoreResult<ReviewNotesByProject>> load() override {
        auto promise = std::make_shared<QPromise<StoreResult<ReviewNotesByProject>>>();
        promise->start();
        if (holdsLoads) {
            heldLoads << promise;
            return promise->future();
        }
        answer(*promise);
        return promise->future();
    }
    // Counts and replaces the contents at once, before returning a finished future, so a test can
    // check `saves` right after the call that caused it.
    QFuture<StoreResult<void>> save(ReviewNotesByProject value) override {
        ++saves;
        stored = std::move(value);
        return QtFuture::makeReadyFuture(StoreResult<void>());
    }
    void answerHeld() {
        // The list is emptied before the first answer. A load that starts while these are being
        // answered goes into the new list and waits for the next call, rather than changing the
        // list under the loop.
        for (const auto& promise : std::exchange(heldLoads, {})) answer(*promise);
    }

private:
    // Reads `stored` as it is now, so a held load sees a save made after it was asked.
    void answer(QPromise<StoreResult<ReviewNotesByProject>>& promise) {
        if (loadError)
            promise.addResult(StoreResult<ReviewNotesByProject>(std::unexpected(*loadError)));
        else
            promise.addResult(StoreResult<ReviewNotesByProject>(stored));
        // The result has to be added first: a finished promise takes no more results, and without
        // finishing, the waiting side would never see the load as done.
        promise.finish();
    }
};

// Each call makes a new id, so two notes of equal text still differ. The time is fixed to a whole
// second, which keeps comparisons free of the clock.
ReviewNote note(const QString& path, qint64 start, qint64 end, const QString& body) {
    return {QUuid::createUuid(), path, start, end, body, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
}

// The model is built from the store and the executor, so both are declared before it and outlive
// it. GoogleTest makes a new fixture for each test, so write counts start at zero.
struct ReviewNotesFixture : ::testing::Test {
    Platform::FakeMainExecutor executor;
    std::shared_ptr<HeldStore> store = std::make_shared<HeldStore>();
    ReviewNotesModel model{store, executor};
    const QUuid project = QUuid::createUuid();

    void loaded() {
        model.load();
        // A failed assertion leaves just this helper, not the test that called it.
        ASSERT_TRUE(Testing::eventually([&] { return model.isWritable(); }));
    }
    // The saves the model makes once its delay has passed.
    int savesAfterDelay() {
        // Returns the running total since the store was made, not the writes of this delay alone.
        // A test that made earlier writes takes the total before and subtracts it.
        executor.advance(ReviewNotesModel::saveDelay);
        return store->saves;
    }
};

}  // namespace

// The delay starts again with each change. The note is added at 0 ms and edited at 100, 200, 300
// and 400 ms, so a delay counted from the first change would have written at 300. Instead nothing
// is written at 699 ms, and one write at 700 ms carries the last edit.
TEST_F(ReviewNotesFixture, ChangesSaveOnceTheDelayAfterTheLastOne) {
    loaded();
    const ReviewNote first = note("/p/a.txt", 1, 1, "one");
    model.add(first, project);
    for (int i = 0; i < 4; ++i) {
        executor.advance(100ms);
        model.update(first.id, QStringLiteral("edit %1").arg(i), project);
    }
    executor.advance(299ms);
    EXPECT_EQ(store->saves, 0);
    executor.advance(1ms);
    EXPECT_EQ(store->saves, 1);
    EXPECT_EQ(store->stored.value(project).value(0).body, "edit 3");
}

// What each change does to the notes and whether it schedules a save.
TEST_F(ReviewNotesFixture, ChangesAndTheirSaves) {
    loaded();
    const QUuid other = QUuid::createUuid();
    const ReviewNote a = note("/p/a.txt", 3, 7, "fix");
    const ReviewNote b = note("/p/b.txt", 12, 12, "rename");
    const ReviewNote c = note("/p/a.txt", 9, 9, "ok");
    // `left` is the whole expected list of the project in order, and `saves` tells whether the
    // change alone leads to a write.
    struct Case {
        const char* name;
        std::function<void()> change;
        QList<ReviewNote> left;
        bool saves;
    };
    // Removing and clearing schedule a write even when nothing matches, while an update or a prune
    // that alters nothing does not. The row with "/p/./a.txt" shows that paths are compared as
    // texts and not resolved: it names the same file as a.txt, yet clears no note.
    const std::vector<Case> cases = {
        {"unknown id deletes nothing but saves", [&] { model.remove(QUuid::createUuid(), project); }, {a, b, c}, true},
        {"same body saves nothing", [&] { model.update(a.id, "fix", project); }, {a, b, c}, false},
        {"unknown id updates nothing", [&] { model.update(QUuid::createUuid(), "x", project); }, {a, b, c}, false},
        {"prune keeping everyone saves nothing", [&] { model.prune({project, other}); }, {a, b, c}, false},
        {"clear of one path", [&] { model.clear(project, QStringLiteral("/p/a.txt")); }, {b}, true},
        {"clear of a path no note has", [&] { model.clear(project, QStringLiteral("/p/./a.txt")); }, {a, b, c}, true},
        {"clear of everything", [&] { model.clear(project); }, {}, true},
        {"delete of one", [&] { model.remove(b.id, project); }, {a, c}, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The same three notes, with the same ids, are added for every case, so the leftovers of
        // the case before have to go first.
        model.clear(project);
        model.clear(other);
        for (const ReviewNote& n : {a, b, c}) model.add(n, project);
        // Gives the second project something to lose, so that the prune naming both projects
        // really has two to keep.
        model.add(note("/q", 1, 1, "elsewhere"), other);
        // Lets the writes caused by the setup happen now. Otherwise they would merge with the
        // write of the change under test, and a case expecting none would count one.
        const int before = savesAfterDelay();
        each.change();
        EXPECT_EQ(model.notes(project), each.left);
        EXPECT_EQ(savesAfterDelay() - before, each.saves ? 1 : 0);
    }
}

// The same name is spelled once with the single character U+00E9 and once as "e" followed by the
// combining accent U+0301. The two strings differ in length and a plain QString comparison calls
// them unequal, but a note stored under one is found by the other.
TEST_F(ReviewNotesFixture, PathsCompareAsTextsOfTheSameReading) {
    loaded();
    const ReviewNote composed = note(QString::fromUtf8("/p/caf\u00e9.txt"), 1, 1, "a");
    model.add(composed, project);
    EXPECT_EQ(model.notes(project, QString::fromUtf8("/p/cafe\u0301.txt")), QList{composed});
    EXPECT_TRUE(model.notes(project, QStringLiteral("/p/other.txt")).isEmpty());
    // An unknown project reads as an empty list, not as an error.
    EXPECT_TRUE(model.notes(QUuid::createUuid()).isEmpty());
}

TEST_F(ReviewNotesFixture, AnEmptiedProjectLeavesTheFileAndReadsEmpty) {
    loaded();
    const ReviewNote only = note("/p/a.txt", 1, 1, "a");
    model.add(only, project);
    model.remove(only.id, project);
    // Puts the removal in the store before the second model reads it, since the two models share
    // nothing but the store and the executor.
    savesAfterDelay();
    ReviewNotesModel reread(store, executor);
    reread.load();
    ASSERT_TRUE(Testing::eventually([&] { return reread.isWritable(); }));
    EXPECT_TRUE(reread.notes(project).isEmpty());
}

// Notes can belong to a project, to a task or to a worktree of a project. The test gives each of
// the three one note, plus one to an id nobody knows, and expects that last one alone to go.
TEST_F(ReviewNotesFixture, PruneDropsOnlyWorkspacesNotKept) {
    const QUuid task = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    Project parent;
    parent.id = project;
    ProjectTask worktreeTask;
    worktreeTask.id = task;
    worktreeTask.projectID = project;
    const GitWorktree checkout{"/w/feature", QStringLiteral("feature"), std::nullopt, std::nullopt};
    // A worktree carries no id here. Its id is worked out from the project's id and the checkout's
    // path, so the test and the pruned set must both use this function to agree.
    const QUuid derived = GitWorktree::projectID(project, checkout.path);
    // Seeded straight into the store before the load, so no write is pending and the single one
    // counted at the end belongs to the prune.
    for (const QUuid& id : {project, task, derived, gone}) store->stored[id] = {note("/x", 1, 1, "n")};
    loaded();

    model.prune(ReviewWorkspaces::ids({parent}, {worktreeTask}, {{project, {checkout}}}));
    EXPECT_EQ(QSet<QUuid>(model.notes().keyBegin(), model.notes().keyEnd()), (QSet{project, task, derived}));
    EXPECT_EQ(savesAfterDelay(), 1);
}

// Until the first load answers, the model doesn't know what the store holds. A note added in that
// time is kept aside from any write and then placed after the stored ones.
TEST_F(ReviewNotesFixture, NotesAddedBeforeTheFirstLoadFollowTheStoredOnes) {
    const ReviewNote stored = note("/p/a.txt", 1, 1, "stored");
    store->stored[project] = {stored};
    store->holdsLoads = true;
    model.load();
    const ReviewNote early = note("/p/b.txt", 2, 2, "early");
    model.add(early, project);
    // The delay passes while the load is still out and nothing is written. A write now would put
    // the early note alone in place of the stored one.
    EXPECT_EQ(savesAfterDelay(), 0);
    store->answerHeld();
    ASSERT_TRUE(Testing::eventually([&] { return model.isWritable(); }));
    EXPECT_EQ(model.notes(project), (QList{stored, early}));
    // The held-back change is not forgotten: it is written one delay after the load, together with
    // what was read.
    EXPECT_EQ(savesAfterDelay(), 1);
    EXPECT_EQ(store->stored.value(project), (QList{stored, early}));
}

// The load must not read a store that lacks the pending note, or the answer would replace it. So
// the write happens inside `load()`, before any time has passed.
TEST_F(ReviewNotesFixture, AReloadWaitsForThePendingSave) {
    loaded();
    const ReviewNote pending = note("/p/a.txt", 1, 1, "pending");
    model.add(pending, project);
    model.load();
    // The second window's load wrote the pending save before reading.
    EXPECT_EQ(store->saves, 1);
    ASSERT_TRUE(Testing::eventually([&] { return store->stored.contains(project); }));
    EXPECT_EQ(model.notes(project), QList{pending});
    // Still one in total: the early write took the place of the delayed one and was not added to
    // it.
    EXPECT_EQ(savesAfterDelay(), 1);
}

// The store answers with no notes, because the added one was not yet written when the answer was
// made. The model must not take that answer as a removal.
TEST_F(ReviewNotesFixture, AChangeDuringAReloadIsKept) {
    loaded();
    store->holdsLoads = true;
    const auto reload = model.load();
    const ReviewNote during = note("/p/a.txt", 1, 1, "during");
    model.add(during, project);
    store->answerHeld();
    // The model was already writable before this reload, so the test waits on the reload's own
    // future.
    ASSERT_TRUE(Testing::eventually([&] { return reload.isFinished(); }));
    EXPECT_EQ(savesAfterDelay(), 1);
    EXPECT_EQ(model.notes(project), QList{during});
}

TEST_F(ReviewNotesFixture, AFailedLoadTakesNoNoteAndReadsTheStoreAgainOnTheNext) {
    store->loadError = FileSystemError{"unreadable"};
    const auto failed = model.load();
    ASSERT_TRUE(Testing::eventually([&] { return failed.isFinished(); }));
    EXPECT_EQ(model.error(), ReviewNotesError{ReviewNotesError::Kind::loadFailed});
    // Cleared so that the error seen after the refused note must be a new one.
    model.setError(std::nullopt);
    // A note that could never be written is not shown as kept, and the user hears it again.
    EXPECT_FALSE(model.add(note("/p/a.txt", 1, 1, "a"), project));
    EXPECT_EQ(model.error(), ReviewNotesError{ReviewNotesError::Kind::loadFailed});
    EXPECT_FALSE(model.isWritable());
    EXPECT_EQ(savesAfterDelay(), 0);
    EXPECT_TRUE(model.notes(project).isEmpty());
    // Mended, the store is read at the next note, which then is taken.
    store->loadError.reset();
    // This note is refused too: the call starts a new read and returns before it has an answer. A
    // note is taken once the model is writable.
    EXPECT_FALSE(model.add(note("/p/a.txt", 1, 1, "a"), project));
    ASSERT_TRUE(Testing::eventually([&] { return model.isWritable(); }));
    EXPECT_TRUE(model.add(note("/p/a.txt", 1, 1, "a"), project));
    EXPECT_EQ(savesAfterDelay(), 1);
    // One note and not three, since the two refused ones were not queued for later.
    EXPECT_EQ(store->stored.value(project).size(), 1);
}

// A delivery removes a note only if it still has the text that was sent. One of two notes is
// edited while both are on their way, and after success the edited one stays.
TEST_F(ReviewNotesFixture, SendingRemovesWhatWasDeliveredUnchanged) {
    loaded();
    const ReviewNote edited = note("/repo/app/a.txt", 1, 1, "before");
    const ReviewNote plain = note("/repo/app/b.txt", 2, 4, "plain");
    model.add(edited, project);
    model.add(plain, project);
    // `answer` is the future the delivery returns and `deliver` completes it, so the test decides
    // how long the notes are on their way. An empty optional means success, a text is the message
    // of a failure.
    auto [answer, deliver] = Platform::promised<std::optional<QString>>();
    QString prompt;
    auto sent =
        model.send({edited, plain}, project, QStringLiteral("/repo/app"), [&, answer = answer](const QString& text) {
            prompt = text;
            return answer;
        });
    EXPECT_EQ(model.sending(), (QSet{edited.id, plain.id}));
    // Can be checked straight away because `send` calls the delivery before it returns.
    EXPECT_EQ(prompt, ReviewNote::prompt({edited, plain}, QStringLiteral("/repo/app")));
    // A second send of the same notes while they are on their way delivers nothing.
    bool delivered = false;
    auto twice = model.send({edited, plain}, project, QString(), [&](const QString&) {
        delivered = true;
        return Platform::finished(std::optional<QString>());
    });
    ASSERT_TRUE(twice.isFinished());
    EXPECT_EQ(twice.result(), "There are no notes to send.");
    EXPECT_FALSE(delivered);

    // The sent copy says "before", so on arrival this note no longer matches it.
    model.update(edited.id, "after", project);
    deliver(std::nullopt);
    ASSERT_TRUE(Testing::eventually([&] { return sent.isFinished(); }));
    EXPECT_EQ(sent.result(), std::nullopt);
    ASSERT_EQ(model.notes(project).size(), 1);
    EXPECT_EQ(model.notes(project)[0].body, "after");
    // The kept note leaves the set as well, though it was not removed.
    EXPECT_TRUE(model.sending().isEmpty());
}

TEST_F(ReviewNotesFixture, AFailedDeliveryLeavesTheNotes) {
    loaded();
    const ReviewNote a = note("/p/a.txt", 1, 1, "a");
    model.add(a, project);
    // Lets the write of the added note happen first, so an equal count at the end means the failed
    // send caused none.
    const int before = savesAfterDelay();
    auto sent = model.send({a}, project, QString(), [](const QString&) {
        return Platform::finished(std::optional<QString>(QStringLiteral("Couldn't Send the Notes")));
    });
    ASSERT_TRUE(Testing::eventually([&] { return sent.isFinished(); }));
    EXPECT_EQ(sent.result(), "Couldn't Send the Notes");
    EXPECT_EQ(model.notes(project), QList{a});
    EXPECT_TRUE(model.sending().isEmpty());
    EXPECT_EQ(savesAfterDelay(), before);
}

// Runs without a load. Setting the same note to reveal twice gives one signal, and pruning or
// clearing a model that holds nothing gives none.
TEST_F(ReviewNotesFixture, EqualValuesNotifyNobody) {
    QSignalSpy notes(&model, &ReviewNotesModel::notesChanged);
    QSignalSpy reveal(&model, &ReviewNotesModel::revealChanged);
    const ReviewNote a = note("/p/a.txt", 1, 1, "a");
    model.setReveal(a);
    model.setReveal(a);
    model.prune({});
    model.clear(project);
    EXPECT_EQ(reveal.count(), 1);
    EXPECT_EQ(notes.count(), 0);
}

TEST(ReviewNotesFile, WrittenOnceTheDelayAfterAddingANote) {
    QTemporaryDir folder;
    const QString path = folder.filePath("review-notes.json");
    Platform::FakeMainExecutor executor;
    ReviewNotesModel model(std::make_shared<FileReviewNoteStore>(path), executor);
    model.load();
    ASSERT_TRUE(Testing::eventually([&] { return model.isWritable(); }));
    model.add(note("/p/a.txt", 12, 12, "look here"), QUuid::createUuid());
    executor.advance(299ms);
    // Nothing reaches the store before the delay has passed.
    EXPECT_FALSE(QFile::exists(path));
    executor.advance(1ms);
    // The file is waited for rather than checked at once, as the write need not be over when the
    // clock has moved.
    ASSERT_TRUE(Testing::eventually([&] { return QFile::exists(path); }));
    ReviewNotesModel reread(std::make_shared<FileReviewNoteStore>(path), executor);
    reread.load();
    ASSERT_TRUE(Testing::eventually([&] { return reread.isWritable(); }));
    // Compares everything read back with what is in memory, so a value lost on its way through the
    // file fails here.
    EXPECT_EQ(reread.notes(), model.notes());
}

// The file of the notes where a person puts it wrong: unreadable, or its folder not one.
struct ReviewNotesOnDisk : ::testing::Test {
    // The members build on each other in this order: the folder, the paths in it, then the model
    // on the path. Destroyed in reverse, the model is gone before the folder is deleted.
    QTemporaryDir root;
    QString data = root.filePath("data");
    QString path = data + "/review-notes.json";
    Platform::FakeMainExecutor executor;
    ReviewNotesModel model{std::make_shared<FileReviewNoteStore>(path), executor};
    const QUuid project = QUuid::createUuid();

    // `filePath` only puts a name together, so the folder has to be made before a test runs.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(data)); }
    // A missing file reads as empty bytes, which lets a test poll for a text before the file
    // exists.
    QByteArray stored() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Whole at once: a load on its way reads the old file or the new one.
    void write(const QByteArray& bytes) const {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.commit());
    }
};

TEST_F(ReviewNotesOnDisk, AnUnreadableFileTakesNoNoteAndStaysAsItIs) {
    // JSON cut off in the middle, so it can't be parsed though the file itself opens.
    write("{\"version\": 1, \"projects\": {");
    model.load();
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.error().has_value(); }));
    EXPECT_EQ(model.error()->title(), "Unable to Read Your Review Notes");
    model.setError(std::nullopt);
    EXPECT_FALSE(model.add(note("/p/a.txt", 3, 3, "lost?"), project));
    EXPECT_TRUE(model.notes().value(project).isEmpty()) << "no note shows as kept";
    EXPECT_TRUE(model.error().has_value()) << "the user hears it again";
    // Goes past both delays, so a wrongly scheduled write or retry would have shown itself before
    // the bytes are compared.
    executor.advance(ReviewNotesModel::saveDelay + ReviewNotesModel::retryDelay);
    EXPECT_EQ(stored(), "{\"version\": 1, \"projects\": {") << "the file is left byte for byte";

    write("{\"version\": 1, \"projects\": {}}");
    // Refused although the file is mended, because the model learns of that through the read this
    // call starts.
    EXPECT_FALSE(model.add(note("/p/a.txt", 3, 3, "again"), project));
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.isWritable(); }));
    ASSERT_TRUE(model.add(note("/p/a.txt", 3, 3, "kept"), project));
    executor.advance(ReviewNotesModel::saveDelay);
    EXPECT_TRUE(Testing::eventually(executor, [&] { return stored().contains("kept"); }));
}

TEST_F(ReviewNotesOnDisk, AFailedWriteIsToldOnceAndTriedAgainUntilTheNotesAreOnDisk) {
    model.load();
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.isWritable(); }));
    // The data folder gone and a file in its place: no write can make it, whoever runs the test.
    ASSERT_TRUE(QDir().rename(data, data + "-away"));
    {
        // Opening creates the file, and the end of the block closes it, so that it can be removed
        // later.
        QFile blocker(data);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(model.add(note("/p/a.txt", 5, 5, "keep me"), project));
    executor.advance(ReviewNotesModel::saveDelay);
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.error().has_value(); }));
    EXPECT_EQ(model.error()->title(), "Unable to Save Your Review Notes");
    model.setError(std::nullopt);
    // The retries fail as quietly as the first was loud.
    for (int retry = 0; retry < 2; ++retry) {
        // New for each round, so a line found in it comes from this retry. The logged line is also
        // the sign that the retry ran, as no error is raised to wait for.
        LogCapture log;
        executor.advance(ReviewNotesModel::retryDelay);
        ASSERT_TRUE(Testing::eventually(executor, [&] { return !log.lines.empty(); })) << "retry " << retry;
        EXPECT_FALSE(model.error().has_value());
    }
    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QDir().rename(data + "-away", data));
    // No note changes here: the retry alone brings the notes to disk once the folder is back.
    executor.advance(ReviewNotesModel::retryDelay);
    EXPECT_TRUE(Testing::eventually(executor, [&] { return stored().contains("keep me"); }));
}

// The listing answers with ids or with nothing at all. A partial set would be harmful to prune by,
// since notes of the worktrees left out would be dropped, so one project that can't be listed
// voids the answer for the others too.
TEST(ReviewWorkspaces, ListedKeepsTheWorktreesOfLocalProjectsAndGivesUpWhereTheyCantBeKnown) {
    GitTesting::Repositories repositories;
    repositories.repository("r", {{"f.txt", "x\n"}});
    // The worktree lies beside the repository and not inside it, so its id can be found only by
    // asking git.
    repositories.git("r", {"worktree", "add", "-q", "-b", "feature", repositories.path("feature")});
    const WorkspaceHosts hosts([host = repositories.host()] { return host; });
    Project local;
    local.id = QUuid::createUuid();
    local.path = repositories.path("r");
    local.kind = Project::Kind::git;
    Project plain;
    plain.id = QUuid::createUuid();
    plain.path = repositories.path("home");
    const auto listed = GitTesting::wait(ReviewWorkspaces::listed({local, plain}, {}, hosts));
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->contains(GitWorktree::projectID(local.id, repositories.path("feature"))));
    EXPECT_TRUE(listed->contains(plain.id));

    // Differs from the local project by its id and by having a machine, which is enough to make
    // its worktrees unknown.
    Project remote = local;
    remote.id = QUuid::createUuid();
    remote.machine = QUuid::createUuid();
    EXPECT_EQ(GitTesting::wait(ReviewWorkspaces::listed({local, remote}, {}, hosts)), std::nullopt);

    // A repository git fails to list may well have worktrees with notes.
    Project broken = local;
    broken.id = QUuid::createUuid();
    broken.kind = Project::Kind::git;
    // The same folder did no harm for the project above that was not marked as git. Marked so, git
    // is asked and fails.
    broken.path = repositories.path("home");
    EXPECT_EQ(GitTesting::wait(ReviewWorkspaces::listed({local, broken}, {}, hosts)), std::nullopt);
}
