/*
 * Tests DaemonClient by playing the daemon: a test feeds JSON lines into a scripted stream, runs
 * the work posted to a fake main executor, then checks the client's state, its futures and the
 * lines it wrote. Reply futures are read as an optional around the result, so "not finished yet"
 * stays distinct from "finished with nothing". Time moves when a test advances the fake clock,
 * which makes time-outs exact. Work the client does away from the main thread still runs in real
 * time, so those results are waited for instead of read at once.
 */
#include "TolvaCore/tests/DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Daemon/LineSplitter.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "server/protocol/control_request.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using namespace DaemonTesting;
using namespace std::chrono_literals;
namespace request = protocol::control_request;

namespace {

// The letters are upper case because the client writes ids that way, and the tests compare these
// strings with the sent ones as they stand.
const QString sessionA = "0F6C3B1E-2A4D-4B8E-9C11-7D2E5A6B3C40";
const QString sessionB = "1A2B3C4D-0000-4000-8000-000000000002";
const QString projectP = "2B3C4D5E-0000-4000-8000-000000000003";
const QUuid A = QUuid::fromString(sessionA), B = QUuid::fromString(sessionB), P = QUuid::fromString(projectP);

// One line, however the test wrapped its JSON.
QByteArray line(const QString& json) { return json.toUtf8().replace('\n', ' ') + '\n'; }

// A finished future's empty result.
template <class T>
std::optional<std::optional<T>> none() {
    // The outer optional is filled and the inner one empty. Returning std::nullopt here would mean
    // "not finished", which is what resultOf gives for a pending future.
    return std::optional<std::optional<T>>(std::in_place);
}

// A client on a scripted stream and a fake clock: the test plays the daemon.
struct Scripted {
    // Order matters: the client is built from the executor and the stream, so both come before it,
    // and as members are destroyed in reverse they also outlive it.
    Platform::FakeMainExecutor executor;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    DaemonClient client{stream, executor};

    // The wait comes before runPosted so that the stream has passed on the bytes, and what the
    // client posted for them is queued, by the time the executor runs. Swapped, a test could look
    // at the state before its message had any effect.
    void deliverBytes(const QByteArray& bytes) {
        stream->feed(bytes);
        stream->waitUntilDrained();
        executor.runPosted();
    }
    void deliver(const QString& json) { deliverBytes(line(json)); }
    void welcome(const QString& features) { deliver(QString(R"({"type":"welcome","features":[%1]})").arg(features)); }

    // The last request line, as the daemon's own decoder reads it.
    protocol::ControlRequest lastRequest() const {
        // A line the decoder rejects is recorded as a failure, and Shutdown stands in as the
        // return value so that the test can go on. No test here expects a Shutdown, so a
        // comparison with it fails too.
        const auto lines = stream->sentLines();
        const auto decoded = protocol::ControlRequest::deserialize(lines.last().toStdString());
        EXPECT_TRUE(decoded.has_value()) << lines.last().toStdString();
        return decoded ? *decoded : protocol::ControlRequest{request::Shutdown{}};
    }
    // Replies must repeat this id to be matched. A request without one, such as the icon fetch
    // that goes by hash, gives an empty string.
    QString lastID() const {
        return QString::fromStdString(nlohmann::json::parse(stream->sentLines().last().toStdString()).value("id", ""));
    }
    nlohmann::json lastJson() const { return nlohmann::json::parse(stream->sentLines().last().toStdString()); }
    // The hello is the first line sent and is not a request, hence the minus one: a fresh client
    // counts 0.
    qsizetype requestCount() const { return stream->sentLines().size() - 1; }
};

// Asks isFinished first because QFuture::result() blocks on a pending future, which would hang the
// test instead of failing it. With T itself an optional, the outer level tells whether the future
// is finished.
template <class T>
std::optional<T> resultOf(const QFuture<T>& future) {
    if (!future.isFinished()) return std::nullopt;
    return future.result();
}

// The result of a future finished away from the main thread, once it is.
template <class T>
std::optional<T> resultOnceDone(Scripted& s, const QFuture<T>& future) {
    // Expects rather than asserts, since the function must return a value: after a time-out
    // resultOf gives nullopt and the caller's comparison fails as well.
    EXPECT_TRUE(eventually(s.executor, [&] { return future.isFinished(); }));
    return resultOf(future);
}

}  // namespace

