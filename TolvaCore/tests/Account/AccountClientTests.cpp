/*
 * Runs AccountClient against an HTTPS server inside the test process and compares both sides: what
 * the call returned and what request arrived. A fixture test sets an answer for a route, starts a
 * call, lets waited() run until its future finishes, then reads the result and backEnd.requests().
 * Client and server share one thread, so nothing is answered until that thread's event loop runs.
 * The plain TEST cases need no server: they check address building, form encoding, sign-in links
 * and the JSON records directly.
 */
#include "TolvaCore/Account/AccountClient.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/Account/TolvaLinks.h"

#include "TolvaCore/tests/AccountBackEnd.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

using Account::Error;

namespace Account {
// googletest finds PrintTo by argument-dependent lookup, so this overload has to stand in the
// namespace of Error. The kind is printed as its number.
void PrintTo(const Error& error, std::ostream* out) {
    *out << "error " << int(error.kind) << " " << error.status << " " << error.message.toStdString();
}
}  // namespace Account
void PrintTo(const DecodingError& error, std::ostream* out) { *out << "decoding " << error.message.toStdString(); }

namespace {

// Waits for the future and hands back its result, so a test can read an asynchronous call as if it
// were a plain one.
template <class T>
T waited(const QFuture<T>& future) {
    // ASSERT_TRUE can't be used here, since it returns without a value and this function has to
    // return a T.
    EXPECT_TRUE(Testing::eventually([&] { return future.isFinished(); }));
    return future.result();
}

// googletest builds a new fixture for each test, so routes, recorded requests and the network
// manager don't carry over from one test to the next.
class AccountClientTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The trust goes into the process-wide TLS default,
    // so it has to be in place before a client connects; without it the handshake with the test
    // certificate would fail.
    static void SetUpTestSuite() { AccountBackEnd::trustTestAuthority(); }
    // Tests mostly call this inside the argument of waited(). The temporary client then lives to
    // the end of the whole expression, which includes the wait.
    AccountClient client(const QString& path = QString()) {
        return AccountClient(QUrl(backEnd.address(path)), network);
    }

    // Declared before the network manager, so it is destroyed after it: the client side of the
    // connections goes first.
    AccountBackEnd backEnd;
    QNetworkAccessManager network;
};

// Returns Failure rather than Error so that std::unexpected(serverError(...)) has the error type
// of AccountClient::Result, which can also hold a DecodingError.
Account::Failure serverError(int status, const QString& message) { return Error::server(status, message); }

}  // namespace

