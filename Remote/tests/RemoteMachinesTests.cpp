/*
 * Runs RemoteMachines against stores and connections made for testing, and checks what it saves,
 * what it signals and which connection each call reaches. Loading the list makes one connection
 * per machine through the factory in makeModel(), which notes every fake it hands over, so the
 * tests can play the host's part through made or connectionOf(). Only the connection test and the
 * reading of the ssh configuration go past the fakes, to a local script and a temporary home
 * folder. Futures are waited for with the event loop running, since the model's work is tied to
 * the main thread.
 */
#include "Remote/RemoteMachines.h"

#include "../../Platform/tests/PrivateBus.h"
#include "FakeMachineConnection.h"
#include "Platform/Bundle.h"
#include "Platform/Desktop/WakeNotifier.h"
#include "TestSupport/Patience.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <thread>

namespace {

using State = RemoteConnectionState::Case;

Q_LOGGING_CATEGORY(testLog, "test.machines")

RemoteMachine machineNamed(const QString& name) {
    // Every call makes a new id, so two machines of the same name still count as different. The
    // host follows from the name: alpha gets alpha.example.
    return RemoteMachine{QUuid::createUuid(), name, name + QStringLiteral(".example"), {}, {}, {}, {}, {}};
}

// Remembers every save; the list it holds is what the model last wrote.
class CountingStore final : public InMemoryMachineStore {
public:
    using InMemoryMachineStore::InMemoryMachineStore;
    // Counts the request before passing it on, whatever becomes of the save.
    QFuture<StoreResult<void>> save(QList<RemoteMachine> value) override {
        ++saves;
        return InMemoryMachineStore::save(std::move(value));
    }
    int saves = 0;
};

// Turns the event loop while it waits, up to 60 s, so that work posted to the main thread can
// finish the future; blocking on it here could hang. EXPECT is used because ASSERT can't stand in
// a function that returns a value. For a QFuture<void> the return line is dropped at compile time.
template <class T>
T waited(QFuture<T> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
    if constexpr (!std::is_void_v<T>) return future.result();
}

// Each test gets its own instance, so the lists below start empty. The model's callbacks write
// into them, and the model must therefore go before the fixture does; as a local of the test body
// it does.
class RemoteMachinesTest : public ::testing::Test {
protected:
    // Without a wake notifier or surroundings the model gets null and the defaults, which is
    // enough for tests that neither wake nor run ssh.
    std::unique_ptr<RemoteMachines> makeModel(std::shared_ptr<MachineStore> store,
                                              Platform::WakeNotifier* wake = nullptr,
                                              RemoteMachines::Surroundings surroundings = {}) {
        auto model = std::make_unique<RemoteMachines>(
            std::move(store), QStringLiteral("/support/remote"), QStringLiteral("org.tolva.Tolva"),
            [this](const RemoteMachine& machine, const QString& bundleID, const QString& bridge) {
                auto link = std::make_unique<FakeMachineConnection>(machine);
                // The name is copied because machine is a reference good only for this call, while
                // onGone runs when the connection ends.
                link->onGone = [this, name = machine.name](const QStringList& calls) { ended.insert(name, calls); };
                // The plain pointer is noted before ownership passes to the model with the return.
                made.append(link.get());
                madeWith.append({bundleID, bridge});
                return link;
            },
            wake, std::move(surroundings));
        // Connected before the caller can load, so the change that loading itself reports is
        // recorded too.
        QObject::connect(model.get(), &RemoteMachines::onMachinesChange,
                         [this](const QList<RemoteMachine>& list) { changes.append(list); });
        return model;
    }
    // The cast holds because the factory above makes no other kind of connection. For an id
    // without a connection the result is null.
    FakeMachineConnection* connectionOf(RemoteMachines& model, const QUuid& id) {
        return static_cast<FakeMachineConnection*>(model.connection(id));
    }

    const RemoteMachine alpha = machineNamed(QStringLiteral("alpha"));
    const RemoteMachine beta = machineNamed(QStringLiteral("beta"));
    // Has to stay below alpha and beta: members are initialised in the order they are declared,
    // and this one copies both.
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>(QList<RemoteMachine>{alpha, beta});
    // In the order they were made, so with the default store made[0] is alpha's and made[1] is
    // beta's. The model owns them; a pointer is dead once its machine is removed or the model
    // goes.
    QList<FakeMachineConnection*> made;
    // One entry per connection, as the bundle identifier followed by the bridge folder.
    QList<QStringList> madeWith;
    QList<QList<RemoteMachine>> changes;
    // The calls each connection had when it ended, by machine name.
    QHash<QString, QStringList> ended;
};

}  // namespace

