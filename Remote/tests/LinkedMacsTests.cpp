/*
 * Exercises the linked-Macs model from its saved file up to live links: records, pairing, the dial
 * loop with its waits, unpairing, removal, and the making and keeping of the identity key. The
 * other side is played on loopback by a LinkedDaemon, a SilentHost or the ScriptedMac defined
 * here. Model bundles a LinkedMacs with a temporary folder and one key; with a FakeMainExecutor
 * its waits follow a clock that the test moves by hand. Several tests write records to the file
 * first, call load(), and then take turns between letting a pass finish and moving the clock.
 */
#include "Remote/LinkedIdentity.h"
#include "Remote/LinkedMacs.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/tests/LinkTesting.h"
#include "TolvaCore/tests/ScriptedResponder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace LinkTesting;
using Case = LinkedMacs::State::Case;

namespace {

// Makes a new id at each call, so keep the returned record to look it up later. The default key is
// four base64 characters, which is three bytes: enough for tests of the file, while the tests that
// dial pass one of 32 bytes. The time has whole seconds because the file keeps no fraction.
LinkedMac record(const QString& name, const QString& key = QStringLiteral("a2V5"), QStringList hosts = {"10.0.0.1"}) {
    return {QUuid::createUuid(),
            name,
            std::move(hosts),
            47390,
            key,
            QStringLiteral("DEV"),
            QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC)};
}

// A file that can't be opened reads as empty, so a comparison with expected contents fails by
// itself.
QByteArray contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Replaces what the file held. ASSERT_TRUE needs a function that returns void, and a failure
// leaves this helper but not the test that called it.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A model over a temporary support folder, with one identity for its whole life.
struct Model {
    QTemporaryDir support;
    MachineLink::Identity key = newIdentity();
    // Counts how often the model asked for its key. Tests expect 1 after a pairing and several
    // dials, which shows that the model keeps the key it got.
    int identityLoads = 0;
    std::unique_ptr<LinkedMacs> linked;

    explicit Model(Platform::MainExecutor& executor = Platform::MainExecutor::main()) {
        // The lambda holds this, so the object has to stay where it was made; the unique_ptr and
        // the destructor of its own keep Model from being copied or moved.
        linked = std::make_unique<LinkedMacs>(
            support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Guest Mac"),
            [this] {
                ++identityLoads;
                // The future is finished already, so the model has no wait for its key here. The
                // test with the hand-held answer covers a slow load.
                return Platform::finished(std::optional(key));
            },
            executor);
    }
    // Ends the model while the folder, the key and the counter that it uses still exist. The
    // member order asks for the same: linked is declared last, so keep it there.
    ~Model() { linked.reset(); }
};

}  // namespace