// The hello goes out on construction, before the daemon has said anything. Messages are then cut
// at newlines, wherever the chunks happen to break.
TEST(DaemonClient, SendsTheHelloFirstAndSplitsLinesAcrossChunks) {
    Scripted s;
    EXPECT_EQ(s.stream->sent(), QByteArray(R"({"role":"control","protocol":1})") + '\n');
    // 31 characters of JSON and the newline.
    EXPECT_EQ(s.stream->sent().size(), 32);

    // This chunk holds a whole welcome, a line that is not JSON, an empty line and the start of a
    // session list cut inside its id. The two odd lines must be skipped without ending the
    // connection or spoiling what follows.
    s.stream->feed(R"({"type":"welcome","features":["create"]})"
                   "\n"
                   "not json\n\n"
                   R"({"type":"sessions","sessions":[{"id":")");
    // Completes the cut line, then brings a "replayed" that lacks its newline. The client must
    // hold that back, so isReady() stays false until the lone newline arrives.
    s.deliverBytes(sessionA.toUtf8() + R"("}]})"
                                       "\n"
                                       R"({"type":"replayed"})");
    EXPECT_TRUE(s.client.supports("create"));
    EXPECT_TRUE(s.client.sessions().contains(A));
    EXPECT_FALSE(s.client.isReady());
    s.deliverBytes("\n");
    EXPECT_TRUE(s.client.isReady());
}

// The limit is on a line that has not ended yet: exactly maximumPending bytes may wait for a
// newline, and one byte more closes the client.
TEST(DaemonClient, ALineOverTheLimitEndsTheConnection) {
    Scripted s;
    // The pieces must divide maximumPending evenly. Otherwise the last one would already pass the
    // limit and the check before the extra byte would fail.
    const QByteArray piece(256 * 1024, 'x');
    for (qsizetype sent = 0; sent < qsizetype(LineSplitter::maximumPending); sent += piece.size())
        s.stream->feed(piece);
    s.stream->waitUntilDrained();
    s.executor.runPosted();
    EXPECT_FALSE(s.client.isClosed());
    // The closing is waited for with eventually, since no drain and runPosted follow this byte as
    // they do above.
    s.stream->feed("x");
    EXPECT_TRUE(eventually(s.executor, [&] { return s.client.isClosed(); }));
}

TEST(DaemonClient, ADropTooLargeForOneLineIsRefusedBeforeItIsSent) {
    Scripted s;
    s.welcome(R"("drop")");
    const auto count = s.requestCount();
    // Base64 makes four bytes of three: 48 MiB of file is 64 MiB of line.
    EXPECT_EQ(resultOf(s.client.drop(QByteArray((48 << 20) + 1, 'x'), "big.png", A)),
              ChatDrop::failed(ChatDrop::failureMessage("too-large")));
    EXPECT_EQ(s.requestCount(), count);
    EXPECT_FALSE(s.client.isClosed());
}

// Each daemon message updates one part of the client's copy of the state, and signals are sent for
// real changes, not for each message.
TEST(DaemonClient, KeepsTheMirrorOfTheDaemon) {
    Scripted s;
    QSignalSpy sessionsChanged(&s.client, &DaemonClient::sessionsChanged);
    // The second entry's id is no UUID. It is dropped alone, and the valid entry beside it is
    // kept.
    s.deliver(QString(R"({"type":"sessions","sessions":[{"id":"%1","foreground":7,"process":{"name":"zsh"},
        "directory":"/d","title":"T","project":"%2","driver":"phone"},{"id":"bad"}]})")
                  .arg(sessionA, projectP));
    // The empty field is the agent: the foreground process zsh is not one, while "claude" further
    // down is recognised from its process.
    const DaemonClient::Session listed{A, "zsh", 7, "/d", std::nullopt, "T", P, "phone"};
    EXPECT_EQ(s.client.sessions().value(A), listed);
    EXPECT_EQ(s.client.sessions().size(), 1);
    // The same list again notifies nobody.
    s.deliver(QString(R"({"type":"sessions","sessions":[{"id":"%1","foreground":7,"process":{"name":"zsh"},
        "directory":"/d","title":"T","project":"%2","driver":"phone"}]})")
                  .arg(sessionA, projectP));
    EXPECT_EQ(sessionsChanged.count(), 1);

    // "created" for a session already listed must not reset it; the message carries just the id,
    // and the known title, directory and driver stay.
    s.deliver(QString(R"({"type":"created","session":"%1"})").arg(sessionA));
    EXPECT_EQ(s.client.sessions().value(A), listed);
    s.deliver(QString(R"({"type":"title","session":"%1","title":null})").arg(sessionA));
    EXPECT_EQ(s.client.sessions().value(A).title, std::nullopt);
    // A title does not bring an unknown session into being, whereas the foreground message after
    // it does.
    s.deliver(QString(R"({"type":"title","session":"%1","title":"x"})").arg(sessionB));
    EXPECT_FALSE(s.client.sessions().contains(B));
    s.deliver(
        QString(
            R"({"type":"foreground","session":"%1","pid":9,"process":{"name":"claude","executable":"/usr/bin/claude"}})")
            .arg(sessionB));
    EXPECT_EQ(s.client.sessions().value(B), (DaemonClient::Session{B, "claude", 9, {}, AgentKind::claude, {}, {}, {}}));
    s.deliver(QString(R"({"type":"directory","session":"%1"})").arg(sessionB));
    // A driver message without a driver clears the field, as the null title did above.
    s.deliver(QString(R"({"type":"driver","session":"%1"})").arg(sessionA));
    EXPECT_EQ(s.client.sessions().value(A).driver, std::nullopt);
    s.deliver(QString(R"({"type":"exited","session":"%1"})").arg(sessionB));
    EXPECT_FALSE(s.client.sessions().contains(B));

    QSignalSpy reachableChanged(&s.client, &DaemonClient::reachableChanged);
    // Addresses without a port cannot be connected to, so nothing becomes reachable and no signal
    // is sent. Of the three messages the second alone changes the value, which gives the count of
    // 1.
    s.deliver(R"({"type":"addresses","addresses":["10.0.0.1"]})");
    EXPECT_EQ(s.client.reachable(), std::nullopt);
    s.deliver(R"({"type":"addresses","addresses":["10.0.0.1"],"port":7420})");
    s.deliver(R"({"type":"addresses","addresses":["10.0.0.1"],"port":7420})");
    EXPECT_EQ(s.client.reachable(), (DaemonClient::Reachable{{"10.0.0.1"}, 7420}));
    EXPECT_EQ(reachableChanged.count(), 1);

    s.deliver(R"({"type":"devices_pending","devices":[{"id":"d","name":"Phone","public_key":"AAAA"}]})");
    EXPECT_EQ(s.client.pendingDevices(), (std::vector<PendingDevice>{{"d", "Phone", "AAAA", {}}}));
    s.welcome(R"("create","resume")");
    // A later welcome replaces the feature set and does not add to it: "create" and "resume" are
    // gone afterwards.
    s.welcome(R"("drop")");
    EXPECT_EQ(s.client.features(), QSet<QString>{"drop"});

    QSignalSpy ready(&s.client, &DaemonClient::isReadyChanged);
    s.deliver(R"({"type":"replayed"})");
    s.deliver(R"({"type":"replayed"})");
    EXPECT_EQ(ready.count(), 1);
}

