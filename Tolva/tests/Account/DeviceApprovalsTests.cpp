// The waiting devices over the local daemon and two ssh machines' daemons, played by scripted
// daemons whose requests are read back with the daemon's own decoder: the merge, its order,
// the decisions sent and replayed, and the alerts with their baseline.

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/Notifications.h"
#include "Platform/tests/PrivateBus.h"
#include "Tolva/tests/AccountTesting.h"
#include "Tolva/Account/AccountDeviceAlerts.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/Account/DeviceApprovals.h"
#include "TolvaUI/Settings/SettingsPane.h"

#include <gtest/gtest.h>

using namespace terminal_test;
using Platform::whenFinished;
using protocol::ControlRequest;

namespace {

using AccountTesting::Daemons;
using AccountTesting::development;

PendingDevice device(const QString& id, const QString& key, const QString& name = QStringLiteral("Phone"),
                     std::optional<QString> platform = QStringLiteral("ios")) {
    return {id, name, key, std::move(platform)};
}

std::string reportLine(const std::vector<PendingDevice>& devices) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& d : devices) {
        nlohmann::json item{{"id", d.id}, {"name", d.name}, {"public_key", d.publicKey}};
        if (d.platform) item["platform"] = *d.platform;
        list.push_back(item);
    }
    return nlohmann::json{{"type", "devices_pending"}, {"devices", list}}.dump();
}

QStringList ids(const std::vector<PendingDevice>& devices) {
    QStringList out;
    for (const auto& d : devices) out << d.id;
    return out;
}

class Approvals : public ::testing::Test, public Daemons {
protected:
    void SetUp() override {
        connect(R"("device_approval")");
        QObject::connect(&approvals, &DeviceApprovals::onChange,
                         [this](const DeviceApprovals::Devices& added, const DeviceApprovals::Devices& removed) {
                             changes.push_back({ids(added), ids(removed)});
                         });
    }
    void report(ScriptedMachine& machine, const std::vector<PendingDevice>& devices) {
        machine.play(terminals, {reportLine(devices)});
    }

    AccountModel account{development, {defaults, keychain, network, terminals}};
    DeviceApprovals approvals{DeviceDecisions(defaults), terminals, account};
    std::vector<std::pair<QStringList, QStringList>> changes;
};

}  // namespace

TEST_F(Approvals, MergesTheDaemonsReportsInTheirOrder) {
    report(remoteB, {device("b1", "KB"), device("shared2", "S2")});
    report(remoteA, {device("a1", "KA"), device("shared2-a", "S2")});
    report(local, {device("l1", "KL"), device("shared", "KB")});
    // Local first, then the machines by id; a key once, from the first that lists it.
    EXPECT_EQ(ids(approvals.pending()), (QStringList{"l1", "shared", "a1", "shared2-a"}));

    changes.clear();
    report(local, {device("l1", "KL"), device("shared", "KB")});
    EXPECT_TRUE(changes.empty());
    // A new name only: told, with nothing added or removed.
    report(local, {device("l1", "KL", "Renamed"), device("shared", "KB")});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(QStringList(), QStringList()));
    EXPECT_EQ(approvals.pending()[0].name, "Renamed");
    // An empty report takes the daemon's devices out, unless another still lists the key.
    report(local, {});
    EXPECT_EQ(changes.back(), std::make_pair(QStringList(), QStringList{"l1"}));
    EXPECT_EQ(ids(approvals.pending()), (QStringList{"a1", "shared2-a", "b1"}));
}

TEST_F(Approvals, SendsDecisionsAndReplaysThemToTheDaemonThatReports) {
    report(local, {device("l1", "KL")});
    approvals.approve(device("l1", "KL"));
    for (ScriptedMachine* machine : {&local, &remoteA, &remoteB})
        EXPECT_EQ(machine->next<ControlRequest::DeviceApprove>().public_key, "KL");
    EXPECT_TRUE(approvals.pending().empty());
    // Signed out: denied on every daemon, and nothing asked of the back end.
    approvals.deny(device("x1", "KX"));
    for (ScriptedMachine* machine : {&local, &remoteA, &remoteB})
        EXPECT_EQ(machine->next<ControlRequest::DeviceDeny>().public_key, "KX");

    // A daemon that reports a decided device hears the decision again, alone.
    report(remoteA, {device("x1", "KX"), device("other-id", "KL"), device("x2", "KX")});
    EXPECT_EQ(remoteA.next<ControlRequest::DeviceDeny>().public_key, "KX");
    EXPECT_EQ(remoteA.next<ControlRequest::DeviceApprove>().public_key, "KL");
    EXPECT_TRUE(local.silent());
    // Approved by key, denied by id: the same key under another id still waits.
    EXPECT_EQ(ids(approvals.pending()), (QStringList{"x2"}));
    EXPECT_TRUE(backEnd.requests().isEmpty());
}

