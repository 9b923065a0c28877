/*
 * Checks which host WorkspaceHosts gives a project when its machine is known as an ssh machine, a
 * linked Mac, both or neither. Each case builds a new Machines fixture, registers its sources, and
 * then lets the case's own function alter the fixture and name the project's machine. The answer
 * is this computer's host, a RemoteWorkspaceHost or null.
 */
#include "TolvaCore/Git/WorkspaceHosts.h"

#include "FakeMachineConnection.h"
#include "Files/LocalWorkspaceHost.h"
#include "Remote/LinkedMacs.h"
#include "Remote/RemoteMachines.h"
#include "Remote/RemoteWorkspaceHost.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each call makes a new id, so two machines stay distinct even under one name.
RemoteMachine machineNamed(const QString& name) {
    return RemoteMachine{QUuid::createUuid(), name, name + QStringLiteral(".example"), {}, {}, {}, {}, {}};
}

LinkedMac linkedMac(const QUuid& id) {
    return {id,
            QStringLiteral("Studio"),
            {QStringLiteral("10.0.0.1")},
            47390,
            QStringLiteral("a2V5"),
            QStringLiteral("DEV"),
            QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC)};
}

// Without a machine the project belongs to this computer.
Project projectOn(std::optional<QUuid> machine) {
    Project project;
    project.id = QUuid::createUuid();
    project.path = QStringLiteral("/work/app");
    project.machine = machine;
    return project;
}

// Two ssh machines, one of them connected, over fake connections; the linked Macs' model with
// its list only, so none of its daemons is ready.
struct Machines {
    // Members are built in this order and destroyed in reverse. The folder therefore outlives both
    // models that keep files in it, and links exists before the factory below can write to it.
    QTemporaryDir support;
    const RemoteMachine connected = machineNamed(QStringLiteral("connected"));
    const RemoteMachine offline = machineNamed(QStringLiteral("offline"));
    // Plain pointers for steering the fakes. The factory gives ownership away, so they hold only
    // while the connection itself lives.
    QHash<QUuid, FakeMachineConnection*> links;
    RemoteMachines ssh{std::make_shared<InMemoryMachineStore>(QList<RemoteMachine>{connected, offline}),
                       support.filePath(QStringLiteral("remote")),
                       QStringLiteral("org.tolva.Tolva"),
                       [this](const RemoteMachine& machine, const QString&, const QString&) {
                           auto link = std::make_unique<FakeMachineConnection>(machine);
                           // The pointer is noted before the return, which moves the link out.
                           links.insert(machine.id, link.get());
                           return link;
                       },
                       nullptr,
                       {}};
    // Held by pointer so that a case can destroy the model while WorkspaceHosts still knows of it.
    std::unique_ptr<LinkedMacs> linked = std::make_unique<LinkedMacs>(
        support.filePath(QStringLiteral("linked-macs.json")), support.filePath(QStringLiteral("linked")),
        QStringLiteral("Guest Mac"), [] { return Platform::finished(std::optional<MachineLink::Identity>()); });

    Machines() {
        // The machines are loaded before one is connected by id. The wait runs the event loop, for
        // up to a minute.
        const QFuture<void> loaded = ssh.load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, 60000));
        ssh.connectMachine(connected.id);
        // The factory must have run inside connectMachine, since the link is used here at once.
        // Ending the attempt with true makes this machine the connected one; the other gets no
        // attempt.
        links.value(connected.id)->endAttempt(true);
    }
};

}  // namespace

TEST(WorkspaceHosts, ALinkedMacGoesFirstThenAnSshMachineThenThisComputer) {
    enum class Served { local, ssh, none };
    struct Case {
        const char* name;
        // Called after the sources are set, so what it does to the models reaches a WorkspaceHosts
        // already in use.
        std::function<std::optional<QUuid>(Machines&)> machine;
        bool linkedSource;
        Served served;
    };
    const std::vector<Case> cases = {
        {"a project here", [](Machines&) { return std::nullopt; }, true, Served::local},
        {"a connected ssh machine", [](Machines& m) { return m.connected.id; }, true, Served::ssh},
        {"an ssh machine not connected", [](Machines& m) { return m.offline.id; }, true, Served::none},
        {"a machine nobody lists", [](Machines&) { return QUuid::createUuid(); }, true, Served::none},
        // The linked Mac's daemon isn't ready, so the ssh connection to the same id would serve.
        {"a linked Mac also listed as ssh",
         [](Machines& m) {
             m.linked->setMacs({linkedMac(m.connected.id)});
             return m.connected.id;
         },
         true, Served::none},
        {"a linked Mac whose model is gone",
         [](Machines& m) {
             m.linked->setMacs({linkedMac(m.connected.id)});
             // The model goes after setLinked was called. The id must then count as plain ssh, and
             // the connected machine serves.
             m.linked.reset();
             return m.connected.id;
         },
         true, Served::ssh},
        {"a linked Mac with no linked source",
         [](Machines& m) {
             // The Mac is in the list, but hosts was not given this model, so the list must have
             // no effect.
             m.linked->setMacs({linkedMac(m.connected.id)});
             return m.connected.id;
         },
         false, Served::ssh},
    };
    // The cases change or destroy the models, so each one gets its own.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Machines machines;
        const std::shared_ptr<WorkspaceHost> local = std::make_shared<LocalWorkspaceHost>();
        // The function hands out the same object each time, which lets the local case compare
        // pointers.
        WorkspaceHosts hosts([local] { return local; });
        hosts.setSsh(machines.ssh);
        if (test.linkedSource) hosts.setLinked(*machines.linked);
        const Project project = projectOn(test.machine(machines));
        const std::shared_ptr<WorkspaceHost> host = hosts.host(project);
        switch (test.served) {
        case Served::local: EXPECT_EQ(host, local); break;
        // A dynamic_cast of null is null, so this also fails when there is no host at all.
        case Served::ssh: EXPECT_NE(dynamic_cast<RemoteWorkspaceHost*>(host.get()), nullptr); break;
        case Served::none: EXPECT_EQ(host, nullptr); break;
        }
    }
}