// The layout mixes good entries with ones that have bad ids, unknown values or repeats. Bad ids
// drop their own entry, unknown values fall back, and the rest of the project survives.
TEST(DaemonClient, BuildsProjectsFromTheLayout) {
    Scripted s;
    s.deliver(QString(R"({"type":"layout","projects":[
        {"id":"%1","name":"App","path":"/app","icon":"L","icon_dark":"D",
         "sessions":[{"id":"%2","name":"first","task":"%4"},{"id":"nope"},{"id":"%3","resume":{"agent":"codex","title":"t"}},
                     {"id":"%2","resume":{"agent":"unknown"}}],
         "tasks":[{"id":"%4","name":"Fix","branch":"fix","path":"/w","state":"preparing"},
                  {"id":"%1","name":"Odd","branch":"o","path":"/o","state":"weird"},{"id":"x","name":"n","branch":"b","path":"/p"}]},
        {"id":"not-a-uuid","name":"Lost","path":"/lost"}]})")
                  .arg(projectP, sessionA, sessionB, "3C4D5E6F-0000-4000-8000-000000000004"));
    ASSERT_EQ(s.client.projects().size(), 1u);
    const auto& project = s.client.projects().front();
    // The entry "nope" is skipped. The repeated session keeps both places in the order, but its
    // later entry decides the details: that one has no name, no task and an unknown agent, so A
    // ends up in none of the maps.
    EXPECT_EQ(project.sessions, (std::vector<QUuid>{A, B, A}));
    EXPECT_FALSE(project.names.contains(A));  // the later entry has no name
    EXPECT_FALSE(project.sessionTasks.contains(A));
    EXPECT_EQ(project.resumable.value(B), (DaemonClient::Resumable{AgentKind::codex, "t", {}}));
    EXPECT_FALSE(project.resumable.contains(A));
    // The third task is dropped because "x" is no UUID. The second has an unknown state, "weird",
    // and counts as ready.
    ASSERT_EQ(project.tasks.size(), 2u);
    EXPECT_EQ(project.tasks[0].state, DaemonClient::TaskInfo::State::preparing);
    EXPECT_EQ(project.tasks[1].state, DaemonClient::TaskInfo::State::ready);
    EXPECT_EQ(project.tasks[0].worktree(), (GitWorktree{"/w", "fix", {}, "Fix"}));
    EXPECT_EQ(project.iconFor(true), "D");
    EXPECT_EQ(project.iconFor(false), "L");
    // A session is offered for resuming while it has resume details and is not in the live list. B
    // qualifies until "created" makes it live, with no new layout needed.
    EXPECT_EQ(s.client.resumableSessions(project), std::vector<QUuid>{B});
    s.deliver(QString(R"({"type":"created","session":"%1","project":"%2"})").arg(sessionB, projectP));
    EXPECT_TRUE(s.client.resumableSessions(project).empty());
}

