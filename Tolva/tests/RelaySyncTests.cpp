// The relay sync of the account over the local daemon and two ssh machines' daemons, played by
// scripted daemons, with the stand-in back end registering the machines.

#include "AccountTesting.h"

#include <gtest/gtest.h>

using namespace terminal_test;
using protocol::ControlRequest;

namespace {

using AccountTesting::Daemons;

// Without a relay the "relay" member is left out altogether, which is how a daemon says that none
// is configured. With one, it is reported as connected.
std::string statusLine(const std::string& key, const std::optional<QString>& relay) {
    nlohmann::json status{{"enabled", true},   {"port", 7070},    {"listening", true},
                          {"public_key", key}, {"hostname", "h"}, {"devices", nlohmann::json::array()}};
    if (relay) status["relay"] = nlohmann::json{{"url", *relay}, {"connected", true}};
    return nlohmann::json{{"type", "network"}, {"status", status}}.dump();
}

class RelaySync : public ::testing::Test, public Daemons {
protected:
    void SetUp() override {
        connect(R"("network")");
        saveSession("session", "e@x");
        account = model(listed);
        backEnd.on("GET v1/account", {200, R"({"user":{"id":"u","email":"e@x","name":"E"}})"});
        backEnd.on("GET v1/devices", {200, "[]"});
        // The key sent in comes back inside the id and the token: "KA" yields "m-KA" and
        // "machine-token-KA". A test can thus tell from the token a daemon receives whose
        // registration it belongs to.
        backEnd.on("POST v1/machines", [](const AccountBackEnd::Request& request) {
            const nlohmann::json body = nlohmann::json::parse(request.body.toStdString());
            const std::string key = body["publicKey"];
            return AccountBackEnd::Reply{200, QByteArray::fromStdString(nlohmann::json{
                                                  {"machine",
                                                   {{"id", "m-" + key},
                                                    {"name", body["name"]},
                                                    {"publicKey", key},
                                                    {"addresses", nlohmann::json::array()},
                                                    {"online", true}}},
                                                  {"token",
                                                   "machine-token-" + key}}.dump())};
        });
    }
    // The daemon is asked for its status and answers with this relay address.
    void answerStatus(ScriptedMachine& machine, const std::string& key, const std::optional<QString>& relay) {
        // The request is taken first and answered afterwards, so a daemon that is asked something
        // else, or nothing, fails here.
        machine.next<ControlRequest::NetworkStatus>();
        machine.play(terminals, {statusLine(key, relay)});
    }
    void settle(const QFuture<void>& operation) {
        // A timeout leaves only this helper, not the test that called it, so the checks after
        // settle() still run.
        ASSERT_TRUE(waitUntil([&] { return operation.isFinished(); }, &executor));
    }

    // Listed otherwise than their ids sort.
    struct Listed : AccountModel::Machines {
        QList<RemoteMachine> machines() const override { return list; }
        QString displayName() const override { return QStringLiteral("Studio"); }
        // The third machine has no scripted daemon behind it. A sync has to pass it over, since
        // nothing would ever answer for it.
        QList<RemoteMachine> list{{machineB, "Far", "far.test", {}, {}, {}, {}, {}},
                                  {machineA, "Near", "near.test", {}, {}, {}, {}, {}},
                                  {QUuid::createUuid(), "Unconnected", "off.test", {}, {}, {}, {}, {}}};
    } listed;
    // Declared after listed, which it is made from, and so destroyed before it.
    std::unique_ptr<AccountModel> account;
};

}  // namespace

// Three answers cover the choices: the local daemon already names this server and is left alone,
// one remote names a different address and one names none. The last two are registered, then
// configured with the token from their own registration.
TEST_F(RelaySync, RegistersEachDaemonWhoseRelayIsNotThisServer) {
    const QString server = QUrl(backEnd.address()).toString(QUrl::FullyEncoded);
    const auto refresh = account->refresh();
    // Local first, then the machines in the list's order.
    answerStatus(local, "KL", server);
    // One trailing slash is enough to make the address differ, so this daemon is registered anew.
    // The keys are crossed on purpose, "KA" for remoteB and "KB" for remoteA, so a mix-up of key
    // and machine would show in the names below.
    answerStatus(remoteB, "KA", server + "/");
    // The daemon is given the server's own spelling, without the added slash.
    EXPECT_EQ(remoteB.next<ControlRequest::RelayConfigure>(),
              (ControlRequest::RelayConfigure{server.toStdString(), "machine-token-KA"}));
    remoteB.play(terminals, {statusLine("KA", server)});
    answerStatus(remoteA, "KB", std::nullopt);
    EXPECT_EQ(remoteA.next<ControlRequest::RelayConfigure>().token, "machine-token-KB");
    remoteA.play(terminals, {statusLine("KB", server)});
    settle(refresh);
    EXPECT_EQ(account->error(), std::nullopt);
    QList<nlohmann::json> registered;
    for (const auto& request : backEnd.requests())
        if (request.route() == "POST v1/machines") registered << nlohmann::json::parse(request.body.toStdString());
    // Pairs the listed name with the key the daemon reported, in list order: Far with KA, then
    // Near with KB. No entry for KL means the local daemon was not registered.
    EXPECT_EQ(registered,
              (QList<nlohmann::json>{{{"name", "Far"}, {"publicKey", "KA"}}, {{"name", "Near"}, {"publicKey", "KB"}}}));
    // After its status the local daemon gets no further request, so an address that already
    // matches is not configured a second time.
    EXPECT_TRUE(local.silent());
}

TEST_F(RelaySync, AFailedRegistrationStopsTheRest) {
    // Takes the place of the reply set in SetUp(). The message in its body is what the account
    // shows as its error.
    backEnd.on("POST v1/machines", {402, R"({"message":"Too many machines"})"});
    const auto refresh = account->refresh();
    answerStatus(local, "KL", std::nullopt);
    settle(refresh);
    EXPECT_EQ(account->error(), "Too many machines");
    // The local daemon names no relay, so it is the first to be registered and the first to fail.
    // It gets no configuration, and the remote daemons are not even asked for their status.
    EXPECT_TRUE(local.silent());
    EXPECT_TRUE(remoteA.silent());
    EXPECT_TRUE(remoteB.silent());
    // The device list is fetched after the relay sync, so the failure keeps that request from
    // being sent as well.
    EXPECT_FALSE(backEnd.routes().contains("GET v1/devices"));
}

TEST_F(RelaySync, SignOutDisablesEveryDaemonReached) {
    backEnd.on("POST v1/auth/sign-out", {200, ""});
    // A daemon that is out of reach must not hold up the sign-out; the other two are still told to
    // disable their relay.
    remoteA.lose();
    const auto signOut = account->signOut();
    local.next<ControlRequest::RelayDisable>();
    local.play(terminals, {statusLine("KL", std::nullopt)});
    remoteB.next<ControlRequest::RelayDisable>();
    remoteB.play(terminals, {statusLine("KB", std::nullopt)});
    settle(signOut);
    EXPECT_FALSE(account->state().signedIn);
    // The exact list shows that signing out sends nothing else to the server. It also makes the
    // index 0 on the next line valid.
    EXPECT_EQ(backEnd.routes(), QList<QByteArray>{"POST v1/auth/sign-out"});
    // The request still carries the session saved in SetUp(), so the token is not dropped before
    // the server has been told.
    EXPECT_EQ(backEnd.requests()[0].headers.value("authorization"), "Bearer session");
}