namespace {

// The account's one device, d1 with the key K1.
const QByteArray accountDevices =
    R"([{"id":"d1","name":"P","platform":"ios","publicKey":"K1","hasPush":true,"settings":{"enabled":true,)"
    R"("needsInput":true,"finished":true,"failed":true,"mutedMachines":[],"showDetails":false}}])";

}  // namespace

TEST_F(Approvals, DenyRemovesOnlyTheAccountsOwnDevice) {
    backEnd.on("GET v1/devices", {200, accountDevices});
    backEnd.on("DELETE v1/devices/d1", {204, ""});
    saveSession("t", "e@x");
    AccountModel signedIn{development, {defaults, keychain, network, terminals}};
    DeviceApprovals withAccount{DeviceDecisions(defaults), terminals, signedIn};
    const struct {
        PendingDevice device;
        QList<QByteArray> routes;
    } cases[] = {
        // A daemon's id that would climb to the account, and a listed id with another key.
        {device("../account", "K1"), {"GET v1/devices"}},
        {device("d1", "K-other"), {}},
        {device("d1", "K1"), {"DELETE v1/devices/d1", "GET v1/devices"}},
    };
    for (const auto& c : cases) {
        backEnd.clear();
        withAccount.deny(c.device);
        for (ScriptedMachine* machine : {&local, &remoteA, &remoteB}) machine->next<ControlRequest::DeviceDeny>();
        // The removal starts on the next turn of the loop and is busy from its first request.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !signedIn.isBusy(); }, &executor));
        EXPECT_EQ(backEnd.routes(), c.routes) << c.device.id.toStdString();
    }
}

TEST_F(Approvals, DenyTakesTheDeviceOutOfTheListItIsGivenFrom) {
    backEnd.on("GET v1/devices", {200, accountDevices});
    backEnd.on("DELETE v1/devices/d1", {204, ""});
    saveSession("t", "e@x");
    AccountModel signedIn{development, {defaults, keychain, network, terminals}};
    DeviceApprovals withAccount{DeviceDecisions(defaults), terminals, signedIn};
    report(local, {device("d1", "K1")});
    ASSERT_EQ(ids(withAccount.pending()), QStringList{"d1"});
    withAccount.deny(withAccount.pending().front());
    EXPECT_TRUE(withAccount.pending().empty());
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return !signedIn.isBusy(); }, &executor));
    EXPECT_TRUE(backEnd.routes().contains("DELETE v1/devices/d1")) << "the id of the device as it was given";
}

namespace {

// A notification server on a private bus that the test clicks.
class Server final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList titles;
    QStringList bodies;
    QList<uint> closed;
    uint lastID = 0;
public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        titles << summary;
        bodies << body;
        return replaces ? replaces : ++lastID;
    }
    void CloseNotification(uint id) { closed << id; }
signals:
    void ActionInvoked(uint id, const QString& action);
};

class Alerts : public Approvals {
protected:
    void SetUp() override {
        Approvals::SetUp();
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon did not start";
        ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
        ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &server,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }
    // What was shown before now: a last notification of the test's own arrives after them.
    QStringList shownTitles() {
        whenFinished(notifications.add({"sentinel", "test", "sentinel", "", {}}), &notifications,
                     [](std::optional<QString>) {});
        if (!waitUntil([&] { return server.titles.contains("sentinel"); }, &executor)) return {"no answer"};
        QStringList titles = server.titles;
        titles.removeAll("sentinel");
        server.titles = titles;
        return titles;
    }

    PrivateBus bus;
    QDBusConnection service = bus.connect("server");
    Server server;
    Platform::Notifications notifications{bus.connect("app")};
};

}  // namespace