// One unfit character gives up the whole identifier for the fallback; it isn't repaired. An
// underscore, a space or a slash is enough, while hyphens, digits and letters beyond ASCII such as
// ä are kept.
TEST(RemoteMachines, KeepsOnlyABundleIdentifierHostsCanNameFoldersWith) {
    const QString fallback = Platform::Bundle::developmentIdentifier();
    const std::vector<std::pair<QString, QString>> cases = {
        {"org.tolva.Tolva-dev", "org.tolva.Tolva-dev"},
        {"org.tolva.Tolvä2", "org.tolva.Tolvä2"},
        {"org.tolva_Tolva", fallback},
        {"org.tolva Tolva", fallback},
        {"org.tolva/../x", fallback},
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(RemoteMachines::checkedBundleID(given), kept) << given.toStdString();
}

// The second load has to be without effect: still one loaded signal, one reported change and two
// connections. Nothing connects until it is asked to.
TEST_F(RemoteMachinesTest, LoadsOnceAndConnectsNothing) {
    const auto model = makeModel(store);
    QSignalSpy loaded(model.get(), &RemoteMachines::isLoadedChanged);
    waited(model->load());
    waited(model->load());

    EXPECT_EQ(model->machines(), (QList<RemoteMachine>{alpha, beta}));
    EXPECT_TRUE(model->isLoaded());
    EXPECT_EQ(loaded.size(), 1);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(changes, (QList<QList<RemoteMachine>>{{alpha, beta}}));
    for (FakeMachineConnection* link : made) {
        EXPECT_FALSE(link->wantsConnection());
        EXPECT_TRUE(link->calls.isEmpty());
    }
    // One short folder per machine, so the bridge socket's path stays short.
    const QString hint = alpha.id.toString(QUuid::WithoutBraces).left(8).toLower();
    EXPECT_EQ(madeWith.first(), (QStringList{"org.tolva.Tolva", "/support/remote/" + hint}));
    EXPECT_EQ(model->bridgeDirectory(alpha.id), "/support/remote/" + hint);
    EXPECT_EQ(store->saves, 0);
}

TEST_F(RemoteMachinesTest, AnUnreadableListIsNeverWritten) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("machines.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    const auto model = makeModel(std::make_shared<FileMachineStore>(path));
    // The handler applies to the whole process, so the warning expected from this load is silenced
    // and the previous handler put back right after it.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    waited(model->load());
    qInstallMessageHandler(previous);
    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith("Couldn't read your remote machines: ")) << model->error()->toStdString();
    // Read-only and loaded at once: the list counts as loaded, empty, although the file couldn't
    // be parsed.
    EXPECT_TRUE(model->isReadOnly());
    EXPECT_TRUE(model->isLoaded());

    // Changes still work in memory, and the new machine even gets its connection; only the file
    // stays untouched.
    waited(model->add(alpha));
    waited(model->remove(beta.id));
    EXPECT_EQ(model->machines(), QList<RemoteMachine>{alpha});
    EXPECT_NE(model->connection(alpha.id), nullptr);
    // Compared byte for byte with what was written at the start, since the user may still want to
    // rescue the broken file.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{ not json");
}

TEST_F(RemoteMachinesTest, AFailedSaveIsToldAndTheListKeepsTheChange) {
    const QTemporaryDir folder;
    // A folder where the file should be: it can be read (as missing) but not replaced.
    const QString path = folder.filePath(QStringLiteral("machines.json"));
    const auto model = makeModel(std::make_shared<FileMachineStore>(path));
    waited(model->load());
    // Put there after the load, which therefore finds no file and starts with an empty list. From
    // here on the path is taken by a folder with something in it.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocked")));

    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    waited(model->add(alpha));
    qInstallMessageHandler(previous);
    ASSERT_TRUE(model->error().has_value());
    EXPECT_TRUE(model->error()->startsWith("Couldn't save your remote machines: ")) << model->error()->toStdString();
    // The change is not rolled back, so what the user sees is what they last did, with the error
    // beside it.
    EXPECT_EQ(model->machines(), QList<RemoteMachine>{alpha});
}