// Compares requests in two ways: as the daemon's decoder reads them, and as raw JSON where it
// matters that a key is absent.
TEST(DaemonClient, WritesRequestsTheDaemonReads) {
    Scripted s;
    s.welcome(
        R"("create","create_directory","resume","session_edits","device_approval","drop","complete","transcript_image")");
    // Gives A a known foreground process. Its pid, 4242, must come back in later prompts and keys
    // to A, so that the daemon can tell when another process has taken over.
    s.deliver(QString(R"({"type":"foreground","session":"%1","pid":4242,"process":{"name":"claude"}})").arg(sessionA));

    struct Create {
        DaemonClient::NewSession start;
        std::optional<QString> directory;
        std::optional<int> cols, rows;
        nlohmann::json expected;
    };
    // Optional values are left out, not sent empty: an empty prompt gives no "prompt" key. The
    // size goes as a pair or not at all, so 80 columns without rows and 0 by 24 send neither,
    // while 120 by 40 sends both.
    const Create creates[] = {
        {DaemonClient::NewSession::shell(), {}, {}, {}, {{"type", "create"}, {"project", projectP.toStdString()}}},
        {DaemonClient::NewSession::agentWith(AgentKind::claude, ""),
         "/d",
         80,
         {},
         {{"type", "create"}, {"project", projectP.toStdString()}, {"directory", "/d"}, {"agent", "claude"}}},
        {DaemonClient::NewSession::agentWith(AgentKind::codex, "go"),
         {},
         0,
         24,
         {{"type", "create"}, {"project", projectP.toStdString()}, {"agent", "codex"}, {"prompt", "go"}}},
        {DaemonClient::NewSession::shell(),
         {},
         120,
         40,
         {{"type", "create"}, {"project", projectP.toStdString()}, {"cols", 120}, {"rows", 40}}},
    };
    for (const auto& c : creates) {
        s.client.create(c.start, P, c.directory, c.cols, c.rows);
        nlohmann::json sent = s.lastJson();
        // The id differs on each request, so it is checked by itself and then erased before the
        // rest is compared. QUuid::toString gives lower case, hence toUpper for the form the
        // client sends.
        EXPECT_TRUE(JsonCoding::parseUuid(QString::fromStdString(sent["id"].get<std::string>())));
        EXPECT_EQ(JsonCoding::parseUuid(QString::fromStdString(sent["id"].get<std::string>()))
                      ->toString(QUuid::WithoutBraces)
                      .toUpper()
                      .toStdString(),
                  sent["id"].get<std::string>());
        sent.erase("id");
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(s.lastRequest().type(), "create");
    }

    s.client.rename(A, std::nullopt);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::Rename{sessionA.toStdString(), {}}}));
    // The decoded request shows just that the name is empty; the raw JSON shows that the key was
    // left out and not sent as null.
    EXPECT_FALSE(s.lastJson().contains("name"));
    s.client.closeSession(A);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::Close{sessionA.toStdString()}}));
    s.client.approveDevice("KEY");
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::DeviceApprove{"KEY"}}));
    s.client.denyDevice("KEY");
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::DeviceDeny{"KEY"}}));

    const QString token = s.client.openTranscript(A, AgentKind::claude, "/t.jsonl", [](const ChatTranscriptEvent&) {});
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::TranscriptOpen{
                                   token.toStdString(), sessionA.toStdString(), "claude", "/t.jsonl", 30}}));
    // The position is unsigned in the client but must fit a signed 64-bit number on the wire, so
    // 18446744073709551615 is sent as 9223372036854775807.
    s.client.loadOlder(token, 3, std::numeric_limits<quint64>::max());
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::TranscriptOlder{
                                   token.toStdString(), 3, quint64(std::numeric_limits<qint64>::max()), 80}}));
    s.client.closeTranscript(token);
    s.client.closeTranscript(token);
    // The token is spent once closed, so this sends nothing and the last line is still the close.
    s.client.loadOlder(token, 3, 5);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::TranscriptClose{token.toStdString()}}));
    const auto count = s.requestCount();

    s.client.sendPrompt("hi", A);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::Prompt{s.lastID().toStdString(),
                                                                         sessionA.toStdString(), "hi", true, 4242}}));
    // Typing differs from a prompt in the false flag. B has no known foreground process, so
    // "expect" is left out altogether.
    s.client.typeText("hi", B);
    EXPECT_EQ(
        s.lastRequest(),
        (protocol::ControlRequest{request::Prompt{s.lastID().toStdString(), sessionB.toStdString(), "hi", false, {}}}));
    EXPECT_FALSE(s.lastJson().contains("expect"));
    s.client.sendKeys({"Enter"}, A, {"line"});
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::Keys{
                                   s.lastID().toStdString(), sessionA.toStdString(), {"Enter"}, {"line"}, 4242}}));
    s.client.readScreen(A);
    EXPECT_EQ(s.lastRequest(),
              (protocol::ControlRequest{request::ReadScreen{s.lastID().toStdString(), sessionA.toStdString()}}));
    s.client.drop("png", "a.png", A);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{
                                   request::Drop{s.lastID().toStdString(), sessionA.toStdString(), "a.png", "cG5n"}}));
    s.client.complete(ChatCompletion::Kind::file, "sr", AgentKind::codex, A);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::Complete{
                                   s.lastID().toStdString(), sessionA.toStdString(), "file", "sr", "codex"}}));
    s.client.transcriptImage(A, "/t.jsonl", 77, 2);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::TranscriptImage{
                                   s.lastID().toStdString(), sessionA.toStdString(), "/t.jsonl", 77, 2}}));
    // One request for each of the seven calls since the count was taken: prompt, typed text, keys,
    // screen, drop, completion and image.
    EXPECT_EQ(s.requestCount(), count + 7);
}

