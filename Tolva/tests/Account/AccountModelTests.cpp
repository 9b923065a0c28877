// The account model against a stand-in back end: restoring the session, signing in by code and
// in the browser, refreshing, the busy flag over overlapping operations, signing out, deleting
// the account and transcribing; and that the session token shows nowhere but the keychain.

#include "Platform/Desktop/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/Patience.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "Tolva/Account/AccountModel.h"
#include "Tolva/tests/AccountTesting.h"
#include "Tolva/tests/LogCapture.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using AccountTesting::development;
// The counterpart of the development build, for rules that differ between them: the first server,
// plain http addresses and the URL scheme.
const AppInfo production(QStringLiteral("org.tolva.Tolva"), QStringLiteral("Tolva"), QStringLiteral("1.0"),
                         QStringLiteral("1"), AppEnvironment::prod, std::nullopt);
// A distinctive text, so that finding it in a log or a file can only mean that the token got
// there.
const QString secretToken = QStringLiteral("tok-3f9a1c2e-secret");
// Answers who is signed in. A browser callback brings just a code, so the email in the signed-in
// state has to come from the back end.
const QByteArray meBody = R"({"id":"u1","email":"ada@example.test","name":"Ada"})";
const QByteArray accountBody = R"({"user":{"id":"u1","email":"ada@example.test","name":"Ada"}})";
const QByteArray devicesBody =
    R"([{"id":"d1","name":"Ada's iPhone","platform":"ios","publicKey":"K1","hasPush":true,)"
    R"("settings":{"enabled":true,"needsInput":true,"finished":true,"failed":true,"mutedMachines":[],"showDetails":false}}])";

// Waits for an operation of any result type. A failed ASSERT leaves this helper and not the
// calling test, which goes on with its own checks.
template <class T>
void finish(const QFuture<T>& operation) {
    ASSERT_TRUE(Testing::eventually([&] { return operation.isFinished(); }));
}