// Each list element has to stay one path segment. Slashes, question marks and hashes in it are
// escaped, as in a/b?c#d to a%2Fb%3Fc%23d. The segments "." and "..", which URL resolution would
// fold away, and the empty one give no address at all.
TEST(AccountClientAddress, JoinsEachSegmentUnderTheServersPath) {
    const struct {
        const char* server;
        QStringList path;
        std::optional<QString> expected;
    } cases[] = {
        {"https://a.test", {"v1", "me"}, "https://a.test/v1/me"},
        {"https://a.test/", {"v1", "me"}, "https://a.test/v1/me"},
        {"https://a.test/api", {"v1", "me"}, "https://a.test/api/v1/me"},
        {"https://a.test/api/", {"v1", "me"}, "https://a.test/api/v1/me"},
        {"https://a.test", {"v1", "devices", "my phone"}, "https://a.test/v1/devices/my%20phone"},
        // An id is one segment, whatever it holds.
        {"https://a.test", {"v1", "devices", "../account"}, "https://a.test/v1/devices/..%2Faccount"},
        {"https://a.test", {"v1", "devices", "a/b?c#d"}, "https://a.test/v1/devices/a%2Fb%3Fc%23d"},
        {"https://a.test", {"v1", "devices", ".."}, std::nullopt},
        {"https://a.test", {"v1", "devices", "."}, std::nullopt},
        {"https://a.test", {"v1", "devices", ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = AccountClient::address(QUrl(c.server), c.path);
        // FullyEncoded keeps the escapes visible; the default form of toString() would show
        // my%20phone with a plain space.
        EXPECT_EQ(url ? std::optional(url->toString(QUrl::FullyEncoded)) : std::nullopt, c.expected)
            << c.server << " " << c.path.join('|').toStdString();
    }
}

TEST_F(AccountClientTest, SetsItsHeadersAndNoTokenUnlessGiven) {
    // The extra key stands for a field the client doesn't know: decoding has to pass over it.
    backEnd.on("GET v1/me", {200, R"({"id":"u1","email":"ada@example.test","name":"Ada","extra":1})"});
    // A base address with and without the closing slash has to give the same target and the same
    // origin.
    for (const QString& path : {QString("/"), QString()}) {
        const auto me = waited(client(path).me("secret-token"));
        ASSERT_TRUE(me.has_value());
        EXPECT_EQ(*me, (Account::Me{"u1", "ada@example.test", "Ada"}));
    }
    // No route is set for this call, so it gets the server's 404. Only the request it sent matters
    // here.
    waited(client().signInMethods());
    ASSERT_EQ(backEnd.requests().size(), 3);
    for (const auto& request : backEnd.requests()) {
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        // The origin has no closing slash, even for the first request, whose client was given one.
        EXPECT_EQ(request.headers.value("origin"), backEnd.address().toUtf8());
    }
    EXPECT_EQ(backEnd.requests()[0].target, "/v1/me");
    EXPECT_EQ(backEnd.requests()[0].headers.value("authorization"), "Bearer secret-token");
    // Requests are kept in order of arrival: 0 and 1 are the two me() calls with a token, 2 is
    // signInMethods() without one.
    EXPECT_FALSE(backEnd.requests()[2].headers.contains("authorization"));
}

TEST_F(AccountClientTest, ClassifiesAnswers) {
    // 5013 bytes in all, of which the error message may keep the first 200.
    const QByteArray page = "<html>" + QByteArray(5000, 'x') + "</html>";
    // 199 bytes, then a three-byte character cut after its first byte.
    const QByteArray cut = QByteArray(199, 'a') + "€tail";
    // For an error status the message is the body's "message" if that is a string, even an empty
    // one; otherwise it is the first 200 bytes of the body itself. So {"message":7} comes back as
    // raw text. In the 503 row the cut at 200 leaves one byte of the euro sign, which decodes to a
    // single U+FFFD. A 401 becomes unauthorized whatever its body says.
    const struct {
        int status;
        QByteArray body;
        AccountClient::Result<Account::Me> expected;
    } cases[] = {
        {500, R"({"message":"Rate limited"})", std::unexpected(serverError(500, "Rate limited"))},
        {500, R"({"message":""})", std::unexpected(serverError(500, ""))},
        {500, "{}", std::unexpected(serverError(500, "{}"))},
        {500, R"({"message":7})", std::unexpected(serverError(500, R"({"message":7})"))},
        {500, "", std::unexpected(serverError(500, ""))},
        {502, page, std::unexpected(serverError(502, QString::fromUtf8(page.left(200))))},
        {503, cut, std::unexpected(serverError(503, QString(199, 'a') + QChar(0xFFFD)))},
        {404, "gone", std::unexpected(serverError(404, "gone"))},
        {401, R"({"message":"whatever"})", std::unexpected(Account::Failure(Error::unauthorized()))},
        {200, R"({"id":"u","email":"e","name":"n"})", Account::Me{"u", "e", "n"}},
    };
    for (const auto& c : cases) {
        // Setting a route again replaces its answer, so one server serves all rows.
        backEnd.on("GET v1/me", {c.status, c.body});
        EXPECT_EQ(waited(client().me("t")), c.expected) << c.status << " " << c.body.left(40).toStdString();
    }
    // A success without a body is a success of the request, and no record.
    backEnd.on("GET v1/me", {204, ""});
    // request() judges by the status alone, while me() must also decode a record from the body,
    // and an empty body isn't JSON.
    EXPECT_TRUE(waited(client().request("GET", {"v1", "me"}, "t")).has_value());
    const auto record = waited(client().me("t"));
    ASSERT_FALSE(record.has_value());
    EXPECT_TRUE(std::holds_alternative<DecodingError>(record.error()));
}

// The limit itself is still allowed; one byte more turns the answer into a network error, for a
// success and for an error status alike.
TEST_F(AccountClientTest, GivesUpAnAnswerPastTheLimit) {
    backEnd.on("GET v1/me", {200, QByteArray(AccountClient::answerLimit, ' ')});
    const auto whole = waited(client().request("GET", {"v1", "me"}, "t"));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->body.size(), AccountClient::answerLimit);
    for (const int status : {200, 500}) {
        backEnd.on("GET v1/me", {status, QByteArray(AccountClient::answerLimit + 1, ' ')});
        const auto cut = waited(client().request("GET", {"v1", "me"}, "t"));
        ASSERT_FALSE(cut.has_value()) << status;
        EXPECT_EQ(cut.error(), Error::network(QStringLiteral("answer too long"))) << status;
    }
}

TEST_F(AccountClientTest, ReachesNothingThatDoesNotAnswer) {
    QTcpServer closed;
    // With no port given, the system picks a free one. Closing the server again leaves a port
    // where nobody listens, so the connection is refused.
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    const AccountClient nowhere(QUrl(QStringLiteral("https://localhost:%1").arg(port)), network);
    const auto answer = waited(nowhere.me("t"));
    ASSERT_FALSE(answer.has_value());
    // The failure can hold either error type; get_if gives null for the wrong one, which the next
    // assertion catches before the kind is read.
    const auto* error = std::get_if<Error>(&answer.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::network);
    EXPECT_TRUE(backEnd.requests().isEmpty());
}

// The token comes from the set-auth-token header, in any letter case, and not from the body: the
// two routes answer with "{}" and with nothing. An empty header counts as a missing one, and both
// make a 200 answer an error.
TEST_F(AccountClientTest, SignsInOnlyWithASessionToken) {
    const struct {
        QList<std::pair<QByteArray, QByteArray>> headers;
        AccountClient::Result<QString> expected;
    } cases[] = {
        {{{"Set-Auth-Token", "fresh"}}, QString("fresh")},
        {{{"set-auth-token", "lower"}}, QString("lower")},
        {{{"set-auth-token", ""}}, std::unexpected(serverError(200, "no session token"))},
        {{}, std::unexpected(serverError(200, "no session token"))},
    };
    for (const auto& c : cases) {
        backEnd.on("POST v1/auth/sign-in/email-otp", {200, "{}", c.headers});
        backEnd.on("POST v1/auth/one-time-token/verify", {200, "", c.headers});
        EXPECT_EQ(waited(client().signIn("ada@example.test", "123456")), c.expected);
        EXPECT_EQ(waited(client().verifyOneTimeToken("abc")), c.expected);
    }
    // This refers into the server's list, which may move its elements when another request
    // arrives, so it is used up before the next call.
    const auto& signIn = backEnd.requests()[0];
    // Comparing parsed JSON leaves key order and spacing free.
    EXPECT_EQ(nlohmann::json::parse(signIn.body.toStdString()),
              (nlohmann::json{{"email", "ada@example.test"}, {"otp", "123456"}}));
    EXPECT_EQ(nlohmann::json::parse(backEnd.requests()[1].body.toStdString()), (nlohmann::json{{"token", "abc"}}));
    // Sending a code needs only a success status; a body that isn't JSON does no harm.
    backEnd.on("POST v1/auth/email-otp/send-verification-otp", {200, "not json"});
    EXPECT_TRUE(waited(client().sendCode("ada@example.test")).has_value());
    EXPECT_EQ(nlohmann::json::parse(backEnd.requests().last().body.toStdString()),
              (nlohmann::json{{"email", "ada@example.test"}, {"type", "sign-in"}}));
}

TEST_F(AccountClientTest, RemovesDevicesByTheirOwnPathOnly) {
    // The server matches the target as sent, so the route has to be written with its escapes.
    backEnd.on("DELETE v1/devices/my%20phone", {200, "anything at all"});
    backEnd.on("DELETE v1/devices/d2", {204, ""});
    EXPECT_TRUE(waited(client().deleteDevice("my phone", "t")).has_value());
    EXPECT_TRUE(waited(client().deleteDevice("d2", "t")).has_value());
    // A daemon's id can't reach the account itself.
    backEnd.on("DELETE v1/account", {200, ""});
    const auto climbing = waited(client().deleteDevice("..", "t"));
    EXPECT_FALSE(climbing.has_value());
    // This id is sent, as one escaped segment, and gets a 404. The ".." above isn't sent, which is
    // why the list below has three routes and not four.
    waited(client().deleteDevice("../account", "t"));
    EXPECT_EQ(backEnd.routes(), (QList<QByteArray>{"DELETE v1/devices/my%20phone", "DELETE v1/devices/d2",
                                                   "DELETE v1/devices/..%2Faccount"}));
}

TEST_F(AccountClientTest, UploadsTheRecordingAsAForm) {
    backEnd.on("POST v1/voice/transcriptions", {200, R"({"text":"hello","seconds":3})"});
    // An empty language is still sent, an empty prompt is left out. Prompts are cut to 1000
    // visible characters, but promptLength counts UTF-16 units: 1200 times e plus a combining
    // accent is 2400 units, cut to 1000 pairs, or 2000 units. Zero means that no prompt field is
    // expected.
    const struct {
        std::optional<QString> language;
        std::optional<QString> prompt;
        QStringList fields;
        qsizetype promptLength;
    } cases[] = {
        {std::nullopt, std::nullopt, {"audio"}, 0},
        {QString(""), QString(""), {"audio", "language"}, 0},
        {QString("zh"), QString(1500, 'p'), {"audio", "language", "prompt"}, 1000},
        // Characters as the user sees them: a letter with its combining mark is one.
        {std::nullopt, QString("e\u0301").repeated(1200), {"audio", "prompt"}, 2000},
    };
    for (const auto& c : cases) {
        // Drops the recorded requests but keeps the routes, so value(0) below is this row's
        // request.
        backEnd.clear();
        const auto text = waited(client().transcribe("RIFFdata", c.language, c.prompt, "t"));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, (Account::Transcription{"hello", std::nullopt, 3}));
        const auto& request = backEnd.requests().value(0);
        const QByteArray type = request.headers.value("content-type");
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=tolva-")) << type.toStdString();
        const QByteArray boundary = type.mid(type.indexOf('=') + 1);
        EXPECT_EQ(boundary.size(), 6 + 36);
        // Upper-casing the whole boundary and restoring its prefix changes nothing only if the
        // part after "tolva-" has no lower-case letters.
        EXPECT_EQ(boundary, boundary.toUpper().replace("TOLVA-", "tolva-"));
        // The names are cut out of the part headers: the text up to and including the opening
        // quote is 38 characters long, and the name runs from there to the next quote.
        QStringList fields;
        for (const QByteArray& part : request.body.split('\n'))
            if (part.startsWith("content-disposition: form-data; name=\""))
                fields << QString::fromUtf8(part.mid(38, part.indexOf('"', 38) - 38));
        EXPECT_EQ(fields, c.fields);
        EXPECT_TRUE(request.body.contains(
            "name=\"audio\"; filename=\"voice.wav\"\r\ncontent-type: audio/wav\r\n\r\nRIFFdata\r\n"));
        if (c.promptLength) {
            // 17 is the length of the searched text: 13 for name="prompt" and 4 for the two line
            // ends, so start is the value's first byte.
            const qsizetype start = request.body.indexOf("name=\"prompt\"\r\n\r\n") + 17;
            const qsizetype end = request.body.indexOf("\r\n", start);
            EXPECT_EQ(QString::fromUtf8(request.body.mid(start, end - start)).size(), c.promptLength);
        }
        EXPECT_TRUE(request.body.endsWith("--" + boundary + "--\r\n"));
    }
}