TEST_F(RemoteMachinesTest, ChangesSaveAndAreToldOnlyWhenTheyChangeSomething) {
    const auto model = makeModel(store);
    waited(model->load());
    // Forgets the change that loading reported.
    changes.clear();
    RemoteMachine renamed = alpha;
    renamed.name = QStringLiteral("renamed");
    const RemoteMachine gamma = machineNamed(QStringLiteral("gamma"));

    // One step of the table: the action, the list expected after it, and how many saves it causes.
    // The same number is expected of onMachinesChange.
    struct Case {
        const char* what;
        std::function<void()> change;
        QList<RemoteMachine> after;
        int saves;
    };
    // The steps share one model and run in this order, each starting from the list the one before
    // it left. The rename in the third is why the later ones expect renamed in alpha's place.
    const std::vector<Case> cases = {
        {"update with the stored record", [&] { waited(model->update(alpha)); }, {alpha, beta}, 0},
        {"update of an unknown id", [&] { waited(model->update(gamma)); }, {alpha, beta}, 0},
        {"update", [&] { waited(model->update(renamed)); }, {renamed, beta}, 1},
        {"removal of an unknown id", [&] { waited(model->remove(gamma.id)); }, {renamed, beta}, 1},
        {"removal", [&] { waited(model->remove(beta.id)); }, {renamed}, 1},
        {"addition", [&] { waited(model->add(gamma)); }, {renamed, gamma}, 1},
    };
    for (const Case& c : cases) {
        // Both totals run on through the whole table, so each step is judged by the difference it
        // makes.
        const int saves = store->saves;
        const qsizetype told = changes.size();
        c.change();
        EXPECT_EQ(model->machines(), c.after) << c.what;
        EXPECT_EQ(store->saves - saves, c.saves) << c.what;
        EXPECT_EQ(changes.size() - told, c.saves) << c.what;
        // Guarded because last() needs an entry, and after the clear above there is none until a
        // step reports a change.
        if (c.saves) {
            EXPECT_EQ(changes.last(), c.after) << c.what;
        }
        // What the store holds must match the model after every step, also after those that write
        // nothing.
        EXPECT_EQ(waited(store->load()).value(), model->machines()) << c.what;
    }
    EXPECT_EQ(connectionOf(*model, alpha.id)->machine(), renamed);
    // A single update in the whole table: the connection was kept and given the new record, and
    // the update with an equal record never reached it.
    EXPECT_EQ(connectionOf(*model, alpha.id)->calls, QStringList{"update"});
    EXPECT_EQ(model->connection(beta.id), nullptr);
    // The removed machine's connection was told to disconnect before it went.
    EXPECT_EQ(ended.value(beta.name), QStringList{"disconnect"});
}

TEST_F(RemoteMachinesTest, AnAddedMachineStartsConnectingAtOnce) {
    const auto model = makeModel(store);
    waited(model->load());
    QList<std::pair<QUuid, RemoteConnectionState>> told;
    QObject::connect(model.get(), &RemoteMachines::onStateChange,
                     [&](const QUuid& id, const RemoteConnectionState& state) { told.append({id, state}); });
    // The same news goes out twice, once with the state and once through the RemoteMachineAccess
    // signal, where the id is read from the first argument.
    QSignalSpy stateChanged(model.get(), &RemoteMachineAccess::stateChanged);
    const RemoteMachine gamma = machineNamed(QStringLiteral("gamma"));
    waited(model->add(gamma));

    FakeMachineConnection* link = connectionOf(*model, gamma.id);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->wantsConnection());
    EXPECT_EQ(model->state(gamma.id), (RemoteConnectionState{State::connecting, {}}));
    // Exactly one report, and only for the new machine; alpha and beta stay as they were.
    EXPECT_EQ(told, (QList<std::pair<QUuid, RemoteConnectionState>>{{gamma.id, {State::connecting, {}}}}));
    ASSERT_EQ(stateChanged.size(), 1);
    EXPECT_EQ(stateChanged.first().first().toUuid(), gamma.id);
}