TEST_F(Alerts, AsksOncePerWaitingDeviceAndWithdrawsWhenItLeaves) {
    AccountDeviceAlerts alerts(account, terminals, approvals, notifications, defaults);
    report(local, {device("w1", "K1", "<b>Eve</b>", "web")});
    report(remoteA, {device("w1", "K1", "<b>Eve</b>", "web"), device("p1", "K2", "Pad", std::nullopt)});
    EXPECT_EQ(shownTitles(), (QStringList{"New browser wants to connect", "New device wants to connect"}));
    EXPECT_EQ(server.bodies[0], "“&lt;b&gt;Eve&lt;/b&gt;” signed in to your Tolva account. To allow it, click here and "
                                "pick the code it shows.");
    // Leaving withdraws it; coming back in the same run asks no more.
    report(local, {});
    report(remoteA, {device("p1", "K2", "Pad", std::nullopt)});
    ASSERT_TRUE(waitUntil([&] { return !server.closed.isEmpty(); }, &executor));
    EXPECT_EQ(server.closed, QList<uint>{1});
    report(local, {device("w1", "K1", "<b>Eve</b>", "web")});
    EXPECT_EQ(shownTitles().size(), 2);

    // A click opens the phone pane, later when it comes too early; Deny on the notification denies.
    int opened = 0;
    emit server.ActionInvoked(2, "default");
    ASSERT_TRUE(waitUntil([&] { return SettingsPanes::stored(defaults) == SettingsPane::phone; }, &executor));
    alerts.setOpenSettings([&] { ++opened; });
    EXPECT_EQ(opened, 1);
    emit server.ActionInvoked(2, "default");
    EXPECT_TRUE(waitUntil([&] { return opened == 2; }, &executor));
    emit server.ActionInvoked(2, "deny");
    for (ScriptedMachine* machine : {&local, &remoteA, &remoteB})
        EXPECT_EQ(machine->next<ControlRequest::DeviceDeny>().public_key, "K2");
}

TEST_F(Alerts, AnnouncesDevicesNewToTheBaseline) {
    const QByteArray three =
        R"([{"id":"d1","name":"One","platform":"ios","publicKey":"K1","hasPush":true,"settings":{"enabled":true,"needsInput":true,"finished":true,"failed":true,"mutedMachines":[],"showDetails":false}},)"
        R"({"id":"d2","name":"Two","platform":"web","publicKey":"K2","hasPush":true,"settings":{"enabled":true,"needsInput":true,"finished":true,"failed":true,"mutedMachines":[],"showDetails":false}}])";
    backEnd.on("GET v1/account", {200, R"({"user":{"id":"u","email":"ada@example.test","name":"Ada"}})"});
    backEnd.on("GET v1/devices", {200, three});
    saveSession("t", "ada@example.test");
    const struct {
        const char* name;
        std::optional<QByteArray> baseline;
        bool approving;
        QStringList titles;
        QSet<QString> known;
    } cases[] = {
        {"first sign-in", std::nullopt, false, {}, {"d1", "d2"}},
        {"another account's", R"({"account":"bob@example.test","known":["d9"]})", false, {}, {"d1", "d2"}},
        {"one more device",
         R"({"account":"ada@example.test","known":["d1","gone"]})",
         false,
         {"New browser signed in"},
         {"d1", "d2", "gone"}},
        {"one more with an approving daemon",
         R"({"account":"ada@example.test","known":["d1"]})",
         true,
         {},
         {"d1", "d2"}},
    };
    for (const auto& c : cases) {
        server.titles.clear();
        if (c.baseline)
            defaults.setValue(AccountDeviceAlerts::baselineKey, *c.baseline);
        else
            defaults.remove(AccountDeviceAlerts::baselineKey);
        if (c.approving)
            local.reconnect(R"("device_approval")");
        else
            local.lose();
        AccountModel signedIn{development, {defaults, keychain, network, terminals}};
        DeviceApprovals withAccount{DeviceDecisions(defaults), terminals, signedIn};
        AccountDeviceAlerts alerts(signedIn, terminals, withAccount, notifications, defaults);
        const auto refresh = signedIn.refresh();
        ASSERT_TRUE(waitUntil([&] { return refresh.isFinished(); }, &executor));
        EXPECT_EQ(shownTitles(), c.titles) << c.name;
        ASSERT_TRUE(alerts.baseline()) << c.name;
        EXPECT_EQ(alerts.baseline()->known, c.known) << c.name;
        // A daemon's event for a device already announced in this run raises none.
        alerts.accountDeviceAdded("d2", "Two", "web", false);
        EXPECT_EQ(shownTitles(), c.titles) << c.name;
    }
}

#include "DeviceApprovalsTests.moc"