TEST(MultipartForm, FilePartThenTheClosingLine) {
    MultipartForm form("B");
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    form.addFile("audio", "voice.wav", "audio/wav", QByteArray("\x00\x01", 2));
    form.finish();
    static const char expected[] = "--B\r\ncontent-disposition: form-data; name=\"audio\"; filename=\"voice.wav\"\r\n"
                                   "content-type: audio/wav\r\n\r\n\x00\x01\r\n--B--\r\n";
    // sizeof counts the zero byte in the middle as well as the one that ends the literal; the
    // subtraction removes the latter.
    EXPECT_EQ(form.data(), QByteArray(expected, sizeof expected - 1));
}

TEST(AccountClientWebSignIn, BuildsTheStartAndReadsTheCallback) {
    QNetworkAccessManager network;
    // The base's path is kept and its query dropped, so keep=no must not show up in the links.
    const AccountClient client(QUrl("https://a.test/api/?keep=no"), network);
    EXPECT_EQ(client.signInURL(Account::SignInProvider::github, "tolva-dev").toString(QUrl::FullyEncoded),
              "https://a.test/api/v1/app-sign-in/start?provider=github&scheme=tolva-dev");
    EXPECT_EQ(client.signInURL(Account::SignInProvider::google, "a b").toString(QUrl::FullyEncoded),
              "https://a.test/api/v1/app-sign-in/start?provider=google&scheme=a%20b");

    using Kind = Account::SocialSignInError::Kind;
    // A non-empty code wins over an error beside it. Without one, access_denied and
    // provider_unavailable have their own kinds, any other error keeps its name under failed, and
    // no error value at all gives no_code. Of two code parameters the first counts, so
    // code=&code=abc has none.
    const struct {
        const char* callback;
        std::expected<QString, Account::SocialSignInError> expected;
    } cases[] = {
        {"tolva-dev://auth?code=abc&error=access_denied", QString("abc")},
        {"tolva-dev://auth?code=&error=provider_unavailable",
         std::unexpected(Account::SocialSignInError{Kind::unavailable, {}})},
        {"tolva-dev://auth?error=access_denied", std::unexpected(Account::SocialSignInError{Kind::denied, {}})},
        {"tolva-dev://auth?error=server_error",
         std::unexpected(Account::SocialSignInError{Kind::failed, "server_error"})},
        {"tolva-dev://auth", std::unexpected(Account::SocialSignInError{Kind::failed, "no_code"})},
        {"tolva-dev://auth?error", std::unexpected(Account::SocialSignInError{Kind::failed, "no_code"})},
        {"tolva-dev://auth?code=&code=abc", std::unexpected(Account::SocialSignInError{Kind::failed, "no_code"})},
        {"tolva-dev://auth?code=a%2Bb%20c", QString("a+b c")},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountClient::signInCode(QUrl(c.callback)), c.expected) << c.callback;
}

