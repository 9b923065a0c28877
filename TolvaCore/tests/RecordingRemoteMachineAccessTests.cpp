#include "TestSupport/RecordingRemoteMachineAccess.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Every call makes a new id, so two machines with the same name are still different records.
RemoteMachine machine(const QString& name) {
    RemoteMachine record;
    record.id = QUuid::createUuid();
    record.name = name;
    record.host = name;
    return record;
}

}  // namespace

TEST(RecordingRemoteMachineAccess, AddsAndUpdatesLikeTheMachineList) {
    const RemoteMachine box = machine("box");
    RecordingRemoteMachineAccess access({box});
    // The spy has to exist before the first add, or that signal would go uncounted.
    QSignalSpy changes(&access, &RemoteMachineAccess::machinesChanged);

    const RemoteMachine other = machine("other");
    access.add(other).waitForFinished();
    EXPECT_EQ(access.machines(), QList<RemoteMachine>({box, other}));

    access.update(box).waitForFinished();  // unchanged: nothing happens
    // An id that is not in the list is ignored rather than added, so the count stays at the 1 from
    // the add.
    access.update(machine("unknown")).waitForFinished();
    EXPECT_EQ(changes.count(), 1);

    // The copy keeps its id, which is how update finds the entry to replace.
    RemoteMachine renamed = box;
    renamed.name = "renamed";
    access.update(renamed).waitForFinished();
    EXPECT_EQ(access.machines().first().name, "renamed");
    EXPECT_EQ(changes.count(), 2);
    // One add and three updates: calls that changed nothing are logged too.
    ASSERT_EQ(access.calls().size(), 4u);
    EXPECT_EQ(access.calls()[0].operation, "add");
    EXPECT_EQ(access.calls()[0].record, other);
}

TEST(RecordingRemoteMachineAccess, HoldsAnswersUntilReleased) {
    RecordingRemoteMachineAccess access;
    access.setHoldsAnswers(true);
    QStringList seen;
    // Runs when a call is made, not when it is answered, so both names are seen while the answers
    // are still held.
    access.onCall = [&](const RecordingRemoteMachineAccess::Call& call) { seen.append(call.operation); };
    const RemoteMachine box = machine("box");
    QFuture<void> adding = access.add(box);
    QFuture<RemoteTestResult> testing = access.test(box);
    EXPECT_EQ(seen, QStringList({"add", "test"}));
    EXPECT_FALSE(adding.isFinished());
    // The add itself waits for the release, not just its future.
    EXPECT_TRUE(access.machines().isEmpty());
    access.releaseHeld();
    EXPECT_TRUE(adding.isFinished());
    EXPECT_EQ(access.machines().size(), 1);
    EXPECT_EQ(testing.result().result, RemoteTestResult::Case::connected);
}

TEST(RecordingRemoteMachineAccess, AnswersFromWhatTheTestSet) {
    RecordingRemoteMachineAccess access;
    const QUuid id = QUuid::createUuid();
    EXPECT_FALSE(access.ensureConnected(id).result());
    EXPECT_EQ(access.state(id), std::nullopt);
    access.setState(id, RemoteConnectionState{RemoteConnectionState::Case::connected, {}});
    access.setHome(id, "/home/me");
    EXPECT_TRUE(access.ensureConnected(id).result());
    EXPECT_EQ(access.home(id), "/home/me");
    access.folders.insert("/srv", {"b", "a"});
    access.pathKinds.insert("/srv", RemotePathKind::directory);
    // Names come back in the order they were set, unsorted; a folder that was not set gives no
    // value instead of an empty list.
    EXPECT_EQ(access.folderNames("/srv", id).result(), QStringList({"b", "a"}));
    EXPECT_EQ(access.folderNames("/nowhere", id).result(), std::nullopt);
    EXPECT_EQ(access.pathKind("/srv", id).result(), RemotePathKind::directory);
    access.connectMachine(id);
    EXPECT_EQ(access.calls().back(), (RecordingRemoteMachineAccess::Call{"connect", id, {}, {}}));
}