class AccountModelTest : public ::testing::Test, public AccountTesting::Surroundings {
protected:
    // Each call makes a new model over the same defaults and keychain, so a second model sees what
    // the first one stored, as after a restart.
    std::unique_ptr<AccountModel> makeModel(const AppInfo& info = development) {
        return std::make_unique<AccountModel>(info, AccountModel::Sources{defaults, keychain, network, terminals});
    }
    // Takes raw bytes, so that a case can store an incomplete item or one that is no JSON.
    void saveItem(const QByteArray& json) { keychain.save(json, development.bundleID + ".account"); }
    // Covers both ways in, the emailed code and the browser's one-time token. Either hands over
    // the session token in a response header, while the body stays an empty object.
    void answerSignIn() {
        backEnd.on("POST v1/auth/sign-in/email-otp", {200, "{}", {{"set-auth-token", secretToken.toUtf8()}}});
        backEnd.on("POST v1/auth/one-time-token/verify", {200, "{}", {{"set-auth-token", secretToken.toUtf8()}}});
        backEnd.on("GET v1/me", {200, meBody});
        backEnd.on("GET v1/account", {200, accountBody});
        backEnd.on("GET v1/devices", {200, devicesBody});
    }
    // Reads the file's bytes and not single keys, so a token stored under an unexpected key would
    // be found too.
    QByteArray defaultsFile() {
        defaults.setValue("flush", true);
        QFile file(home.filePath("defaults.ini"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    TerminalSessions terminals{nullptr};
};

}  // namespace

// A saved item counts only when it has server, token and email. Otherwise the model is signed out,
// keeps the server from the defaults and leaves the snapshot alone. Unknown fields, as "more" and
// "extra" here, do no harm.
TEST_F(AccountModelTest, RestoresTheSavedSession) {
    const QString other = QStringLiteral("https://other.example.test");
    const QByteArray snapshot = QByteArray(R"({"user":{"id":"u1","email":"ada@example.test","name":"Ada"},"more":1})");
    const struct {
        const char* name;
        std::optional<QString> storedServer;
        std::optional<QByteArray> item;
        std::optional<QByteArray> snapshot;
        QString server;
        bool signedIn;
        bool hasAccount;
        // With a session, a snapshot that can't be read is removed: {"user":1} leaves the model
        // signed in, without an account and without the stored snapshot.
        bool snapshotStays;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, AccountModel::developmentServer, false, false,
         false},
        {"a server only", other, std::nullopt, snapshot, other, false, false, true},
        {"an item without email", other, R"({"server":"https://a.test","token":"t"})", snapshot, other, false, false,
         true},
        {"an item that is no JSON", other, "garbage", snapshot, other, false, false, true},
        {"a saved server wins", other, R"({"server":"https://saved.test","token":"t","email":"e@x"})", snapshot,
         "https://saved.test", true, true, true},
        {"no snapshot", std::nullopt, R"({"server":"https://saved.test","token":"t","email":"e@x","extra":2})",
         std::nullopt, "https://saved.test", true, false, false},
        {"a snapshot that does not read", std::nullopt, R"({"server":"https://saved.test","token":"t","email":"e@x"})",
         QByteArray("{\"user\":1}"), "https://saved.test", true, false, false},
    };
    for (const auto& c : cases) {
        // The cases share one set of stores, so what an earlier case left, or its model wrote, is
        // cleared first.
        for (const QString& key : {AccountModel::serverKey, AccountModel::snapshotKey}) defaults.remove(key);
        keychain.remove(development.bundleID + ".account");
        if (c.storedServer) defaults.setValue(AccountModel::serverKey, *c.storedServer);
        if (c.item) saveItem(*c.item);
        if (c.snapshot) defaults.setValue(AccountModel::snapshotKey, *c.snapshot);
        // Made after the stores are filled, because the constructor starts the restore. The checks
        // follow at once, with no wait, as this keychain has its answer ready.
        const auto model = makeModel();
        EXPECT_EQ(model->server(), c.server) << c.name;
        EXPECT_EQ(model->state().signedIn, c.signedIn) << c.name;
        EXPECT_EQ(model->account().has_value(), c.hasAccount) << c.name;
        EXPECT_EQ(defaults.contains(AccountModel::snapshotKey), c.snapshotStays) << c.name;
        if (c.signedIn) {
            EXPECT_EQ(defaults.value(AccountModel::serverKey).toString(), c.server) << c.name;
        }
    }
    // A production build starts with no server and no client.
    defaults.remove(AccountModel::serverKey);
    keychain.remove(production.bundleID + ".account");
    // The keychain service contains the bundle ID, so items of the development build are not found
    // by this one.
    const auto fresh = makeModel(production);
    EXPECT_EQ(fresh->server(), "");
    EXPECT_FALSE(fresh->client().has_value());
    EXPECT_EQ(fresh->urlScheme(), "tolva");
    EXPECT_EQ(makeModel()->urlScheme(), "tolva-dev");
}

namespace {

// A keychain that answers when the test says, as a desktop's service that is slow to answer
// or a locked keyring whose unlock prompt is answered late.
class LateKeychain final : public Platform::SecretStore {
public:
    // Leaves the future open and keeps its fulfilling function for the test. One function is kept,
    // so a second read would replace the first one's.
    QFuture<Read> read(const QString& service) override {
        auto [future, fulfil] = Platform::promised<Read>();
        reads.append(service);
        answer = std::move(fulfil);
        return future;
    }
    // Saving and removing work at once, so a sign-in can store its session while the read is still
    // open.
    QFuture<bool> save(const QByteArray& data, const QString& service) override { return kept.save(data, service); }
    void remove(const QString& service) override { kept.remove(service); }