TEST(AccountRecords, ReadAndWriteTheirJson) {
    // nlohmann's parse throws on malformed text, so the rows are valid JSON and what fails is the
    // decoding into a record.
    const auto decode = [](const char* text) {
        return JsonCoding::decode<Account::Machine>(nlohmann::json::parse(text));
    };
    const auto machine = decode(R"({"id":"m","name":"n","publicKey":"k","addresses":["1.2.3.4"],"online":true})");
    ASSERT_TRUE(machine.has_value());
    EXPECT_EQ(machine->port, std::nullopt);
    // An unknown port is left out when written, not written as null, though null is accepted when
    // read.
    EXPECT_FALSE(nlohmann::json(*machine).contains("port"));
    EXPECT_EQ(decode(R"({"id":"m","name":"n","publicKey":"k","addresses":[],"port":null,"online":false})")->port,
              std::nullopt);
    EXPECT_EQ(decode(R"({"id":"m","name":"n","publicKey":"k","addresses":[],"port":8443,"online":false})")->port, 8443);
    // 70000 is above 65535, the highest port number; the record is refused, not given a
    // wrapped-around port.
    EXPECT_FALSE(decode(R"({"id":"m","name":"n","publicKey":"k","addresses":[],"port":70000,"online":false})"));
    EXPECT_FALSE(decode(R"({"id":"m","name":"n","publicKey":"k","addresses":[1],"online":false})"));

    const auto transcription = [](const char* text) {
        return JsonCoding::decode<Account::Transcription>(nlohmann::json::parse(text));
    };
    EXPECT_TRUE(transcription(R"({"text":"hi","seconds":2})"));
    EXPECT_FALSE(transcription(R"({"text":"hi"})"));
    EXPECT_FALSE(transcription(R"({"text":null,"seconds":2})"));

    const auto account = JsonCoding::decode<Account::Record>(
        nlohmann::json::parse(R"({"user":{"id":"u","email":"e","name":"n"},"plan":"pro"})"));
    ASSERT_TRUE(account.has_value());
    // The unknown plan is ignored on reading, so it is gone when the record is written again.
    EXPECT_EQ(nlohmann::json(*account), nlohmann::json::parse(R"({"user":{"id":"u","email":"e","name":"n"}})"));
    EXPECT_FALSE(JsonCoding::decode<Account::Record>(nlohmann::json::parse(R"({"plan":"pro"})")));

    // The platform isn't an argument here, yet the written record names it.
    EXPECT_EQ(nlohmann::json(Account::DeviceRegistration("Phone", "key")),
              (nlohmann::json{{"name", "Phone"}, {"platform", "ios"}, {"publicKey", "key"}}));
    EXPECT_EQ(Error::server(404, "gone"), Error::server(404, "gone"));
    EXPECT_NE(Error::server(404, "gone"), Error::server(500, "gone"));
}

// The joining slash is added only where the site lacks one, and a path the site already has is
// kept.
TEST(TolvaLinks, AppendThePathOnce) {
    for (const char* site : {"https://tolva.test", "https://tolva.test/"})
        EXPECT_EQ(TolvaLinks::appending(QUrl(site), "legal/privacy").toString(), "https://tolva.test/legal/privacy");
    EXPECT_EQ(TolvaLinks::appending(QUrl("https://tolva.test/docs/"), "legal/terms").toString(),
              "https://tolva.test/docs/legal/terms");
}