// A request the daemon did not announce is answered by the client itself, at once and in the form
// of an ordinary failure, or is silently dropped when it has no result to give.
TEST(DaemonClient, MissingFeaturesSendNothing) {
    Scripted s;
    s.welcome(R"("create")");
    // "create" is announced, but a starting directory needs "create_directory" as well. The call
    // is refused as a whole instead of starting the shell somewhere else.
    EXPECT_EQ(resultOf(s.client.create(DaemonClient::NewSession::shell(), P, QString("/d"))),
              DaemonClient::CreateResult(
                  std::unexpected(DaemonClient::CreateError{DaemonClient::CreateError::Kind::unsupported, {}})));
    EXPECT_EQ(resultOf(s.client.resume(A))->error().kind, DaemonClient::CreateError::Kind::unsupported);
    s.client.rename(A, QString("n"));
    s.client.closeSession(A);
    s.client.approveDevice("K");
    EXPECT_EQ(resultOf(s.client.projectIcon("h")), none<QByteArray>());
    EXPECT_EQ(resultOf(s.client.drop("x", "a", A)), ChatDrop::failed(ChatDrop::failureMessage("unavailable")));
    EXPECT_EQ(resultOf(s.client.complete(ChatCompletion::Kind::command, "", AgentKind::claude, A)),
              std::vector<ChatCompletion>());
    EXPECT_EQ(resultOf(s.client.transcriptImage(A, "/t", 0, 0)), none<QByteArray>());
    EXPECT_EQ(s.requestCount(), 0);
    s.welcome(R"("resume")");
    // Resuming is now supported, but no list or layout has named A, so the client refuses it
    // without asking the daemon.
    EXPECT_EQ(resultOf(s.client.resume(A))->error(),
              (DaemonClient::CreateError{DaemonClient::CreateError::Kind::failed, "unknown-session"}));
    EXPECT_EQ(s.requestCount(), 0);
}

// A pasted picture's text runs to megabytes, and a chat shown fetches dozens at once: each is
// decoded away from the main thread, its answer given from there.
TEST(DaemonClient, APicturesTextIsDecodedAwayFromTheMainThread) {
    Scripted s;
    s.welcome(R"("transcript_image")");
    const QByteArray picture(4 * 1024 * 1024, 'p');
    auto image = s.client.transcriptImage(A, "/t", 1, 0);
    std::atomic<QThread*> answeredOn = nullptr;
    // Attached before the reply is delivered, so with Launch::Sync it runs on the thread that
    // finishes the future. Attached to a finished future, it would run on the test's own thread
    // and prove nothing.
    auto answered = image.then(QtFuture::Launch::Sync,
                               [&](const std::optional<QByteArray>&) { answeredOn = QThread::currentThread(); });
    s.deliver(QString(R"({"type":"transcript_image","id":"%1","data":"%2"})")
                  .arg(s.lastID(), QString::fromLatin1(picture.toBase64())));
    EXPECT_EQ(resultOnceDone(s, image), std::optional<std::optional<QByteArray>>(picture));
    // The image can be seen as finished before its continuation has run. Without this wait the
    // thread could be read while still null.
    answered.waitForFinished();
    EXPECT_NE(answeredOn.load(), QThread::currentThread());
}