    QStringList reads;
    // Empty until a read has come; calling it earlier would throw.
    std::function<void(Read)> answer;
    Platform::MemorySecretStore kept;
};

}  // namespace

TEST_F(AccountModelTest, StartsAtOnceAndTakesTheSavedSessionWhenTheKeychainAnswers) {
    const QByteArray saved = AccountTesting::savedSession("https://saved.test", secretToken, "ada@example.test");
    const struct {
        const char* name;
        Platform::SecretStore::Read answer;
        // Decides the conflict case: the session made by hand must survive, although the keychain
        // then delivers a valid older one.
        bool signInFirst;  // the user signs in before the keychain answers
        bool restored;
    } cases[] = {
        {"the saved session", {Platform::SecretStore::Status::found, saved}, false, true},
        {"nothing saved", {Platform::SecretStore::Status::notFound, {}}, false, false},
        {"no answer in time", {Platform::SecretStore::Status::unavailable, {}}, false, false},
        {"a sign-in made meanwhile wins", {Platform::SecretStore::Status::found, saved}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LateKeychain late;
        const auto model =
            std::make_unique<AccountModel>(development, AccountModel::Sources{defaults, late, network, terminals});
        // Connected after construction and still in time, because the keychain answers only when
        // the test calls it.
        QSignalSpy restored(model.get(), &AccountModel::restored);
        // Usable while the keychain says nothing: signed out, and the event loop runs on.
        ASSERT_EQ(late.reads, QStringList{development.bundleID + ".account"});
        EXPECT_TRUE(model->isRestoring());
        EXPECT_FALSE(model->state().signedIn);
        bool ran = false;
        // A queued call runs only when the event loop turns, so its arrival shows that the open
        // read blocks nothing.
        QMetaObject::invokeMethod(model.get(), [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(Testing::eventually([&] { return ran; }));
        if (c.signInFirst) {
            answerSignIn();
            model->setServer(backEnd.address());
            finish(model->signIn("ada@example.test", "123456"));
            ASSERT_TRUE(model->state().signedIn);
        }
        // Taken now and not written as a constant: the cases share the defaults, so the server an
        // earlier case stored may be the one this model starts with.
        const QString server = model->server();
        late.answer(c.answer);
        // The signal comes once for each outcome, also when nothing was found or the keychain was
        // unavailable, so a listener is not left waiting.
        ASSERT_TRUE(Testing::eventually([&] { return restored.count() == 1; }));
        EXPECT_FALSE(model->isRestoring());
        EXPECT_EQ(model->state().signedIn, c.restored || c.signInFirst);
        // After the sign-in made meanwhile, the server must still be the back end's address and
        // not the one in the late item.
        EXPECT_EQ(model->server(), c.restored ? QStringLiteral("https://saved.test") : server);
        EXPECT_EQ(model->hasSession(), c.restored || c.signInFirst);
    }
}

TEST_F(AccountModelTest, MakesAClientOnlyForWebAddresses) {
    const struct {
        const char* server;
        std::optional<QString> production;
        std::optional<QString> development;
    } cases[] = {
        {"  https://a.test/api \n", "https://a.test/api", "https://a.test/api"},
        {"", std::nullopt, std::nullopt},
        {"a.test", std::nullopt, std::nullopt},
        {"ftp://a.test", std::nullopt, std::nullopt},
        {"ws://a.test", std::nullopt, std::nullopt},
        {"https://", std::nullopt, std::nullopt},
        // The session token never crosses the network in the clear, but on a developer's machine.
        {"http://a.test", std::nullopt, "http://a.test"},
        {"http://localhost:8787", "http://localhost:8787", "http://localhost:8787"},
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://[::1]:8787", "http://[::1]:8787", "http://[::1]:8787"},
    };
    for (const auto& c : cases) {
        for (const auto& [info, expected] :
             {std::pair(production, c.production), std::pair(development, c.development)}) {
            const auto model = makeModel(info);
            model->setServer(c.server);
            // The text is kept as typed, spaces and line break included; trimming happens only for
            // the client's address.
            EXPECT_EQ(model->server(), c.server);
            const auto client = model->client();
            EXPECT_EQ(client ? std::optional(client->server().toString()) : std::nullopt, expected)
                << c.server << " " << rawValue(info.environment).toStdString();
        }
    }
    // The same address again still writes the defaults, and tells nobody.
    const auto model = makeModel();
    model->setServer("https://a.test");
    // Removes the stored value behind the model's back, so its return proves that setting an equal
    // address writes again.
    defaults.remove(AccountModel::serverKey);
    QSignalSpy changed(model.get(), &AccountModel::changed);
    model->setServer("https://a.test");
    EXPECT_EQ(defaults.value(AccountModel::serverKey).toString(), "https://a.test");
    EXPECT_EQ(changed.size(), 0);
}

// Follows one sign-in through requests, state and storage, then looks for the token everywhere it
// must not be.
TEST_F(AccountModelTest, SignsInWithACodeAndKeepsTheTokenInTheKeychainOnly) {
    LogCapture log;
    answerSignIn();
    backEnd.on("POST v1/auth/email-otp/send-verification-otp", {200, ""});
    const auto model = makeModel();
    // The spaces test both sides: requests still reach the back end, and the keychain item below
    // holds the address with them.
    model->setServer(" " + backEnd.address() + " ");
    finish(model->sendCode("ada@example.test"));
    EXPECT_EQ(model->error(), std::nullopt);
    // Spaces and tabs around the code are cut, so " \t123456\t " is sent as 123456.
    finish(model->signIn("ada@example.test", " \t123456\t "));
    // Request 0 asked for the code to be sent; request 1 is the sign-in that carries it.
    EXPECT_EQ(nlohmann::json::parse(backEnd.requests()[1].body.toStdString())["otp"], "123456");
    EXPECT_EQ(model->state(), AccountModel::State::signedInAs("ada@example.test"));
    EXPECT_EQ(model->account()->user.name, "Ada");
    ASSERT_EQ(model->devices().size(), 1);
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->error(), std::nullopt);
    // The order matters: the token comes first, then the user it belongs to, the account, and the
    // devices last.
    EXPECT_EQ(backEnd.routes(),
              (QList<QByteArray>{"POST v1/auth/email-otp/send-verification-otp", "POST v1/auth/sign-in/email-otp",
                                 "GET v1/me", "GET v1/account", "GET v1/devices"}));
    // The item has the three fields that a restore requires, so the next start can take up this
    // session.
    const auto item = keychain.read(development.bundleID + ".account").result();
    ASSERT_EQ(item.status, Platform::SecretStore::Status::found);
    EXPECT_EQ(nlohmann::json::parse(item.data.toStdString()),
              (nlohmann::json{
                  {"server", " " + backEnd.address() + " "}, {"token", secretToken}, {"email", "ada@example.test"}}));

    // A line break around the code is sent along; the code itself.
    backEnd.clear();
    finish(model->signIn("ada@example.test", "\n654321"));
    EXPECT_EQ(nlohmann::json::parse(backEnd.requests().value(0).body.toStdString())["otp"], "\n654321");

    // Nowhere else: no log line, no default, no other file of the home.
    EXPECT_FALSE(log.contains(secretToken));
    EXPECT_FALSE(defaultsFile().contains(secretToken.toUtf8()));
    // Hidden files and subfolders are included, since a cache or settings file could lie in
    // either.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        file.open(QIODevice::ReadOnly);
        EXPECT_FALSE(file.readAll().contains(secretToken.toUtf8())) << file.fileName().toStdString();
    }
}

// Goes through one model's life in order, each step building on the state the last one left: no
// server, refused callbacks, signed in, failing answers, expired, signed out.
TEST_F(AccountModelTest, ReportsFailuresInItsOwnWords) {
    answerSignIn();
    const auto model = makeModel();
    // Without a server the operation must end with an error before anything is sent, which the
    // empty request list confirms.
    model->setServer("");
    finish(model->sendCode("ada@example.test"));
    EXPECT_EQ(model->error(), "Enter the server address first.");
    EXPECT_TRUE(backEnd.requests().isEmpty());

    model->setServer(backEnd.address());
    // Two known error codes have their own text; any other falls back to the general one, so a raw
    // code does not reach the user.
    const struct {
        const char* callback;
        const char* error;
    } callbacks[] = {
        {"tolva-dev://auth?error=access_denied", "Sign-in was canceled."},
        {"tolva-dev://auth?error=provider_unavailable", "This sign-in method isn't available on this server."},
        {"tolva-dev://auth?error=other", "Couldn't sign in. Try again, or use your email."},
    };
    for (const auto& c : callbacks) {
        finish(model->completeSignIn(QUrl(c.callback)));
        EXPECT_EQ(model->error(), c.error);
        // The early end on an error must clear the busy flag as a completed sign-in does.
        EXPECT_FALSE(model->isBusy());
    }
    EXPECT_TRUE(backEnd.requests().isEmpty());

    // Signed in, though the account did not load: the session is kept, the rest skipped.
    backEnd.on("GET v1/account", {500, R"({"message":"Down for repairs"})"});
    // The token and the user arrive, then the account answers 500. The server's own message is
    // shown, and the devices, which come after the account, are not asked for.
    finish(model->completeSignIn(QUrl("tolva-dev://auth?code=abc")));
    EXPECT_EQ(model->state(), AccountModel::State::signedInAs("ada@example.test"));
    EXPECT_EQ(model->error(), "Down for repairs");
    EXPECT_EQ(keychain.read(development.bundleID + ".account").result().status, Platform::SecretStore::Status::found);
    EXPECT_FALSE(backEnd.routes().contains("GET v1/devices"));

    // A back end gone quiet.
    backEnd.on("GET v1/account", {200, "not json"});
    finish(model->reloadAccount());
    // A 200 whose body can't be parsed is reported like a server that can't be reached.
    EXPECT_EQ(model->error(), "Couldn't reach the server.");

    // Deletion refused: still signed in.
    backEnd.on("DELETE v1/account", {403, R"({"message":"Not now"})"});
    // Any refusal other than an unauthorized answer leaves the session in place, here a 403 with
    // the server's message.
    finish(model->deleteAccount());
    EXPECT_EQ(model->error(), "Not now");
    EXPECT_TRUE(model->state().signedIn);

    // An unauthorized answer ends the session here.
    backEnd.on("GET v1/account", {401, ""});
    // The 401 clears all three places: the state in memory, the snapshot in the defaults and the
    // keychain item. One left behind could bring the ended session back at the next start.
    finish(model->refresh());
    EXPECT_EQ(model->error(), "Your session has expired. Sign in again.");
    EXPECT_FALSE(model->state().signedIn);
    EXPECT_FALSE(defaults.contains(AccountModel::snapshotKey));
    EXPECT_EQ(keychain.read(development.bundleID + ".account").result().status,
              Platform::SecretStore::Status::notFound);

    // Signed out: nothing is asked.
    backEnd.clear();
    // Counts from here, after the session ended, so that a refresh with nobody signed in must
    // neither send nor announce anything.
    QSignalSpy changed(model.get(), &AccountModel::changed);
    finish(model->refresh());
    finish(model->reloadAccount());
    EXPECT_TRUE(backEnd.requests().isEmpty());
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(AccountModelTest, StaysBusyWhileAnyOperationRuns) {
    saveSession(secretToken, "ada@example.test");
    backEnd.on("GET v1/account", {200, accountBody});
    backEnd.on("DELETE v1/devices/d1", {204, ""});
    backEnd.on("GET v1/devices", {200, "[]"});
    // Holding this answer keeps the reload open for as long as the test needs, so the overlap does
    // not depend on timing.
    backEnd.hold("GET v1/account");
    const auto model = makeModel();
    // Started first and finished last. A flag that the removal simply cleared at its end would
    // already read false while this one runs.
    const auto reload = model->reloadAccount();
    const auto removal = model->removeDevice("d1");
    finish(removal);
    // The first to end leaves the other running.
    EXPECT_TRUE(model->isBusy());
    // The request must have arrived before it is released, or there might be nothing to let go.
    ASSERT_TRUE(Testing::eventually([&] { return backEnd.heldCount("GET v1/account") == 1; }));
    backEnd.release("GET v1/account");
    finish(reload);
    EXPECT_FALSE(model->isBusy());
}

TEST_F(AccountModelTest, SignsOutEvenWithTheBackEndAway) {
    saveSession(secretToken, "ada@example.test");
    const auto model = makeModel();
    // An address where no back end is expected to answer, so the sign-out has to finish on what it
    // can do locally.
    model->setServer("https://localhost:1");
    // Set beforehand to show that the failed request leaves no error of its own and does not clear
    // an earlier one either.
    model->setError("kept");
    finish(model->signOut());
    EXPECT_FALSE(model->state().signedIn);
    EXPECT_EQ(model->error(), "kept");
    EXPECT_FALSE(model->hasSession());
    EXPECT_EQ(keychain.read(development.bundleID + ".account").result().status,
              Platform::SecretStore::Status::notFound);
}

TEST_F(AccountModelTest, TranscribesForTheSignedInUser) {
    // Returns a value, so it can't use ASSERT. If the wait ran out, the EXPECT would fail and
    // result() would then block until the operation ended.
    const auto transcribe = [](AccountModel& model) {
        const auto operation = model.transcribe("RIFF");
        EXPECT_TRUE(Testing::eventually([&] { return operation.isFinished(); }));
        return operation.result();
    };
    {
        // Made before the session is saved, since a model reads the keychain when it is
        // constructed; it must refuse without sending the recording.
        const auto model = makeModel();
        EXPECT_EQ(transcribe(*model), std::unexpected(VoiceRecordingError::signInRequired));
        EXPECT_TRUE(backEnd.requests().isEmpty());
    }
    saveSession(secretToken, "ada@example.test");
    const auto model = makeModel();
    // Maps answers to what the user is told: 503 and 403 mean that the service is unavailable, 401
    // asks for a sign-in, and 500, 429 or a 200 without text count as a failed transcription.
    const struct {
        AccountBackEnd::Reply reply;
        std::expected<QString, VoiceRecordingError> expected;
    } cases[] = {
        {{200, R"({"text":"hello","seconds":1})"}, QString("hello")},
        {{503, ""}, std::unexpected(VoiceRecordingError::unavailable)},
        {{403, ""}, std::unexpected(VoiceRecordingError::unavailable)},
        {{500, ""}, std::unexpected(VoiceRecordingError::failed)},
        {{429, ""}, std::unexpected(VoiceRecordingError::failed)},
        {{200, R"({"text":null})"}, std::unexpected(VoiceRecordingError::failed)},
        {{401, ""}, std::unexpected(VoiceRecordingError::signInRequired)},
    };
    // One model serves all rows, so an answer must leave nothing behind that changes the next; the
    // 401 comes last and the state is checked after it.
    for (const auto& c : cases) {
        backEnd.on("POST v1/voice/transcriptions", c.reply);
        EXPECT_EQ(transcribe(*model), c.expected) << c.reply.status;
    }
    // Unauthorized here does not end the session, nor makes the model busy.
    EXPECT_TRUE(model->state().signedIn);
    // Failures travel in the returned value, so the model's shared error text stays empty through
    // all the rows.
    EXPECT_EQ(model->error(), std::nullopt);
}