TEST(LinkedMacsFile, WritesEveryMemberAndReadsBackWhatItWrote) {
    QTemporaryDir folder;
    // The "support" folder does not exist yet, so a successful write also shows that the folder is
    // made on the way.
    const QString path = folder.filePath("support/linked-macs.json");
    std::vector<LinkedMac> macs{record("Studio"), record("Laptop", "b3RoZXI=", {})};
    // Adds a fraction that the file drops: 09:30:00.250 is written as 09:30:00Z.
    macs[0].pairedAt = macs[0].pairedAt.addMSecs(250);
    ASSERT_TRUE(LinkedMacsFile::write(path, macs, false));
    const QByteArray written = contents(path);
    // Pins the layout as well as the data: device comes first, each level is indented by two
    // spaces, and each host has a line of its own.
    EXPECT_TRUE(written.startsWith("[\n  {\n    \"device\": \"DEV\",\n    \"hosts\": [\n      \"10.0.0.1\"\n    ],\n"))
        << written.toStdString();
    EXPECT_TRUE(written.contains("\"pairedAt\": \"2025-03-01T09:30:00Z\""));
    // Ids are written in upper case without braces. Reading takes lower case too, as the next test
    // shows.
    EXPECT_TRUE(written.contains(macs[0].id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));

    const auto read = LinkedMacsFile::read(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_NE((*read)[0], macs[0]) << "the fraction of a second is not kept";
    // With the 250 ms taken off again both records must match in full, including the empty host
    // list of the second.
    macs[0].pairedAt = macs[0].pairedAt.addMSecs(-250);
    EXPECT_EQ(*read, macs);
    // No records is a valid file that reads as an empty list; a file that does not exist is an
    // error of its own kind.
    ASSERT_TRUE(LinkedMacsFile::write(path, {}, false));
    EXPECT_EQ(LinkedMacsFile::read(path), std::vector<LinkedMac>{});
    EXPECT_EQ(LinkedMacsFile::read(folder.filePath("none.json")).error(), LinkedMacsFile::ReadFailure::missing);
}

TEST(LinkedMacsFile, OneBadRecordRejectsTheFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("linked-macs.json");
    // A valid record with a lower-case id and an unknown member. The bad records below are made
    // from it by one change each.
    const QByteArray good =
        R"({"device":"D","hosts":["h"],"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","key":"k","name":"n","pairedAt":"2025-03-01T09:30:00Z","port":1,"extra":true})";
    write(path, "[" + good + "]");
    const auto read = LinkedMacsFile::read(path);
    ASSERT_TRUE(read) << "lower-case ids and extra members read";
    EXPECT_EQ((*read)[0].id, QUuid(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8")));

    // replace() changes the array it is called on, so each case works on a copy. A pattern that no
    // longer occurs in the good record would leave the copy valid, and its case would fail. 70000
    // is above 65535, the highest port.
    const std::pair<const char*, QByteArray> breaks[] = {
        {"a port of 70000", QByteArray(good).replace(R"("port":1)", R"("port":70000)")},
        {"a port as text", QByteArray(good).replace(R"("port":1)", R"("port":"1")")},
        {"an id that is no UUID", QByteArray(good).replace("6ba7b810-", "6ba7b810")},
        {"no device", QByteArray(good).replace(R"("device":"D",)", "")},
    };
    for (const auto& [what, bad] : breaks) {
        // The good record stands first, so a reader that kept what it had read before the bad one
        // would be caught.
        write(path, "[" + good + "," + bad + "]");
        EXPECT_EQ(LinkedMacsFile::read(path).error(), LinkedMacsFile::ReadFailure::undecodable) << what;
    }
    // Well-formed JSON, but an object where the list of records belongs.
    write(path, "{}");
    EXPECT_EQ(LinkedMacsFile::read(path).error(), LinkedMacsFile::ReadFailure::undecodable);
}

TEST(LinkedMacs, KeepsAnUnreadableFileAsideBeforeTheNextSaveReplacesIt) {
    Model model;
    const QString path = model.linked->file();
    const QByteArray unreadable = R"([{"id":"not a uuid"}])";
    write(path, unreadable);
    // Watches from before load(), which must give no signal when the list stays empty.
    QSignalSpy macs(model.linked.get(), &LinkedMacs::macsChanged);
    model.linked->load();
    EXPECT_TRUE(model.linked->macs().empty());
    EXPECT_EQ(macs.count(), 0);
    EXPECT_EQ(contents(path), unreadable) << "start-up leaves it alone";

    // The save happens within add(): the checks below read the files with no turn of the event
    // loop between.
    model.linked->add(record("Studio"));
    EXPECT_EQ(contents(LinkedMacsFile::unreadablePath(path)), unreadable);
    ASSERT_TRUE(LinkedMacsFile::read(path));
    EXPECT_EQ(LinkedMacsFile::read(path)->size(), 1u);
    // Only that once: the next save does not touch the kept file.
    write(LinkedMacsFile::unreadablePath(path), "kept");
    // If this save set the file aside once more, it would overwrite the marker just put there.
    model.linked->rename(model.linked->macs()[0].id, QStringLiteral("Renamed"));
    EXPECT_EQ(contents(LinkedMacsFile::unreadablePath(path)), "kept");
}

TEST(LinkedMacs, SavesARecordOnlyWhenItChanges) {
    Model model;
    const LinkedMac mac = record("Studio");
    model.linked->add(mac);
    QSignalSpy macs(model.linked.get(), &LinkedMacs::macsChanged);
    // The cases build on one another, so their order matters: each row is measured against what
    // the row before left. The second changes the addresses alone, the third the port from 47390
    // to 47391, the fourth the name.
    const struct {
        const char* what;
        QStringList addresses;
        quint16 port;
        QString name;
        bool saves;
    } cases[] = {
        {"the same addresses and port", {"10.0.0.1"}, 47390, "Studio", false},
        {"new addresses", {"192.168.1.5", "100.64.0.2"}, 47390, "Studio", true},
        {"a new port", {"192.168.1.5", "100.64.0.2"}, 47391, "Studio", true},
        {"a new name", {"192.168.1.5", "100.64.0.2"}, 47391, "Desk", true},
    };
    for (const auto& c : cases) {
        const int before = int(macs.count());
        model.linked->updateAddresses(mac.id, c.addresses, c.port);
        model.linked->rename(mac.id, c.name);
        // Both calls are made for each row, and the signal tells whether either of them changed
        // something. The file is then read in any case, since it must hold the current values even
        // when no save was due.
        EXPECT_EQ(macs.count() > before, c.saves) << c.what;
        const auto saved = LinkedMacsFile::read(model.linked->file());
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ((*saved)[0].hosts, c.addresses) << c.what;
        EXPECT_EQ((*saved)[0].port, c.port) << c.what;
        EXPECT_EQ((*saved)[0].name, c.name) << c.what;
    }
}

// The test holds the key back, so both pairings are under way before there is an identity to dial
// with. They must share one load, leave the event loop running, and both go on once the key
// arrives.
TEST(LinkedMacs, GoesOnWhileItsKeyLoadsAndLoadsItOnceForAllThatWait) {
    LinkedDaemon daemon;
    QTemporaryDir support;
    int loads = 0;
    std::function<void(std::optional<MachineLink::Identity>)> answer;
    LinkedMacs linked(support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Guest Mac"),
                      [&] {
                          ++loads;
                          // Hands the model an open future and keeps the function that fulfils it;
                          // the key arrives when the test calls answer.
                          auto [future, fulfil] = Platform::promised<std::optional<MachineLink::Identity>>();
                          answer = std::move(fulfil);
                          return future;
                      });
    const auto first = linked.pair(daemon.pairingLink({"127.0.0.1"}, QStringLiteral("OFFER001")));
    const auto second = linked.pair(daemon.pairingLink({"127.0.0.1"}, QStringLiteral("OFFER002")));
    bool ran = false;
    // A queued call runs when the event loop turns, so ran shows that the waiting pairings do not
    // block this thread.
    QMetaObject::invokeMethod(&linked, [&] { ran = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(eventually([&] { return ran; }));
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(loads, 1) << "both pairings wait for one load";

    answer(newIdentity());
    for (const auto& pairing : {first, second}) {
        const auto results = Testing::resultOf(pairing);
        ASSERT_TRUE(results && results->size() == 1u);
        EXPECT_EQ((*results)[0].failure, std::nullopt);
    }
    // Two offers from the same daemon leave one Mac in the list, not two.
    ASSERT_EQ(linked.macs().size(), 1u);
    EXPECT_TRUE(eventually([&] { return linked.state(linked.macs()[0].id).state == Case::connected; }));
    EXPECT_EQ(loads, 1) << "the key, once loaded, is kept";
}

TEST(LinkedMacs, PairsFromALinkTryingItsHostsInTurnAndThenDialsThemAllAtOnce) {
    LinkedDaemon daemon;
    // Nothing listens at 127.0.0.2; 127.0.0.3 takes the connection and never answers.
    SilentHost silent(QStringLiteral("127.0.0.3"), daemon.port());
    ASSERT_TRUE(silent.isListening());
    Model model;
    // The host that answers stands last, so pairing has to get past one where nothing listens and
    // one that hangs.
    const QStringList hosts{"127.0.0.2", "127.0.0.3", "127.0.0.1"};
    const QString link = daemon.pairingLink(hosts, QStringLiteral("OFFER001"));

    // The spaces and the line feed imitate a link copied with its surroundings, and it must still
    // be accepted.
    const auto results = Testing::resultOf(model.linked->pair("  " + link + "\n"));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0], (LinkedMacs::PairingResult{"Studio", std::nullopt}));
    ASSERT_EQ(model.linked->macs().size(), 1u);
    const LinkedMac mac = model.linked->macs()[0];
    // The record keeps the whole list in the link's order, not just the host that answered,
    // because later dials use them all.
    EXPECT_EQ(mac.hosts, hosts);
    EXPECT_EQ(mac.port, daemon.port());
    EXPECT_EQ(mac.key, daemon.publicKeyText());
    EXPECT_FALSE(mac.device.isEmpty());
    const auto saved = LinkedMacsFile::read(model.linked->file());
    ASSERT_TRUE(saved && saved->size() == 1);
    EXPECT_EQ((*saved)[0].id, mac.id);
    EXPECT_EQ((*saved)[0].device, mac.device);

    EXPECT_TRUE(eventually([&] { return model.linked->state(mac.id).state == Case::connected; }));
    DaemonClient* client = model.linked->client(mac.id);
    ASSERT_TRUE(client);
    // Waited for separately, because a client may exist before it has become ready.
    EXPECT_TRUE(eventually([&] { return client->isReady(); }));
    EXPECT_TRUE(model.linked->workspaceHost(mac.id));
    EXPECT_EQ(model.identityLoads, 1);

    // The guest bridge reaches that daemon over the link.
    DaemonClient guest(std::make_shared<SocketStream>(model.linked->bridgeSocket(mac.id)));
    EXPECT_TRUE(eventually([&] { return guest.isReady(); }));

    // The same link again: its offer is used up.
    const auto again = Testing::resultOf(model.linked->pair(link));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (std::vector<LinkedMacs::PairingResult>{{"Studio", LinkedMacs::expiredLinkFailure()}}));
    // The failed second pairing leaves the Mac that is already known in place.
    EXPECT_EQ(model.linked->macs().size(), 1u);
}

TEST(LinkedMacs, AnswersEachMachineOfALinkInItsOrder) {
    Model model;
    const auto link = [](std::vector<PairingCode::Machine> machines) {
        return PairingCode(std::move(machines)).url(QStringLiteral("tolva"))->toString();
    };
    // Both values have the right form and a length of 32 bytes. No machine answers in these cases,
    // so they need not belong to one.
    const QString secret = QString::fromLatin1(QByteArray(32, 1).toBase64());
    const QString key = QString::fromLatin1(QByteArray(32, 2).toBase64());
    const struct {
        const char* what;
        QString text;
        // No value means that the text is no pairing link; an empty list means a link that names
        // no machine.
        std::optional<std::vector<LinkedMacs::PairingResult>> results;
    } cases[] = {
        {"a word", "pairing", std::nullopt},
        {"another URL", "https://example.com/pair?c=AAAA", std::nullopt},
        {"no machines", link({}), std::vector<LinkedMacs::PairingResult>{}},
        {"a damaged key, then no hosts",
         link({{"Broken", {"127.0.0.1"}, 1, "not base64!", "o", secret}, {"Lost", {}, 1, key, "o", secret}}),
         std::vector<LinkedMacs::PairingResult>{{"Broken", LinkedMacs::damagedLinkFailure()},
                                                {"Lost", LinkedMacs::unreachableMessage()}}},
        {"a host where nothing listens", link({{"Gone", {"127.0.0.2"}, freePort(), key, "o", secret}}),
         std::vector<LinkedMacs::PairingResult>{{"Gone", LinkedMacs::unreachableMessage()}}},
    };
    // A link gives one result per machine, in its order. The damaged key of "Broken" does not stop
    // "Lost" from getting its own answer.
    for (const auto& c : cases) EXPECT_EQ(Testing::resultOf(model.linked->pair(c.text)), c.results) << c.what;
    EXPECT_TRUE(model.linked->macs().empty());
}

TEST(LinkedMacs, BacksOffOneTwoFiveTenThirtySecondsBetweenFailedPasses) {
    Platform::FakeMainExecutor executor;
    Model model(executor);
    LinkedMac mac = record("Away", QString::fromLatin1(QByteArray(32, 3).toBase64()), {"127.0.0.1"});
    // Nothing listens on a port just found free, so each pass fails.
    mac.port = freePort();
    write(model.linked->file(), JsonCoding::encode(nlohmann::json(std::vector{mac})));
    QSignalSpy states(model.linked.get(), &LinkedMacs::statesChanged);
    model.linked->load();
    // The dial goes to a real socket and ends in its own time, so its result is waited for. The
    // pauses between passes hang on the fake clock.
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.linked->state(mac.id).state == Case::offline; }));
    EXPECT_EQ(model.linked->state(mac.id), LinkedMacs::State::offline(LinkedMacs::unreachableMessage()));
    // The wait stays at 30 s once it gets there, hence the 30 twice.
    for (const int seconds : {1, 2, 5, 10, 30, 30}) {
        const int passes = int(states.count());
        // Goes to the last millisecond of the wait and then over it. For 5 s the clock moves 4999
        // ms with no new signal, and 1 ms more starts the pass.
        executor.advance(std::chrono::seconds(seconds) - 1ms);
        EXPECT_EQ(states.count(), passes) << "no pass before " << seconds << " s";
        executor.advance(1ms);
        // The state stays offline from pass to pass, so the number of signals, not the state,
        // marks a new pass.
        EXPECT_TRUE(Testing::eventually(executor, [&] { return states.count() > passes; }))
            << "a pass after " << seconds << " s";
    }
    // Trying again cuts the wait short and starts from "connecting".
    model.linked->reconnect(mac.id);
    // Read straight after the call: the new state does not wait for the dial.
    EXPECT_EQ(model.linked->state(mac.id).state, Case::connecting);
    EXPECT_TRUE(Testing::eventually(executor, [&] { return model.linked->state(mac.id).state == Case::offline; }));

    // Removed in a wait: its task, state, bridge folder and record go.
    ASSERT_TRUE(QFileInfo::exists(model.linked->bridgeDirectory(mac.id)));
    model.linked->remove(mac.id);
    EXPECT_EQ(model.linked->states().count(), 0);
    EXPECT_FALSE(QFileInfo::exists(model.linked->bridgeDirectory(mac.id)));
    EXPECT_EQ(LinkedMacsFile::read(model.linked->file()), std::vector<LinkedMac>{});
    const int after = int(states.count());
    // 60 s is longer than the longest wait of 30 s, so a loop that had outlived the removal would
    // show itself by a signal.
    executor.advance(60s);
    EXPECT_EQ(states.count(), after);
}