// Replies are matched to requests by id, and missing error texts get a default. Requests left
// without a reply end when the fake clock reaches their time-out.
TEST(DaemonClient, MatchesRepliesAndTimesOutOnItsClock) {
    Scripted s;
    s.welcome(R"("create","resume","drop","complete","transcript_image")");
    auto created = s.client.create(DaemonClient::NewSession::shell(), P);
    s.deliver(QString(R"({"type":"create_result","id":"%1","session":"%2"})").arg(s.lastID(), sessionA));
    EXPECT_EQ(resultOf(created), DaemonClient::CreateResult(A));
    // The create result alone puts the session in the mirror, with the project taken from the
    // request, before any list names it.
    EXPECT_EQ(s.client.sessions().value(A), (DaemonClient::Session{A, {}, {}, {}, {}, {}, P, {}}));

    auto failed = s.client.create(DaemonClient::NewSession::shell(), P);
    s.deliver(QString(R"({"type":"create_result","id":"%1"})").arg(s.lastID()));
    EXPECT_EQ(resultOf(failed)->error(),
              (DaemonClient::CreateError{DaemonClient::CreateError::Kind::failed, "unknown"}));

    struct Prompt {
        QString reply;
        std::optional<QString> result;
    };
    // Success is an empty inner result, and a failure is a sentence to show. A refusal with no
    // error code reads the same as an unreachable terminal.
    const Prompt prompts[] = {
        {R"("ok":true)", std::nullopt},
        {R"("ok":false)", "Couldn't reach the terminal."},
        {R"("ok":false,"error":"foreground-changed")", "The agent isn't running in that terminal anymore."},
        {R"("ok":false,"error":"empty")", "There's nothing to send."},
        {R"("ok":false,"error":"ended")", "The terminal has ended."},
    };
    for (const auto& p : prompts) {
        auto sent = s.client.sendPrompt("x", A);
        s.deliver(QString(R"({"type":"prompted","id":"%1",%2})").arg(s.lastID(), p.reply));
        EXPECT_EQ(resultOf(sent), std::optional<std::optional<QString>>(std::in_place, p.result))
            << p.reply.toStdString();
    }

    auto keys = s.client.sendKeys({"Enter"}, A, {});
    s.deliver(QString(R"({"type":"keyed","id":"%1","ok":false})").arg(s.lastID()));
    // Keys give back the bare error code, not a sentence as prompts do, and "unknown" when the
    // daemon names none.
    EXPECT_EQ(resultOf(keys), std::optional<std::optional<QString>>("unknown"));
    auto screen = s.client.readScreen(A);
    s.deliver(QString(R"({"type":"screen","id":"%1","text":"$ "})").arg(s.lastID()));
    EXPECT_EQ(resultOf(screen), std::optional<std::optional<QString>>("$ "));
    auto dropped = s.client.drop("x", "a.png", A);
    s.deliver(QString(R"({"type":"dropped","id":"%1","path":"/tmp/a.png"})").arg(s.lastID()));
    EXPECT_EQ(resultOf(dropped), ChatDrop::saved("/tmp/a.png"));
    auto refused = s.client.drop("x", "a.png", A);
    s.deliver(QString(R"({"type":"dropped","id":"%1","error":"too-large"})").arg(s.lastID()));
    EXPECT_EQ(resultOf(refused), ChatDrop::failed("The image is too large to send."));
    auto completions = s.client.complete(ChatCompletion::Kind::file, "s", AgentKind::claude, A);
    s.deliver(
        QString(R"({"type":"completions","id":"%1","items":[{"text":"src/","detail":"folder"},{"text":"setup"}]})")
            .arg(s.lastID()));
    // The reply's items carry no kind, so the client fills in the one that was asked for.
    EXPECT_EQ(resultOf(completions), (std::vector<ChatCompletion>{{ChatCompletion::Kind::file, "src/", "folder", false},
                                                                  {ChatCompletion::Kind::file, "setup", {}, false}}));
    auto image = s.client.transcriptImage(A, "/t", 1, 0);
    s.deliver(QString(R"({"type":"transcript_image","id":"%1","data":"not base64!"})").arg(s.lastID()));
    // Data that is not base64 ends as a finished, empty result. It too is decoded off the main
    // thread, so it is waited for.
    EXPECT_EQ(resultOnceDone(s, image), none<QByteArray>());

    // No reply: each request ends at its own time-out, and a late reply changes nothing.
    auto late = s.client.sendPrompt("x", A);
    // Kept now, because lastID() gives the id of the newest request and four more follow.
    const QString lateID = s.lastID();
    auto silentKeys = s.client.sendKeys({}, A, {});
    auto silentScreen = s.client.readScreen(A);
    auto silentCreate = s.client.create(DaemonClient::NewSession::shell(), P);
    auto silentDrop = s.client.drop("x", "a", A);
    // All five requests start at the same fake moment. One nanosecond short of 5 s the screen is
    // still pending, and at 5 s it ends; prompt, keys and create have ended by 10 s, and the drop,
    // still open then, by 60 s.
    s.executor.advance(5s - 1ns);
    EXPECT_FALSE(silentScreen.isFinished());
    s.executor.advance(1ns);
    EXPECT_EQ(resultOf(silentScreen), none<QString>());
    s.executor.advance(5s);
    EXPECT_EQ(resultOf(late), std::optional<std::optional<QString>>("Couldn't reach the terminal."));
    EXPECT_EQ(resultOf(silentKeys), std::optional<std::optional<QString>>("no-answer"));
    EXPECT_EQ(resultOf(silentCreate)->error().kind, DaemonClient::CreateError::Kind::unreachable);
    EXPECT_FALSE(silentDrop.isFinished());
    s.executor.advance(50s);
    EXPECT_EQ(resultOf(silentDrop), ChatDrop::failed("Couldn't send the image."));
    // The id is no longer waited for, so this success must neither change the answer already given
    // nor finish the future a second time.
    s.deliver(QString(R"({"type":"prompted","id":"%1","ok":true})").arg(lateID));
    EXPECT_EQ(resultOf(late), std::optional<std::optional<QString>>("Couldn't reach the terminal."));
}