TEST_F(RemoteMachinesTest, OperationsGoToTheMachinesConnectionOrAnswerNothing) {
    const auto model = makeModel(store);
    waited(model->load());
    FakeMachineConnection* link = connectionOf(*model, alpha.id);
    const QUuid stranger = QUuid::createUuid();

    EXPECT_EQ(waited(model->pathKind("/p", alpha.id)), RemotePathKind::directory);
    EXPECT_EQ(waited(model->folderNames("/p", alpha.id)), QStringList{"src"});
    EXPECT_EQ(waited(model->readFile("~/a", alpha.id)), (RemoteFileRead{RemoteFileRead::Case::contents, "read"}));
    EXPECT_TRUE(waited(model->writeFile("x", "~/b", alpha.id)));
    // Each operation arrives once and in order. Asking for folder names shows up as
    // subdirectories, and a write lists the path before the contents.
    EXPECT_EQ(link->calls, (QStringList{"pathKind /p", "subdirectories /p", "readFile ~/a", "writeFile ~/b x"}));

    // For an id without a connection every answer is the empty one of its type: no value, false or
    // a failed read. The futures must still finish, or the waiting here would run out.
    EXPECT_EQ(model->state(stranger), std::nullopt);
    EXPECT_EQ(model->home(stranger), std::nullopt);
    EXPECT_FALSE(waited(model->ensureConnected(stranger)));
    EXPECT_EQ(waited(model->pathKind("/p", stranger)), std::nullopt);
    EXPECT_EQ(waited(model->folderNames("/p", stranger)), std::nullopt);
    EXPECT_EQ(waited(model->readFile("~/a", stranger)), (RemoteFileRead{RemoteFileRead::Case::failed, {}}));
    EXPECT_FALSE(waited(model->writeFile("x", "~/b", stranger)));
    // These return nothing to check; it is enough that an unknown id does no harm.
    model->connectMachine(stranger);
    model->disconnectMachine(stranger);
    EXPECT_EQ(model->machine(stranger), std::nullopt);
    EXPECT_EQ(model->machine(std::nullopt), std::nullopt);
    EXPECT_EQ(model->machine(beta.id), beta);
}

TEST_F(RemoteMachinesTest, TheHomeAndTheDaemonBuildComeFromTheConnection) {
    const auto model = makeModel(store);
    waited(model->load());
    QSignalSpy homeChanged(model.get(), &RemoteMachineAccess::homeChanged);
    connectionOf(*model, alpha.id)->reportHome(QStringLiteral("/home/alpha"));
    connectionOf(*model, beta.id)->reportBuild(QStringLiteral("0123456789abcdef"));

    EXPECT_EQ(model->home(alpha.id), QStringLiteral("/home/alpha"));
    ASSERT_EQ(homeChanged.size(), 1);
    EXPECT_EQ(homeChanged.first().first().toUuid(), alpha.id);
    EXPECT_EQ(model->daemonBuild(beta.id), QStringLiteral("0123456789abcdef"));
    // No build was reported for alpha, so beta's must not be given for it.
    EXPECT_EQ(model->daemonBuild(alpha.id), std::nullopt);
    // The build stays known after the machine goes.
    waited(model->remove(beta.id));
    EXPECT_EQ(model->daemonBuild(beta.id), QStringLiteral("0123456789abcdef"));
}