TEST(LinkedMacs, RemovingAMacTakesAwayALinkPlantedForItsBridgeFolderAsALink) {
    Platform::FakeMainExecutor executor;
    Model model(executor);
    // The record has no hosts, so there is nothing to dial and the test is about the files alone.
    LinkedMac mac = record("Away", QString::fromLatin1(QByteArray(32, 3).toBase64()), {});
    write(model.linked->file(), JsonCoding::encode(nlohmann::json(std::vector{mac})));
    model.linked->load();
    QTemporaryDir elsewhere;
    write(elsewhere.filePath("precious"), "keep");
    const QString bridge = model.linked->bridgeDirectory(mac.id);
    // Clears a bridge folder that load() may have made, so that the link can take its path.
    QDir(bridge).removeRecursively();
    // A link can be made only inside a folder that exists.
    QDir().mkpath(QFileInfo(bridge).path());
    ASSERT_TRUE(QFile::link(elsewhere.path(), bridge));

    // Has to take away the link itself; a removal that went through it would empty the folder it
    // points to.
    model.linked->remove(mac.id);
    // Both checks are needed: QFileInfo::exists follows a link, so a link whose target is gone
    // would pass the second one alone.
    EXPECT_FALSE(QFileInfo(bridge).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(bridge));
    EXPECT_EQ(contents(elsewhere.filePath("precious")), "keep");
}