// A chat's pictures coming into sight together on a linked Mac: no more of them are on the
// connection at once than the daemon runs, the others go as answers come, and one answered
// "busy" is asked again; every picture comes.
TEST(DaemonClient, ABurstKeepsWithinTheDaemonsBoundAndABusyAnswerAsksAgain) {
    Scripted s;
    s.welcome(R"("transcript_image")");
    constexpr int pictures = 40, inFlight = 12;
    std::vector<QFuture<std::optional<QByteArray>>> images;
    for (int i = 0; i < pictures; ++i) images.push_back(s.client.transcriptImage(A, "/t.jsonl", 7, i));
    // Each request sent and not answered yet, by id, with its picture's index.
    std::map<std::string, int> outstanding;
    // Counts the requests already noted, so each pass takes in just the new ones. Index read + 1
    // steps over the hello.
    qsizetype read = 0;
    const auto readSent = [&] {
        for (const auto lines = s.stream->sentLines(); read < lines.size() - 1; ++read) {
            const auto sent = nlohmann::json::parse(lines[read + 1].toStdString());
            outstanding[sent.at("id")] = sent.at("index");
        }
    };
    readSent();
    EXPECT_EQ(outstanding.size(), std::size_t(inFlight));

    // Copied before the erase, which would leave a reference to the key dangling.
    const auto refused = outstanding.begin()->first;
    outstanding.erase(outstanding.begin());
    s.deliver(QString::fromStdString(R"({"type":"transcript_image","id":")" + refused + R"(","error":"busy"})"));
    readSent();
    EXPECT_EQ(outstanding.size(), std::size_t(inFlight)) << "the next one took the refused one's place";
    s.executor.advance(100ms);  // asked again, once a place is free
    // After the refusal 12 requests are out, and 27 unsent pictures and the refused one wait: 40
    // answers in all, one a round. Running out of requests early would mean a picture was lost, so
    // the assertion stops there.
    for (int answered = 0; answered < pictures; ++answered) {
        readSent();
        ASSERT_FALSE(outstanding.empty()) << answered;
        EXPECT_LE(outstanding.size(), std::size_t(inFlight));
        const auto [id, index] = *outstanding.begin();
        outstanding.erase(outstanding.begin());
        // The data names the index that was asked for, such as "picture 7", so an answer handed to
        // the wrong future shows up in the final loop.
        s.deliver(QString::fromStdString(R"({"type":"transcript_image","id":")" + id + R"(","data":")" +
                                         ("picture " + QByteArray::number(index)).toBase64().toStdString() + "\"}"));
    }
    for (int i = 0; i < pictures; ++i)
        EXPECT_EQ(resultOnceDone(s, images[i]), std::optional(std::optional("picture " + QByteArray::number(i)))) << i;
}

// Asking again for a hash that is already being fetched joins the request under way. One reply, or
// one time-out, then answers all who wait for it.
TEST(DaemonClient, SharesIconFetchesPerHash) {
    Scripted s;
    s.welcome(R"("project_icons")");
    auto first = s.client.projectIcon("h1");
    auto second = s.client.projectIcon("h1");
    auto third = s.client.projectIcon("h1");
    EXPECT_EQ(s.requestCount(), 1);
    EXPECT_EQ(s.lastRequest(), (protocol::ControlRequest{request::ProjectIcon{"h1"}}));
    s.deliver(R"({"type":"project_icon","hash":"h1","data":"cG5n"})");
    for (const auto& future : {first, second, third})
        EXPECT_EQ(resultOf(future), std::optional<std::optional<QByteArray>>("png"));

    auto silent = s.client.projectIcon("h2");
    auto alsoSilent = s.client.projectIcon("h2");
    // One request for h1 and one for h2, although five calls were made.
    EXPECT_EQ(s.requestCount(), 2);
    s.executor.advance(15s);
    EXPECT_EQ(resultOf(silent), none<QByteArray>());
    EXPECT_EQ(resultOf(alsoSilent), none<QByteArray>());
}