TEST_F(RemoteMachinesTest, WaitingOffTheMainThreadEndsWithTheConnection) {
    auto model = makeModel(store);
    waited(model->load());
    // Turns null when the model is destroyed, which the end of this test relies on.
    const QPointer<RemoteMachines> guarded = model.get();
    const Platform::ExecutorHandle mainThread = Platform::MainExecutor::main().handle();
    // Asks from a second thread while this one plays the host in meanwhile and then turns the
    // event loop. The loop has to run before the join: the question is answered on the main
    // thread, and joining first would block it.
    const auto waitFromAnotherThread = [&](const QUuid& id, const std::function<void()>& meanwhile) {
        std::optional<bool> answer;
        std::thread waiter([&] { answer = RemoteMachines::waitUntilConnected(mainThread, guarded, id); });
        meanwhile();
        while (!QTest::qWaitFor([&] { return answer.has_value(); }, 100)) {}
        waiter.join();
        return *answer;
    };

    // Never asked to connect: no attempt is made.
    EXPECT_FALSE(waitFromAnotherThread(alpha.id, [] {}));
    EXPECT_TRUE(made[0]->calls.isEmpty());
    EXPECT_FALSE(waitFromAnotherThread(QUuid::createUuid(), [] {}));

    // Ends the attempt once the waiting link has asked for it.
    const auto endOnceAsked = [](FakeMachineConnection* link, bool connected) {
        // Read while the arguments are evaluated, before the waiting thread starts, so its request
        // is sure to push the count above this number.
        const int asked = link->ensureCalls;
        // Copies its captures, because the returned function runs after endOnceAsked has ended.
        return [=] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return link->ensureCalls > asked; }, 60000));
            link->endAttempt(connected);
        };
    };
    model->connectMachine(alpha.id);
    EXPECT_TRUE(waitFromAnotherThread(alpha.id, endOnceAsked(made[0], true)));
    // Connected already: the answer needs no attempt.
    EXPECT_TRUE(waitFromAnotherThread(alpha.id, [] {}));

    model->connectMachine(beta.id);
    EXPECT_FALSE(waitFromAnotherThread(beta.id, endOnceAsked(made[1], false)));

    // The model going while a link waits answers false instead of reaching into it.
    EXPECT_FALSE(waitFromAnotherThread(beta.id, [&] {
        const int asked = made[1]->ensureCalls;
        ASSERT_TRUE(QTest::qWaitFor([&] { return made[1]->ensureCalls > asked; }, 60000));
        model.reset();
    }));
    // Called on the main thread itself this time, where the event loop can't turn meanwhile, so
    // with the model gone it has to answer without waiting.
    EXPECT_FALSE(RemoteMachines::waitUntilConnected(mainThread, guarded, alpha.id));
}

TEST_F(RemoteMachinesTest, WakingCutsTheBackOffOfWantedMachinesShort) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
    FakeLogin1 login(bus.connect(QStringLiteral("login1")));
    ASSERT_TRUE(login.isRegistered());
    Platform::WakeNotifier wake(bus.connect(QStringLiteral("app")), testLog());
    const RemoteMachine gamma = machineNamed(QStringLiteral("gamma"));
    const RemoteMachine delta = machineNamed(QStringLiteral("delta"));
    const auto model =
        makeModel(std::make_shared<CountingStore>(QList<RemoteMachine>{alpha, beta, gamma, delta}), &wake);
    waited(model->load());

    FakeMachineConnection* failed = connectionOf(*model, alpha.id);
    FakeMachineConnection* connecting = connectionOf(*model, beta.id);
    FakeMachineConnection* connected = connectionOf(*model, gamma.id);
    FakeMachineConnection* unwanted = connectionOf(*model, delta.id);
    // Puts each machine in a state of its own: alpha failed with a retry waiting, beta in the
    // middle of an attempt, gamma connected and delta never asked for.
    model->connectMachine(alpha.id);
    failed->endAttempt(false);
    model->connectMachine(beta.id);
    model->connectMachine(gamma.id);
    connected->endAttempt(true);
    // Cleared so that whatever is found afterwards was caused by waking.
    for (FakeMachineConnection* link : {failed, connecting, connected, unwanted}) link->calls.clear();
    ASSERT_TRUE(failed->retryPending);

    QSignalSpy woke(&wake, &Platform::WakeNotifier::woke);
    // False announces the end of a sleep; login1 sends true before going to sleep.
    login.announceSleep(false);
    ASSERT_TRUE(Testing::eventually([&] { return !woke.isEmpty(); }));

    // The pending retry is cancelled before the new attempt starts; otherwise it could go off
    // later and start another.
    EXPECT_EQ(failed->calls, (QStringList{"cancelRetry", "attempt"}));
    EXPECT_FALSE(failed->retryPending);
    EXPECT_EQ(failed->state().state, State::connecting);
    EXPECT_TRUE(connecting->calls.isEmpty());
    EXPECT_TRUE(connected->calls.isEmpty());
    EXPECT_TRUE(unwanted->calls.isEmpty());
}