namespace {

// A Mac on a loopback port that answers each dial by the next step of its script, with the
// link library's responder: it ends the connection before any welcome (a refusal), welcomes
// with "pending" (waiting for approval there), or answers with a welcome that does not read.
class ScriptedMac {
public:
    enum class Answer { refuse, pending, badWelcome };

    // The listener and port_ are set before the thread starts, and neither changes afterwards, so
    // run() and port() read them without a lock.
    explicit ScriptedMac(std::vector<Answer> script) : script_(std::move(script)) {
        listener_ = listenOnLoopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    // The order matters. shutdown makes the waiting accept4 fail, which ends run(); join waits for
    // that; and the descriptor is closed once the thread no longer uses it.
    ~ScriptedMac() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    quint16 port() const { return port_; }
    // The public key in base64, the form in which a record holds it.
    QString key() const {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(keys_.public_key.data()), 32).toBase64());
    }
    // Counts the dials that sent their whole hello, refused ones included. A connection that ends
    // earlier is not counted and uses up no step of the script.
    int answered() const { return answered_; }

private:
    // Takes one connection at a time, so the steps follow the order of the dials and answered_ has
    // a single writer.
    void run() {
        for (;;) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            answer(connection);
            ::close(connection);
        }
    }
    void answer(int connection) {
        machine_link::testing::ResponderPeer peer(keys_);
        std::vector<std::uint8_t> buffer(1 << 16);
        // The hello may come in pieces, so bytes are fed to the peer until it has the whole. A
        // count of zero or less means that the dial ended first.
        while (!peer.hello()) {
            const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
            if (count <= 0) return;
            peer.receive({buffer.data(), std::size_t(count)});
        }
        // answered_ does not count this dial yet, so it is the index of its step: 0 for the first.
        // Past the end of the script the answer is a refusal, so a loop that goes on dialling
        // still gets one.
        const std::size_t step = std::size_t(answered_);
        const Answer answer = step < script_.size() ? script_[step] : Answer::refuse;
        if (answer != Answer::refuse) {
            const std::string unreadable = "not a welcome";
            if (answer == Answer::pending)
                peer.welcome({"DEVICE", "host", "Scripted", true});
            else
                peer.answer({reinterpret_cast<const std::uint8_t*>(unreadable.data()), unreadable.size()});
            const auto output = peer.take_output();
            Platform::writeAll(QByteArrayView(reinterpret_cast<const char*>(output.data()), qsizetype(output.size())),
                               connection);
            // The dialling side ends the connection once it has read the welcome.
            while (::recv(connection, buffer.data(), buffer.size(), 0) > 0) {}
        }
        // Raised last. After a sent answer the dialling side has ended the connection by now; a
        // refusal is counted just before run() closes it. The state in the model may follow later,
        // so tests wait for that as well.
        ++answered_;
    }

    const machine_link::KeyPair keys_ = machine_link::KeyPair::generate();
    const std::vector<Answer> script_;
    int listener_ = -1;
    quint16 port_ = 0;
    // Atomic because the thread raises it while the test reads it.
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace

// Two refusals in a row unpair; a pending approval between them does not break the row,
// another failure does.
TEST(LinkedMacs, UnpairsAfterTwoRefusalsWithOnlyPendingApprovalsBetween) {
    using Answer = ScriptedMac::Answer;
    using State = LinkedMacs::State;
    // A first refusal and an unreadable welcome both show as this state, so the difference between
    // the two cases appears at the third pass.
    const State unreachable = State::offline(LinkedMacs::unreachableMessage());
    // In the first case the pending answer leaves the first refusal standing, so the refusal in
    // pass 3 is the second and unpairs. In the second case the unreadable welcome starts the row
    // afresh, and the refusal in pass 3 is again a first one.
    const struct {
        const char* what;
        std::vector<Answer> script;
        std::vector<State> states;
    } cases[] = {
        {"refusal, pending, refusal",
         {Answer::refuse, Answer::pending, Answer::refuse},
         {unreachable, State::offline(LinkedMacs::approvalMessage()), State{Case::unpaired, {}}}},
        {"refusal, unreadable welcome, refusal",
         {Answer::refuse, Answer::badWelcome, Answer::refuse},
         {unreachable, unreachable, unreachable}},
    };
    for (const auto& c : cases) {
        Platform::FakeMainExecutor executor;
        Model model(executor);
        ScriptedMac other(c.script);
        LinkedMac mac = record("Scripted", other.key(), {"127.0.0.1"});
        mac.port = other.port();
        write(model.linked->file(), JsonCoding::encode(nlohmann::json(std::vector{mac})));
        QSignalSpy states(model.linked.get(), &LinkedMacs::statesChanged);
        model.linked->load();
        // Taken after load(), so that signals sent during it do not count for the first pass.
        qsizetype seen = states.count();
        for (std::size_t pass = 0; pass < c.states.size(); ++pass) {
            // A pass is over once it has set its state, which may equal the last one's: only then
            // is the wait before the next pass on the clock.
            ASSERT_TRUE(Testing::eventually(executor,
                                            [&] {
                                                // The state alone is not enough: in the second case
                                                // all three passes end in the same one, and the
                                                // check would hold before the next dial. The counts
                                                // of dials and signals tie it to this pass.
                                                return other.answered() == int(pass) + 1 && states.count() > seen &&
                                                       model.linked->state(mac.id) == c.states[pass];
                                            }))
                << c.what << ": pass " << pass + 1;
            // Noted before the clock moves, because the advance may already start the next pass
            // and its signals.
            seen = states.count();
            // On to the next pass after its wait.
            executor.advance(LinkedMacs::backOff[pass]);
        }
        if (c.states.back().state == Case::unpaired) continue;
        // The script has three steps, so a fourth dial shows that the loop is still running.
        EXPECT_TRUE(Testing::eventually(executor, [&] { return other.answered() > int(c.states.size()); }))
            << c.what << ": the loop goes on";
    }
}