// Batches reach the callback by token, and an error is the last thing a subscription hears.
TEST(DaemonClient, DeliversTranscriptBatchesToTheirSubscription) {
    Scripted s;
    std::vector<ChatTranscriptEvent> events;
    const QString token =
        s.client.openTranscript(A, AgentKind::claude, "/t", [&](const ChatTranscriptEvent& e) { events.push_back(e); });
    s.deliver(QString(R"({"type":"transcript","id":"%1","kind":"older"})").arg(token));
    // This message adds no event: the one after "older" is the append below.
    s.deliver(QString(R"({"type":"transcript","id":"%1","kind":"snapshot"})").arg(token));
    s.deliver(
        QString(
            R"({"type":"transcript","id":"%1","kind":"append","epoch":2,"start":5,"more":true,"rows":[{"at":5,"row":{"a":1}}]})")
            .arg(token));
    s.deliver(R"({"type":"transcript","id":"other","kind":"append"})");
    // Ends the subscription, so the append that follows is dropped. With no error given, the
    // reason becomes "unknown".
    s.deliver(QString(R"({"type":"transcript_error","id":"%1"})").arg(token));
    s.deliver(QString(R"({"type":"transcript","id":"%1","kind":"append"})").arg(token));
    ASSERT_EQ(events.size(), 3u);
    // Epoch, rows, start and the "more" flag are missing from the message and fall back to 0,
    // none, 0 and false.
    EXPECT_EQ(events[0], ChatTranscriptEvent::batch({TranscriptBatch::Kind::older, 0, {}, 0, false}));
    EXPECT_EQ(events[1],
              ChatTranscriptEvent::batch({TranscriptBatch::Kind::append, 2, {{5, JSON::object({{"a", 1}})}}, 5, true}));
    EXPECT_EQ(events[2], ChatTranscriptEvent::failed("unknown"));
}

// Sets up one waiter of several kinds, along with a pending device and the ready state, then ends
// the stream to see each waiter answered and that state cleared.
TEST(DaemonClient, TheConnectionEndAnswersEveryWaiterOnce) {
    Scripted s;
    s.welcome(R"("create","project_icons")");
    s.deliver(R"({"type":"devices_pending","devices":[{"id":"d","name":"Phone","public_key":"AAAA"}]})");
    s.deliver(R"({"type":"replayed"})");
    std::vector<ChatTranscriptEvent> events;
    s.client.openTranscript(A, AgentKind::claude, "/t", [&](const ChatTranscriptEvent& e) { events.push_back(e); });
    auto prompt = s.client.sendPrompt("x", A);
    auto icon = s.client.projectIcon("h");
    auto created = s.client.create(DaemonClient::NewSession::shell(), P);
    const auto sentBefore = s.requestCount();

    s.stream->close();  // the daemon went away
    ASSERT_TRUE(eventually(s.executor, [&] { return s.client.isClosed(); }));
    // Closing again after the stream's end must do nothing more; the transcript callback would
    // otherwise hear its failure twice.
    s.client.close();
    EXPECT_FALSE(s.client.isReady());
    EXPECT_TRUE(s.client.pendingDevices().empty());
    EXPECT_EQ(resultOf(prompt), std::optional<std::optional<QString>>("Couldn't reach the terminal."));
    EXPECT_EQ(resultOf(icon), none<QByteArray>());
    EXPECT_EQ(resultOf(created)->error().kind, DaemonClient::CreateError::Kind::unreachable);
    EXPECT_EQ(events, std::vector<ChatTranscriptEvent>{ChatTranscriptEvent::failed("unavailable")});

    // A closed client answers at once and sends nothing; a transcript fails in a later turn.
    EXPECT_EQ(resultOf(s.client.sendKeys({}, A, {})), std::optional<std::optional<QString>>("no-answer"));
    EXPECT_EQ(resultOf(s.client.readScreen(A)), none<QString>());
    events.clear();
    const QString token =
        s.client.openTranscript(A, AgentKind::claude, "/t", [&](const ChatTranscriptEvent& e) { events.push_back(e); });
    // The failure is posted instead of called from inside openTranscript, so the caller already
    // holds the token when it is told.
    EXPECT_TRUE(events.empty());
    s.executor.runPosted();
    EXPECT_EQ(events, std::vector<ChatTranscriptEvent>{ChatTranscriptEvent::failed("unavailable")});
    s.client.loadOlder(token, 0, 0);
    s.client.closeTranscript(token);
    EXPECT_EQ(s.requestCount(), sentBefore);
    // Goes past the time-outs of the requests above. A timer left running for one already answered
    // would go off here and try to answer it again.
    s.executor.advance(60s);
}

// Matches whole names as they are: a capital letter, a path, the leading dash of a login shell or
// an empty name makes it no shell.
TEST(DaemonClient, IsShellIsExact) {
    for (const char* shell :
         {"zsh", "bash", "sh", "fish", "dash", "ksh", "tcsh", "csh", "nu", "elvish", "xonsh", "pwsh", "login"})
        EXPECT_TRUE(DaemonClient::isShell(shell)) << shell;
    for (const char* other : {"Zsh", "/bin/zsh", "-zsh", "node", ""})
        EXPECT_FALSE(DaemonClient::isShell(other)) << other;
}