TEST_F(RemoteMachinesTest, StoppingAllEndsProcessesAndKeepsStates) {
    const auto model = makeModel(store);
    waited(model->load());
    model->connectMachine(alpha.id);
    // Removes the connect call, so that stop is all that can be left.
    made[0]->calls.clear();
    model->stopAll();
    for (FakeMachineConnection* link : made) EXPECT_EQ(link->calls, QStringList{"stop"});
    // Unlike a disconnect, stopping leaves the state and the wish to be connected as they were.
    EXPECT_EQ(model->state(alpha.id)->state, State::connecting);
    EXPECT_TRUE(made[0]->wantsConnection());
    EXPECT_EQ(store->saves, 0);
}

namespace {

// An ssh that runs the remote command here, through the same shell a host would use,
// and leaves a mark each time it runs.
class LocalSSH {
public:
    // The script adds a line to a file named runs beside itself, found through $0, and then does
    // what body says. Every instance has its own folder and so its own count.
    explicit LocalSSH(const QByteArray& body) {
        path = folder.filePath(QStringLiteral("ssh"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\necho run >> \"$(dirname \"$0\")/runs\"\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    int runs() const {
        // A missing file means the script never ran, which counts as 0.
        QFile file(folder.filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // Deletes the script and the marks along with this object, so the object has to outlive the
    // model that runs them.
    QTemporaryDir folder;
    QString path;
};

}  // namespace

TEST_F(RemoteMachinesTest, TheConnectionTestSaysWhatTheHostIsOrWhyNot) {
    utsname self{};
    ASSERT_EQ(::uname(&self), 0);
    // The remote command runs on this machine, so the expected answer is its own system and
    // architecture, such as "Linux x86_64".
    const QString here = QStringLiteral("%1 %2").arg(self.sysname, self.machine);
    RemoteMachine unsafe = alpha;
    // Starts with a dash, so ssh would read it as an option and not as a host.
    unsafe.host = QStringLiteral("-oProxyCommand=touch pwned");

    struct Case {
        const char* what;
        QByteArray ssh;
        RemoteMachine machine;
        RemoteTestResult result;
        int runs;
    };
    // The first script walks through its arguments and runs the last, which is the remote command.
    // The second writes two lines to the error output, of which only the last is reported. The
    // third says nothing, so a fixed sentence takes its place. The fourth would exit with 0, so
    // its failure and its 0 runs show that the host was turned down before ssh was started.
    const std::vector<Case> cases = {
        {"a host that answers",
         "for a; do last=$a; done\nexec /bin/sh -c \"$last\"\n",
         alpha,
         {RemoteTestResult::Case::connected, here},
         1},
        {"a refused key",
         "echo 'Warning: Permanently added' >&2\necho 'user@host: Permission denied (publickey).' >&2\nexit 255\n",
         alpha,
         {RemoteTestResult::Case::failed, "user@host: Permission denied (publickey)."},
         1},
        {"nothing at all",
         "exit 255\n",
         alpha,
         {RemoteTestResult::Case::failed, "The connection closed unexpectedly."},
         1},
        {"a host ssh would take for an option",
         "exit 0\n",
         unsafe,
         {RemoteTestResult::Case::failed, "The host name can't be given to ssh."},
         0},
    };
    for (const Case& c : cases) {
        const LocalSSH ssh(c.ssh);
        // The surroundings give the ssh program and the home folder. The list isn't loaded,
        // because the machine to test is passed in and needn't be a stored one.
        const auto model = makeModel(store, nullptr, {ssh.path, QDir::homePath()});
        EXPECT_EQ(waited(model->test(c.machine)), c.result) << c.what;
        EXPECT_EQ(ssh.runs(), c.runs) << c.what;
    }
}

TEST_F(RemoteMachinesTest, TheConfigurationHostsAreTheUsersAliases) {
    const QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
    QFile config(home.filePath(QStringLiteral(".ssh/config")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Only plain names are offered: build and gpu stay, while box-* and * are patterns that name
    // no single host.
    config.write("Host build box-*\n  User me\nHost *\n  ServerAliveInterval 5\nHost gpu\n");
    config.close();

    const auto model = makeModel(store, nullptr, {QStringLiteral("/usr/bin/ssh"), home.path()});
    EXPECT_EQ(waited(model->sshConfigHosts()), (QStringList{"build", "gpu"}));
    // A home without an ssh configuration gives an empty list, not an error.
    const auto nowhere = makeModel(store, nullptr, {QStringLiteral("/usr/bin/ssh"), home.filePath("none")});
    EXPECT_EQ(waited(nowhere->sshConfigHosts()), QStringList{});
}