TEST(LinkedMacs, FollowsTheOtherDaemonThroughADropAndARevocation) {
    Platform::FakeMainExecutor executor;
    LinkedDaemon daemon;
    Model model(executor);
    const auto paired = model.linked->pair(daemon.pairingLink({"127.0.0.1"}, QStringLiteral("OFFER002")));
    // The pairing waits a moment on the fake clock before it closes its link.
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        // The clock moves inside the condition because the test can't see when the pause begins;
        // each look adds 100 ms until the pairing is over.
        executor.advance(100ms);
        return paired.isFinished();
    }));
    ASSERT_EQ(model.linked->macs().size(), 1u);
    const QUuid id = model.linked->macs()[0].id;
    ASSERT_TRUE(Testing::eventually(executor, [&] { return model.linked->state(id).state == Case::connected; }));
    EXPECT_TRUE(model.linked->bridgeDirectory(id).startsWith(model.support.filePath("linked/")));

    // A connected Mac is left alone.
    DaemonClient* client = model.linked->client(id);
    // The same client pointer afterwards shows that the link was kept and not built anew.
    model.linked->reconnect(id);
    EXPECT_EQ(model.linked->client(id), client);

    daemon.stop();
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        // A link that was up and dropped has a message of its own, unlike a dial that failed from
        // the start.
        return model.linked->state(id) == LinkedMacs::State::offline(LinkedMacs::reconnectingMessage());
    }));
    // A client pointer must not be kept over a drop: the model gives none while the Mac is
    // offline, so ask again after it has connected.
    EXPECT_EQ(model.linked->client(id), nullptr);
    EXPECT_EQ(model.linked->workspaceHost(id), nullptr);
    daemon.start();
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        executor.advance(500ms);
        return model.linked->state(id).state == Case::connected;
    }));

    // Revoked over there: refused twice in a row, so unpaired, and no more tries.
    const auto devices = daemon.devices();
    ASSERT_EQ(devices.size(), 1u);
    daemon.request(QStringLiteral(R"({"type":"device_revoke","device":"%1"})")
                       .arg(QString::fromStdString(devices[0]["id"].get<std::string>())));
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        // Steps of 500 ms take the model through the wait between the two refusals, wherever it
        // stands in it.
        executor.advance(500ms);
        return model.linked->state(id).state == Case::unpaired;
    }));
    // One load served the pairing, the return after the drop and the refused dials.
    EXPECT_EQ(model.identityLoads, 1);
    // Trying again starts it over.
    model.linked->reconnect(id);
    EXPECT_EQ(model.linked->state(id).state, Case::connecting);
}

namespace {

// The in-memory store, or one that can't be reached, as a locked keyring or a missing service.
class IdentityStore final : public Platform::SecretStore {
public:
    QFuture<Read> read(const QString& service) override {
        if (unavailable) return Platform::finished(Read{Status::unavailable, {}});
        return memory.read(service);
    }
    QFuture<bool> save(const QByteArray& data, const QString& service) override {
        if (unavailable) return Platform::finished(false);
        return memory.save(data, service);
    }
    // Goes to the memory whatever the flag says, unlike read and save.
    void remove(const QString& service) override { memory.remove(service); }
    // Looks past the flag, so a test can see what is kept while the store answers "unavailable".
    QByteArray item(const QString& service) { return memory.read(service).result().data; }

    Platform::MemorySecretStore memory;
    bool unavailable = false;
};

QByteArray bytesOf(const MachineLink::Identity& key) {
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
}

}  // namespace

TEST(LinkedIdentity, MakesAKeyOnlyWhenTheStoreHasNone) {
    const QString service = QStringLiteral("org.tolva.Tolva.linked-identity");
    IdentityStore store;
    const auto made = LinkedIdentity::loadOrCreate(store, service).result();
    ASSERT_TRUE(made);
    // The stored item is the bare bytes of the key, with no header or text form around them.
    EXPECT_EQ(store.item(service), bytesOf(*made));
    EXPECT_EQ(LinkedIdentity::loadOrCreate(store, service).result(), made) << "the next start reads the same key";

    store.unavailable = true;
    // Without an answer from the store there is no key at all. A new one would differ from the key
    // still kept there.
    EXPECT_EQ(LinkedIdentity::loadOrCreate(store, service).result(), std::nullopt);
    EXPECT_EQ(store.item(service), bytesOf(*made)) << "an unavailable store keeps its item";

    store.unavailable = false;
    // 31 bytes are one short of a key. The store has an item, but it can't serve as one, so a new
    // key is made and takes its place.
    store.memory.save(QByteArray(31, 1), service);
    const auto replaced = LinkedIdentity::loadOrCreate(store, service).result();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, made);
    EXPECT_EQ(store.item(service), bytesOf(*replaced));
}
