// The daemon handle against a scripted daemon, on the fake clock: what real daemons never
// send, the time-outs, and the exact lines written (read back with the daemon's decoder).

#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/tests/TerminalTestSupport.h"
#include "TolvaCore/Json/JsonCoding.h"
#include "Terminal/Daemon/ControlRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <semaphore>

using namespace terminal_test;
using protocol::ControlRequest;

namespace {

const QUuid first = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
const QUuid second = QUuid::fromString(QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
// Mostly a project's id, but some tests also use it as the id of a session.
const QUuid project = QUuid::fromString(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));

// Gives an id the spelling it has in the requests, so tests can compare it directly with their
// session members.
std::string uuid(const QUuid& id) { return JsonCoding::uuidText(id).toStdString(); }

// Joins a handle to a scripted daemon in one temporary directory. The test plays the daemon by
// hand, one accept, read or write at a time, and the handle's timers follow the fake executor, so
// a time-out comes only when a test advances the clock. What the handle announces is written to
// the log as text, which lets a test check the order as well as the content.
class Harness {
public:
    // The own login session defaults to 1, so a welcome with login_session 2 comes from another
    // login and one with 1 does not. The launcher's callback returns false and starts nothing, as
    // the scripted daemon is already there.
    explicit Harness(bool remote = false, std::optional<qint32> ownLogin = 1)
        : directory(shortTemporaryDirectory()), daemon(directory.path()),
          handle(QStringLiteral("/opt/tolva/tolvad"), directory.path(),
                 {DaemonLauncher::External{[](std::stop_token) { return false; }}},
                 {remote, [] { return std::optional<QString>(QStringLiteral("current")); }, std::chrono::seconds(3),
                  ownLogin, &executor, std::make_shared<RecordingSleeper>()}) {
        // The slots are connected before start(), so the announcements of the first connection are
        // heard too.
        QObject::connect(&handle, &TerminalDaemon::onSignal,
                         [this](const QUuid&, std::optional<bool>, const std::optional<QString>& key) {
                             // A key beginning with "sync-" is the end mark of a play() batch. It
                             // is kept out of the log, so that expected logs need not mention it.
                             if (key && key->startsWith(u"sync-"))
                                 synced = *key;
                             else
                                 log.push_back("signal");
                         });
        QObject::connect(&handle, &TerminalDaemon::onForegroundChange,
                         [this](const QUuid& s) { log.push_back("foreground " + uuid(s)); });
        QObject::connect(&handle, &TerminalDaemon::onSessionCreated,
                         [this](const QUuid& s, bool) { log.push_back("created " + uuid(s)); });
        QObject::connect(&handle, &TerminalDaemon::onSessionEnded,
                         [this](const QUuid& s) { log.push_back("ended " + uuid(s)); });
        QObject::connect(&handle, &TerminalDaemon::onDriverChange,
                         [this](const QUuid& s, const std::optional<TerminalDaemon::PhoneDriver>& d) {
                             log.push_back("driver " + uuid(s) + " " + (d ? d->name.toStdString() : "none"));
                         });
        QObject::connect(&handle, &TerminalDaemon::onDirectoryChange, [this](const QUuid& s, const QString& d) {
            log.push_back("directory " + uuid(s) + " " + d.toStdString());
        });
        QObject::connect(&handle, &TerminalDaemon::onConnectionChange,
                         [this](bool up) { log.push_back(up ? "connected" : "disconnected"); });
        QObject::connect(&handle, &TerminalDaemon::onSessionsLost,
                         [this](const QList<QUuid>& lost) { log.push_back("lost " + std::to_string(lost.size())); });
        QObject::connect(&handle, &TerminalDaemon::onEarlierLogin,
                         [this](int count) { log.push_back("earlier login " + std::to_string(count)); });
    }
    ~Harness() {
        // The link works on a thread of its own, so it is stopped and waited for while the members
        // it may still reach exist. A test that has disconnected has no link left, and nothing is
        // waited for.
        if (const auto link = handle.link()) {
            link->stop();
            EXPECT_TRUE(link->waitUntilFinished(patience));
        }
    }

    // Starts the handle and plays a welcome with these features and login session.
    void connect(const std::string& features, const std::string& extra = "") {
        // A failed ASSERT in here returns from this helper only. The test itself goes on, and its
        // later checks then fail as well.
        handle.start([](const QByteArray&, bool) {});
        ASSERT_TRUE(daemon.accept());
        // Takes the client's opening line off the connection. Left there, it would be read by
        // next() as the first request.
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(R"({"type":"welcome","protocol":1,"version":"9","features":[)" + features + "]" +
                                     extra + "}"));
        ASSERT_TRUE(waitUntil([&] { return handle.isConnected(); }, &executor));
        // Drops "connected" and whatever else the welcome set off, so that a test's log starts
        // empty.
        log.clear();
    }
    // Does not call start(): the handle dials again by itself. The log is not cleared here, so a
    // test can count announcements over both connections.
    void reconnect(const std::string& features, const std::string& extra = "") {
        daemon.drop();
        // The loss has to be noticed first. Otherwise isConnected() could still be true from the
        // old connection, and the last wait would end before the new welcome was read.
        ASSERT_TRUE(waitUntil([&] { return !handle.isConnected(); }, &executor));
        ASSERT_TRUE(daemon.accept());
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(R"({"type":"welcome","protocol":1,"features":[)" + features + "]" + extra + "}"));
        ASSERT_TRUE(waitUntil([&] { return handle.isConnected(); }, &executor));
    }
    // Plays event lines and waits until the handle has applied them all.
    void play(const std::vector<std::string>& lines) {
        // The handle applies lines in order, so once this batch's mark has come back, the lines
        // before it have been applied. The number makes each key new; with a fixed key, the mark
        // of the batch before would end the wait at once.
        const std::string key = "sync-" + std::to_string(++syncs);
        for (const auto& line : lines) ASSERT_TRUE(daemon.writeLine(line));
        // The mark names a session that the handle need not know, because signals are passed on
        // for unknown sessions too. It works before any welcome as well.
        ASSERT_TRUE(daemon.writeLine(R"({"type":"signal","session":")" + uuid(first) + R"(","key":")" + key + "\"}"));
        ASSERT_TRUE(waitUntil([&] { return synced.toStdString() == key; }, &executor));
    }
    // The next request line, decoded as the daemon decodes it.
    std::optional<ControlRequest> request(std::chrono::milliseconds timeout = patience) {
        // Both silence and an unreadable line give nullopt, but only the second fails the test
        // here. lastLine is set on success alone, so it holds the text of the request last
        // returned.
        const auto line = daemon.readLine(timeout);
        if (!line) return std::nullopt;
        auto decoded = ControlRequest::deserialize(*line);
        EXPECT_TRUE(decoded) << *line;
        if (!decoded) return std::nullopt;
        lastLine = *line;
        return *decoded;
    }
    // Takes one request off the connection and expects it to be a T. On silence or another kind it
    // records a failure and returns a default T, so the caller can go on without reading an empty
    // optional. The request is used up either way.
    template <class T>
    T next() {
        const auto decoded = request();
        EXPECT_TRUE(decoded && std::holds_alternative<T>(decoded->value)) << lastLine;
        return decoded && std::holds_alternative<T>(decoded->value) ? std::get<T>(decoded->value) : T{};
    }
    // Waits 100 ms of real time, which the fake clock does not shorten. A line that does arrive is
    // consumed, so a later next() will not see it.
    bool silent() { return !daemon.readLine(100ms); }
    // QFuture::result() blocks until there is a result, so a future is waited for here first, with
    // the executor running, unless a play() has already shown that its answer was applied.
    template <class T>
    bool settle(const QFuture<T>& future) {
        return waitUntil([&] { return future.isFinished(); }, &executor);
    }

    // Members are built in this order and destroyed in reverse. The daemon needs the directory's
    // path and the handle the executor's address, so the handle comes after them and is gone
    // before them.
    QTemporaryDir directory;
    ScriptedDaemon daemon;
    Platform::FakeMainExecutor executor;
    TerminalDaemon handle;
    std::vector<std::string> log;
    QString synced;
    std::string lastLine;
    int syncs = 0;
};

// An empty string gives a valid list without sessions, which is how a test says that the daemon
// runs none.
std::string sessionsLine(const std::string& entries) { return R"({"type":"sessions","sessions":[)" + entries + "]}"; }

// The extra members are pasted right behind the id, so the text must be empty or begin with a
// comma.
std::string entry(const QUuid& id, const std::string& members = "") {
    return R"({"id":")" + uuid(id) + "\"" + members + "}";
}

// Passes three gates in turn: no connection, a welcome of protocol 2, and protocol 1 without the
// feature. A refused request returns a future that is already finished, so result() is read
// without waiting. Each kind refuses in its own form: a reason, an empty list or a failed drop.
TEST(TerminalDaemon, RequestsNeedAWelcomeOfProtocolOneAndTheirFeature) {
    Harness harness;
    EXPECT_EQ(harness.handle.prompt("x", first, true, std::nullopt).result(), QStringLiteral("unavailable"));
    harness.handle.start([](const QByteArray&, bool) {});
    ASSERT_TRUE(harness.daemon.accept());
    ASSERT_TRUE(harness.daemon.readLine());
    harness.play({R"({"type":"welcome","protocol":2,"features":["prompt","keys"]})"});
    EXPECT_FALSE(harness.handle.isConnected());
    EXPECT_EQ(harness.handle.prompt("x", first, true, std::nullopt).result(), QStringLiteral("unavailable"));
    // A second welcome on the same connection is enough. Having turned down protocol 2, the handle
    // still takes protocol 1 without dialling again.
    harness.play({R"({"type":"welcome","protocol":1,"features":["keys"]})"});
    EXPECT_TRUE(harness.handle.isConnected());
    EXPECT_EQ(harness.handle.prompt("x", first, true, std::nullopt).result(), QStringLiteral("unavailable"));
    EXPECT_TRUE(harness.handle.complete("file", "a", "claude", first).result().empty());
    EXPECT_EQ(harness.handle.drop("png", "a.png", first).result(),
              ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unavailable"))));
    // Shows that the refusals were made on this side: not one line reached the daemon.
    EXPECT_TRUE(harness.silent());
    // Reading the screen rides on "keys".
    const auto screen = harness.handle.readScreen(first);
    const auto read = harness.next<ControlRequest::ReadScreen>();
    EXPECT_EQ(read.session, uuid(first));
    harness.play({R"({"type":"screen","id":")" + read.id + R"(","text":"$ "})"});
    EXPECT_EQ(screen.result(), QStringLiteral("$ "));
}

// Requests of several kinds are all left waiting and then answered in one batch, so that an answer
// can reach its own future only through the id.
TEST(TerminalDaemon, RequestLinesCarryTheirMembersAndAnswersMatchById) {
    Harness harness;
    harness.connect(R"("prompt","keys","complete","transcript_image","drop")");

    const auto typed = harness.handle.prompt("ls", first, false, std::nullopt);
    const auto prompt = harness.next<ControlRequest::Prompt>();
    // The raw line is searched because the decoded optional alone would not show whether the key
    // had been left out. Without an expected pid the line must not contain the word at all.
    EXPECT_EQ(harness.lastLine.find("expect"), std::string::npos);
    EXPECT_EQ(prompt, (ControlRequest::Prompt{prompt.id, uuid(first), "ls", false, std::nullopt}));
    // An id without lower-case letters is unchanged by toUpper().
    EXPECT_EQ(QString::fromStdString(prompt.id), QString::fromStdString(prompt.id).toUpper());
    const auto submitted = harness.handle.prompt("go", first, true, 42);
    const auto expecting = harness.next<ControlRequest::Prompt>();
    EXPECT_EQ(expecting.expect, 42);
    EXPECT_NE(harness.lastLine.find(R"("expect":42)"), std::string::npos);

    const auto keys = harness.handle.pressKeys({"Enter"}, first, {"> 1. Yes"}, std::nullopt);
    const auto pressed = harness.next<ControlRequest::Keys>();
    EXPECT_EQ(pressed.keys, std::vector<std::string>{"Enter"});
    EXPECT_EQ(pressed.screen, std::vector<std::string>{"> 1. Yes"});
    const auto completion = harness.handle.complete("command", "/he", "codex", first);
    const auto complete = harness.next<ControlRequest::Complete>();
    EXPECT_EQ(complete, (ControlRequest::Complete{complete.id, uuid(first), "command", "/he", "codex"}));
    const auto image = harness.handle.transcriptImage(first, "/t.jsonl", 77, 2);
    const auto imageRequest = harness.next<ControlRequest::TranscriptImage>();
    EXPECT_EQ(imageRequest, (ControlRequest::TranscriptImage{imageRequest.id, uuid(first), "/t.jsonl", 77, 2}));
    // Asked in order to be answered with "AAE", three characters where padded base64 comes in
    // fours. The result is then nullopt and not a half-read picture, while the "AAEC" of the
    // request before gives the bytes 0, 1 and 2.
    const auto badImage = harness.handle.transcriptImage(first, "/t.jsonl", 77, 3);
    const auto badImageRequest = harness.next<ControlRequest::TranscriptImage>();
    const auto dropped = harness.handle.drop(QByteArray("\x89PNG", 4), "a b.png", first);
    const auto drop = harness.next<ControlRequest::Drop>();
    // Four bytes are one full group of three and one byte over, hence eight characters ending in
    // two equals signs.
    EXPECT_EQ(drop.data, "iVBORw==");
    EXPECT_EQ(drop.name, "a b.png");
    const auto refused = harness.handle.drop("x", "b.png", first);
    const auto refusedDrop = harness.next<ControlRequest::Drop>();

    // The first answer has an id that nobody asked with and must change nothing. The others test
    // which member decides: ok true wins over an error, ok false without an error becomes
    // "unknown", a drop's path wins over its error, and a drop with neither fails as "unknown".
    harness.play({
        R"({"type":"prompted","id":"no-such-id","ok":true})",
        R"({"type":"prompted","id":")" + prompt.id + R"(","ok":false})",
        R"({"type":"prompted","id":")" + expecting.id + R"(","ok":true,"error":"ignored"})",
        R"({"type":"keyed","id":")" + pressed.id + R"(","ok":false,"error":"screen-changed"})",
        R"({"type":"completions","id":")" + complete.id + R"(","items":[{"text":"/help","detail":"Help"}]})",
        R"({"type":"transcript_image","id":")" + imageRequest.id + R"(","data":"AAEC"})",
        R"({"type":"transcript_image","id":")" + badImageRequest.id + R"(","data":"AAE"})",
        R"({"type":"dropped","id":")" + drop.id + R"(","path":"/tmp/x.png","error":"too-large"})",
        R"({"type":"dropped","id":")" + refusedDrop.id + R"("})",
    });
    EXPECT_EQ(typed.result(), QStringLiteral("unknown"));
    // A prompt's result is the reason it failed, so nullopt is the good outcome. For a picture,
    // nullopt means that there is none.
    EXPECT_EQ(submitted.result(), std::nullopt);
    EXPECT_EQ(keys.result(), QStringLiteral("screen-changed"));
    EXPECT_EQ(completion.result(), (std::vector<TerminalDaemon::Completion>{{"/help", "Help"}}));
    EXPECT_EQ(image.result(), QByteArray("\x00\x01\x02", 3));
    EXPECT_EQ(badImage.result(), std::nullopt);
    EXPECT_EQ(dropped.result(), ChatDrop::saved(QStringLiteral("/tmp/x.png")));
    EXPECT_EQ(refused.result(), ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unknown"))));
}

// One request of each of the six kinds, waiting.
struct SixRequests {
    // The futures are initialised in the order they are declared, so the six requests are also
    // made in that order. A test may therefore read the prompt first.
    explicit SixRequests(TerminalDaemon& handle)
        : prompt(handle.prompt("x", first, true, std::nullopt)),
          keys(handle.pressKeys({"escape"}, first, {}, std::nullopt)), screen(handle.readScreen(first)),
          completion(handle.complete("file", "a", "claude", first)), image(handle.transcriptImage(first, "/t", 1, 0)),
          drop(handle.drop("x", "a.png", first)) {}

    // The tests unpack this struct by position. prompt, keys and screen share one type, so
    // swapping two of them would still compile and would mix up what is expected of each.
    QFuture<std::optional<QString>> prompt, keys, screen;
    QFuture<std::vector<TerminalDaemon::Completion>> completion;
    QFuture<std::optional<QByteArray>> image;
    QFuture<ChatDrop> drop;
};

// Nobody answers, and only the fake clock moves. Each time-out counts from the asking, which is
// the same moment for all six, so one clock can step through them.
TEST(TerminalDaemon, EachRequestEndsWithItsOwnResultAtItsTimeOut) {
    Harness harness;
    harness.connect(R"("prompt","keys","complete","transcript_image","drop")");
    const SixRequests waiting(harness.handle);
    const auto& [prompt, keys, screen, completion, image, drop] = waiting;
    // Only the prompt's id is needed, for the late answer at the end. The other five requests stay
    // unread.
    const auto promptId = harness.next<ControlRequest::Prompt>().id;

    struct Step {
        std::chrono::seconds at;
        std::function<bool()> finished;
    };
    // Must be in rising order, because the loop advances the clock by the difference between one
    // step and the next.
    const std::vector<Step> steps = {
        {5s, [&] { return prompt.isFinished() && screen.isFinished() && completion.isFinished(); }},
        {10s, [&] { return keys.isFinished(); }},
        {30s, [&] { return image.isFinished(); }},
        {60s, [&] { return drop.isFinished(); }},
    };
    auto elapsed = 0s;
    for (const auto& step : steps) {
        // Stops 1 ms short of the step, then goes over it. From 5 s to 10 s the clock moves 10000
        // - 5000 - 1 = 4999 ms, where keys must still wait, and then 1 ms more, where they must
        // have ended.
        harness.executor.advance(step.at - elapsed - 1ms);
        EXPECT_FALSE(step.finished()) << step.at.count();
        harness.executor.advance(1ms);
        EXPECT_TRUE(step.finished()) << step.at.count();
        elapsed = step.at;
    }
    // Prompts and keys tell a time-out ("no-answer") from a lost link ("disconnected"). The other
    // four end in the same way in both cases, as the next test shows.
    EXPECT_EQ(prompt.result(), QStringLiteral("no-answer"));
    EXPECT_EQ(keys.result(), QStringLiteral("no-answer"));
    EXPECT_EQ(screen.result(), std::nullopt);
    EXPECT_TRUE(completion.result().empty());
    EXPECT_EQ(image.result(), std::nullopt);
    EXPECT_EQ(drop.result(), ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unreachable"))));
    // A late answer finds nobody waiting.
    harness.play({R"({"type":"prompted","id":")" + promptId + R"(","ok":true})"});
    EXPECT_EQ(prompt.result(), QStringLiteral("no-answer"));
}

// The test does not advance the clock, so it is the loss that ends the futures and not their
// time-outs.
TEST(TerminalDaemon, LosingTheLinkEndsEveryWaitingRequest) {
    Harness harness;
    harness.connect(R"("prompt","keys","complete","transcript_image","drop")");
    const SixRequests waiting(harness.handle);
    const auto& [prompt, keys, screen, completion, image, drop] = waiting;
    harness.daemon.drop();
    // The drop was asked last and has the longest time-out, so it is the one waited for. The other
    // results are read straight after it.
    ASSERT_TRUE(harness.settle(drop));
    EXPECT_EQ(prompt.result(), QStringLiteral("disconnected"));
    EXPECT_EQ(keys.result(), QStringLiteral("disconnected"));
    EXPECT_EQ(screen.result(), std::nullopt);
    EXPECT_TRUE(completion.result().empty());
    EXPECT_EQ(image.result(), std::nullopt);
    EXPECT_EQ(drop.result(), ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("unreachable"))));
}

// A chat's pictures coming into sight together: no more of them are on the connection at once
// than the daemon runs, the others go as answers come, and one answered "busy" is asked
// again; every picture comes.
TEST(TerminalDaemon, ABurstKeepsWithinTheDaemonsBoundAndABusyAnswerAsksAgain) {
    Harness harness;
    harness.connect(R"("transcript_image")");
    constexpr int pictures = 40;
    // Must equal the handle's own bound: exactly this many requests are read before silence is
    // expected. With 40 pictures, 28 are left waiting for a place.
    constexpr int inFlight = 12;
    std::vector<QFuture<std::optional<QByteArray>>> images;
    for (int i = 0; i < pictures; ++i) images.push_back(harness.handle.transcriptImage(first, "/t.jsonl", 7, i));
    // The requests now on the connection, oldest first. Its front is the one answered next.
    std::deque<ControlRequest::TranscriptImage> outstanding;
    auto readOne = [&] { outstanding.push_back(harness.next<ControlRequest::TranscriptImage>()); };
    for (int i = 0; i < inFlight; ++i) readOne();
    EXPECT_TRUE(harness.silent());

    const auto refused = outstanding.front();
    outstanding.pop_front();
    harness.play({R"({"type":"transcript_image","id":")" + refused.id + R"(","error":"busy"})"});
    readOne();
    // The refusal freed a place, and it went to the next picture in line, index 12, not to the
    // refused one. Picture 0 is not given up, so its future stays open.
    EXPECT_EQ(outstanding.back().index, quint64(inFlight));
    EXPECT_FALSE(images[0].isFinished());
    // Asked again after a moment, first once a place is free.
    harness.executor.advance(100ms);
    // The wait of the refused request is over, but twelve others are out again, so it may not be
    // sent yet.
    EXPECT_TRUE(harness.silent());
    // Hides the session id of the same name for the rest of this test. play() is not affected,
    // because it uses the one outside.
    const auto first = outstanding.front();
    outstanding.pop_front();
    harness.play({R"({"type":"transcript_image","id":")" + first.id + R"(","data":")" +
                  ("picture " + QByteArray::number(first.index)).toBase64().toStdString() + "\"}"});
    readOne();
    // The repeated request goes ahead of picture 13, which has not been asked for yet, and it
    // keeps its id, so its answer still finds the first future.
    EXPECT_EQ(outstanding.back().id, refused.id);

    // sent counts pictures, not requests. Numbers 0 to 12 have gone out, which makes 13, and the
    // repeat is not counted. Each answer then lets one new picture out until all 40 have been
    // sent, after which the loop only works off the rest. Reading on beyond that would wait for a
    // request that does not come.
    for (int sent = inFlight + 1; !outstanding.empty();) {
        const auto answering = outstanding.front();
        outstanding.pop_front();
        const QByteArray picture = "picture " + QByteArray::number(answering.index);
        harness.play({R"({"type":"transcript_image","id":")" + answering.id + R"(","data":")" +
                      picture.toBase64().toStdString() + "\"}"});
        if (sent < pictures) {
            readOne();
            ++sent;
        }
    }
    // Each picture's bytes hold its own index, so an answer handed to the wrong future would show.
    for (int i = 0; i < pictures; ++i) {
        ASSERT_TRUE(harness.settle(images[i]));
        EXPECT_EQ(images[i].result(), "picture " + QByteArray::number(i)) << i;
    }
}

TEST(TerminalDaemon, ADropTooLargeForOneLineIsRefusedBeforeItIsSent) {
    Harness harness;
    harness.connect(R"("drop")");
    // Base64 makes four bytes of three: 48 MiB of file is 64 MiB of line.
    const QByteArray file((48 << 20) + 1, 'x');
    EXPECT_EQ(harness.handle.drop(file, "big.png", first).result(),
              ChatDrop::failed(ChatDrop::failureMessage(QStringLiteral("too-large"))));
    EXPECT_TRUE(harness.silent());
    // The refusal costs this one drop only. The connection stays up for other requests.
    EXPECT_TRUE(harness.handle.isConnected());
}

// The port serves as a label: a status has no request id, so the tests tell one from another by
// this number.
std::string statusLine(int port) {
    return R"({"type":"network","status":{"enabled":true,"port":)" + std::to_string(port) +
           R"(,"listening":true,"public_key":"k","hostname":"mac","devices":[]}})";
}

// Statuses carry no id, so the handle can only give each to the request that has waited longest. A
// waiter left out of the queue or put in the wrong place would shift all the answers after it.
TEST(TerminalDaemon, NetworkRequestsTakeTheStatusesInTheOrderTheyAsked) {
    Harness harness;
    // Without a connection the future is finished from the start, with nothing in it.
    EXPECT_EQ(harness.handle.network(std::nullopt, std::nullopt, std::nullopt).result(), std::nullopt);
    harness.connect(R"("network","pairing_cancel")");
    // Were this status kept for later, the request below would get port 1 instead of 2.
    harness.play({statusLine(1)});  // nobody waits: nothing happens

    // Without an on or off this is a mere question, so the port and the networks given are left
    // out and the bare line goes out.
    const auto first = harness.handle.network(std::nullopt, 9, QStringList{"lan"});
    EXPECT_TRUE(std::holds_alternative<ControlRequest::NetworkStatus>(harness.request()->value));
    EXPECT_EQ(harness.lastLine, R"({"type":"network_status"})");
    // The networks are missing from the request below because this welcome does not offer
    // "network_select". The next test offers it and finds them in the line.
    const auto second = harness.handle.network(true, 7070, QStringList{"lan", "tailscale"});
    EXPECT_EQ(harness.next<ControlRequest::NetworkEnable>(), (ControlRequest::NetworkEnable{true, 7070, std::nullopt}));
    // Both answers come in one batch, and the older request must get the first.
    harness.play({statusLine(2), statusLine(3)});
    EXPECT_EQ(first.result()->port, 2);
    EXPECT_EQ(second.result()->port, 3);

    const auto relay = harness.handle.configureRelay(QUrl("wss://relay.example/v1?x=1"), "token");
    EXPECT_EQ(harness.next<ControlRequest::RelayConfigure>(),
              (ControlRequest::RelayConfigure{"wss://relay.example/v1?x=1", "token"}));
    const auto off = harness.handle.disableRelay();
    EXPECT_TRUE(std::holds_alternative<ControlRequest::RelayDisable>(harness.request()->value));
    const auto revoked = harness.handle.revokeDevice("d1");
    EXPECT_EQ(harness.next<ControlRequest::DeviceRevoke>().device, "d1");

    harness.handle.offerPairing("P", QByteArray(32, '\xff'), 600);
    const auto offer = harness.next<ControlRequest::PairingOffer>();
    // 32 bytes are ten groups of three, or 40 characters, and two bytes over, which add three
    // characters and one equals sign: 44 in all.
    EXPECT_EQ(offer.secret.size(), 44u);
    EXPECT_TRUE(offer.secret.ends_with("="));
    EXPECT_EQ(offer.seconds, 600u);
    harness.handle.cancelPairing("P");
    EXPECT_EQ(harness.next<ControlRequest::PairingCancel>().id, "P");

    // Losing the link answers every waiting one with nothing.
    harness.daemon.drop();
    // revoked was asked last of the three, so the two before it are read without a wait of their
    // own.
    ASSERT_TRUE(harness.settle(revoked));
    EXPECT_EQ(relay.result(), std::nullopt);
    EXPECT_EQ(off.result(), std::nullopt);
    EXPECT_EQ(revoked.result(), std::nullopt);
}

TEST(TerminalDaemon, ChoosingNetworksAndCancellingPairingsNeedTheirFeatures) {
    Harness harness;
    harness.connect(R"("network","network_select")");
    // The list of networks now goes out. The port was not given and stays absent, so the daemon is
    // not told to change it.
    const auto chosen = harness.handle.network(true, std::nullopt, QStringList{"lan"});
    EXPECT_EQ(harness.next<ControlRequest::NetworkEnable>(),
              (ControlRequest::NetworkEnable{true, std::nullopt, std::vector<std::string>{"lan"}}));
    // "network" alone does not cover cancelling: without "pairing_cancel" nothing is written.
    harness.handle.cancelPairing("P");
    EXPECT_TRUE(harness.silent());
}

// The list belongs to one connection. Losing it empties the list and also announces that, so a
// listener that only follows the signal ends with 1 and then 0 devices and need not ask again.
TEST(TerminalDaemon, PendingDevicesAreKeptForTheConnection) {
    Harness harness;
    std::vector<std::size_t> announced;
    std::vector<QString> added;
    QObject::connect(&harness.handle, &TerminalDaemon::onDevicesPending,
                     [&](const std::vector<PendingDevice>& devices) { announced.push_back(devices.size()); });
    QObject::connect(&harness.handle, &TerminalDaemon::onAccountDeviceAdded,
                     [&](const PairedDevice& device, const std::optional<QString>&, bool pending) {
                         added.push_back(device.name + (pending ? " pending" : ""));
                     });
    harness.connect(R"("network")");
    harness.play(
        {R"({"type":"devices_pending","devices":[{"id":"p","name":"Web","public_key":"AAAA"}]})",
         R"({"type":"account_device_added","pending":true,"device":{"id":"d","name":"Pixel","paired_at":1}})"});
    EXPECT_EQ(harness.handle.pendingDevices().size(), 1u);
    EXPECT_EQ(added, std::vector<QString>{"Pixel pending"});
    harness.daemon.drop();
    ASSERT_TRUE(waitUntil([&] { return !harness.handle.isConnected(); }, &harness.executor));
    EXPECT_TRUE(harness.handle.pendingDevices().empty());
    EXPECT_EQ(announced, (std::vector<std::size_t>{1, 0}));
}

TEST(TerminalDaemon, SessionListsAnnounceDirectoriesDriversAndLaterForegrounds) {
    Harness harness;
    // With "upgrade" the handle does not shut down an idle daemon of its own login, so the list
    // may run empty at the end of this test.
    harness.connect(R"("upgrade")");
    harness.play({sessionsLine(entry(first, R"(,"directory":"/a","driver":"Phone")") + "," + entry(second))});
    EXPECT_EQ(harness.handle.sessions().size(), 2);
    // Only first has something to tell. second has neither a directory nor a driver, and the list
    // itself does not announce foregrounds.
    std::vector<std::string> expected{"directory " + uuid(first) + " /a", "driver " + uuid(first) + " Phone"};
    EXPECT_EQ(harness.log, expected);
    harness.log.clear();

    // Updates of unknown sessions change nothing; agent titles and signals still pass.
    harness.play({R"({"type":"foreground","session":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","pid":5})",
                  R"({"type":"signal","session":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","key":"x"})",
                  R"({"type":"foreground","session":")" + uuid(second) + R"(","pid":7,"process":{"name":"vim"}})"});
    EXPECT_EQ(harness.log, (std::vector<std::string>{"signal", "foreground " + uuid(second)}));
    EXPECT_EQ(harness.handle.foregroundPID(second), 7);
    EXPECT_EQ(harness.handle.foregroundProcess(second)->name, QStringLiteral("vim"));
    // The pid sent for this unknown session was not stored either.
    EXPECT_EQ(harness.handle.foregroundPID(project), std::nullopt);
    harness.log.clear();

    harness.play({R"({"type":"replayed"})", R"({"type":"replayed"})"});
    EXPECT_EQ(harness.log.size(), 2u);  // both sessions once, the second replay nothing
    harness.log.clear();

    // The driven session leaves the list: its driver goes.
    harness.play({sessionsLine(entry(second))});
    // A session missing from a list has not exited as far as the log shows: its driver is taken
    // back, but there is no "ended" line.
    EXPECT_EQ(harness.log, std::vector<std::string>{"driver " + uuid(first) + " none"});
    harness.log.clear();
    // first is already out of the table, so its exit leaves no line. second gives its foreground
    // line first and "ended" after it.
    harness.play({R"({"type":"exited","session":")" + uuid(first) + "\"}",
                  R"({"type":"exited","session":")" + uuid(second) + "\"}"});
    EXPECT_EQ(harness.log, (std::vector<std::string>{"foreground " + uuid(second), "ended " + uuid(second)}));
    EXPECT_FALSE(harness.handle.hasSession(second));
}

TEST(TerminalDaemon, DisconnectingAnnouncesInItsOrderAndKeepsTheSubscriptions) {
    Harness harness;
    harness.connect(R"("upgrade","transcript")");
    int failures = 0;
    // The insert only stores the subscription. While connected, openTranscript() is what writes
    // the request for it.
    harness.handle.transcripts().insert("T",
                                        {first, AgentKind::claude, "/t.jsonl",
                                         [&](const ChatTranscriptEvent& event) { failures += bool(event.failure()); }});
    harness.handle.openTranscript("T");
    EXPECT_EQ(harness.next<ControlRequest::TranscriptOpen>().path, "/t.jsonl");
    harness.play({sessionsLine(entry(first, R"(,"driver":"Phone")") + "," + entry(second))});
    harness.log.clear();
    harness.daemon.drop();
    ASSERT_TRUE(waitUntil([&] { return !harness.handle.isConnected(); }, &harness.executor));
    // One line each for the driver, the lost sessions and the connection, and one foreground line
    // for each of the two sessions. ASSERT protects the indexed reads below from a shorter log.
    ASSERT_EQ(harness.log.size(), 5u);
    EXPECT_EQ(harness.log[0], "driver " + uuid(first) + " none");
    EXPECT_EQ(harness.log[1], "lost 2");
    EXPECT_EQ(harness.log[2], "disconnected");
    // The two sessions may come in either order, so only the beginnings are compared.
    EXPECT_TRUE(harness.log[3].starts_with("foreground ") && harness.log[4].starts_with("foreground "));
    EXPECT_TRUE(harness.handle.sessions().isEmpty());
    EXPECT_TRUE(harness.handle.features().isEmpty());
    // A lost link is no failure of the subscription. The subscriber is told nothing and its entry
    // stays, ready for the next welcome.
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(harness.handle.transcripts().contains("T"));
}

TEST(TerminalDaemon, SubscriptionsReopenAtEveryWelcomeUnderTheirId) {
    Harness harness;
    std::vector<ChatTranscriptEvent> events;
    harness.handle.transcripts().insert(
        "T", {first, AgentKind::codex, "/r.jsonl", [&](const ChatTranscriptEvent& event) { events.push_back(event); }});
    // Stored while disconnected: the welcome opens it.
    harness.connect(R"("transcript")");
    EXPECT_EQ(harness.next<ControlRequest::TranscriptOpen>(),
              (ControlRequest::TranscriptOpen{"T", uuid(first), "codex", "/r.jsonl", std::nullopt}));
    harness.reconnect(R"("transcript")");
    // Opened again under the same id, so the stored entry also receives what the new connection
    // sends.
    EXPECT_EQ(harness.next<ControlRequest::TranscriptOpen>().id, "T");

    // The position is held to the signed 64-bit range: 18446744073709551615 is asked for, and
    // 9223372036854775807 goes out.
    harness.handle.loadOlderTranscript("T", 3, std::numeric_limits<quint64>::max());
    const auto older = harness.next<ControlRequest::TranscriptOlder>();
    EXPECT_EQ(older.before, quint64(std::numeric_limits<qint64>::max()));
    EXPECT_EQ(older.epoch, 3u);
    // Five lines make two events. "other" has no subscriber. The first error reports "gone" and
    // ends the subscription, so the second error and the batch after it find nobody.
    harness.play({R"({"type":"transcript","id":"T","kind":"backlog","rows":[{"at":1,"row":{}}]})",
                  R"({"type":"transcript","id":"other","kind":"backlog"})",
                  R"({"type":"transcript_error","id":"T","error":"gone"})",
                  R"({"type":"transcript_error","id":"T","error":"again"})",
                  R"({"type":"transcript","id":"T","kind":"append"})"});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].batch()->rows.size(), 1u);
    EXPECT_EQ(events[1], ChatTranscriptEvent::failed(QStringLiteral("gone")));
    // The error has already removed T, so neither of these calls has anything to write about.
    harness.handle.closeTranscript("T");
    harness.handle.loadOlderTranscript("T", 3, 0);
    EXPECT_TRUE(harness.silent());

    // A daemon without transcripts ends every stored subscription.
    harness.handle.transcripts().insert(
        "U", {first, AgentKind::claude, "/u", [&](const ChatTranscriptEvent& event) { events.push_back(event); }});
    harness.reconnect(R"("prompt")");
    EXPECT_EQ(events.back(), ChatTranscriptEvent::failed(QStringLiteral("unavailable")));
    // The entries are removed as well as told, so a later welcome with "transcript" would not open
    // them again.
    EXPECT_TRUE(harness.handle.transcripts().isEmpty());
    // Closing is not tied to the feature: the line goes out although this daemon has offered only
    // "prompt".
    harness.handle.transcripts().insert("V", {first, AgentKind::claude, "/v", {}});
    harness.handle.closeTranscript("V");
    EXPECT_EQ(harness.next<ControlRequest::TranscriptClose>().id, "V");
}

TEST(TerminalDaemon, AnOldDaemonWithoutSessionsIsToldToShutDownAfterThreeSeconds) {
    struct Case {
        const char* name;
        std::string features;
        std::vector<std::string> within;  // played during the delay
        bool shutsDown;
    };
    // The shutdown needs three things together: an empty session list, no "upgrade" among the
    // features, and no session turning up during the delay. The last three cases each take one of
    // them away.
    const std::vector<Case> cases = {
        {"idle old daemon", R"("prompt")", {sessionsLine("")}, true},
        {"two lists, one task", R"("prompt")", {sessionsLine(""), sessionsLine("")}, true},
        {"a session created in time",
         R"("prompt")",
         {sessionsLine(""), R"({"type":"created","session":")" + uuid(first) + "\"}"},
         false},
        {"sessions still running", R"("prompt")", {sessionsLine(entry(first))}, false},
        {"a daemon that can upgrade", R"("upgrade")", {sessionsLine("")}, false},
    };
    for (const auto& testCase : cases) {
        // A new harness for each case, so each starts with its own clock and connection.
        Harness harness;
        harness.connect(testCase.features);
        harness.play(testCase.within);
        // Goes to 1 ms before the three seconds, where nothing may have been sent, and then over
        // the edge.
        harness.executor.advance(2999ms);
        EXPECT_TRUE(harness.silent()) << testCase.name;
        harness.executor.advance(1ms);
        if (testCase.shutsDown)
            EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(harness.request()->value)) << testCase.name;
        else
            EXPECT_TRUE(harness.silent()) << testCase.name;
        // No timer may be left behind, whether the check fired, was called off or was not needed.
        EXPECT_EQ(harness.executor.pendingCount(), 0u) << testCase.name;
    }
    // The last session's exit starts the check.
    Harness harness;
    harness.connect(R"("prompt")");
    // The list names a running session and so starts nothing. It is the exit that leaves the
    // daemon without one.
    harness.play({sessionsLine(entry(first)), R"({"type":"exited","session":")" + uuid(first) + "\"}"});
    harness.executor.advance(3s);
    EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(harness.request()->value));
}

TEST(TerminalDaemon, ADaemonOfAnEarlierLoginIsPutBeforeTheUserOnceOrReplaced) {
    {
        Harness harness;
        harness.connect(R"("upgrade")", R"(,"login_session":2)");
        EXPECT_TRUE(harness.handle.isFromEarlierLogin());
        // The first list has two sessions, which is the count announced. Neither the shorter list
        // nor the one after the reconnect may announce again.
        harness.play({sessionsLine(entry(first) + "," + entry(second)), sessionsLine(entry(first))});
        harness.reconnect(R"("upgrade")", R"(,"login_session":2)");
        EXPECT_TRUE(harness.handle.isFromEarlierLogin());
        harness.play({sessionsLine(entry(first))});
        EXPECT_EQ(std::count(harness.log.begin(), harness.log.end(), "earlier login 2"), 1);
        EXPECT_TRUE(harness.silent());
    }
    {
        Harness harness;
        harness.connect(R"("upgrade")", R"(,"login_session":2)");
        // The clock is not advanced: an idle daemon of an earlier login is told to shut down at
        // once, without the three seconds and in spite of its "upgrade".
        harness.play({sessionsLine("")});
        EXPECT_TRUE(std::holds_alternative<ControlRequest::Shutdown>(harness.request()->value));
    }
    struct Case {
        const char* name;
        bool remote;
        std::optional<qint32> own;
        std::string extra;
    };
    // Each case takes away one thing needed to call the daemon an earlier login's: logins that
    // differ, a login in the welcome, a known own login, or a daemon on this machine. The same
    // empty list must then send nothing.
    for (const auto& testCase :
         {Case{"same login", false, 1, R"(,"login_session":1)"}, Case{"no login in the welcome", false, 1, ""},
          Case{"own login unknown", false, std::nullopt, R"(,"login_session":2)"},
          Case{"remote daemon", true, 1, R"(,"login_session":2)"}}) {
        Harness harness(testCase.remote, testCase.own);
        harness.connect(R"("upgrade")", testCase.extra);
        EXPECT_FALSE(harness.handle.isFromEarlierLogin()) << testCase.name;
        harness.play({sessionsLine("")});
        EXPECT_TRUE(harness.silent()) << testCase.name;
    }
}

TEST(TerminalDaemon, UnknownSessionsAreAdoptedOrClosedOnce) {
    Harness harness;
    // Says yes to first only, so that one run shows both outcomes. The answer decides: true keeps
    // the session, false has it closed.
    harness.handle.onAdopt = [&](const QUuid& session, const QUuid&, const std::optional<QString>& directory) {
        harness.log.push_back("adopt " + uuid(session) + " " + directory.value_or("-").toStdString());
        return session == first;
    };
    harness.connect(R"("upgrade")");
    const std::string withProject = R"(,"project":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","directory":"/p")";
    // Before the application says which sessions it knows, nothing is closed.
    harness.play({sessionsLine(entry(first, withProject) + "," + entry(second, withProject))});
    EXPECT_TRUE(harness.silent());
    harness.log.clear();

    const QUuid third = QUuid::createUuid();
    // Passes the sessions the application knows. Neither of the listed ones is among them, so both
    // are offered, straight from this call and without a new list.
    harness.handle.closeUnknownSessions({third});
    // The order of the offers is not fixed, so both sides are sorted before they are compared.
    std::sort(harness.log.begin(), harness.log.end());
    std::vector<std::string> offered{"adopt " + uuid(first) + " /p", "adopt " + uuid(second) + " /p"};
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(harness.log, offered);
    // The declined one is closed, the adopted one kept.
    EXPECT_EQ(harness.next<ControlRequest::Close>().session, uuid(second));
    EXPECT_TRUE(harness.silent());
    harness.log.clear();

    // Still listed: "close" again, no second adoption offer; created again: "close", no announcement.
    harness.play({sessionsLine(entry(first, withProject) + "," + entry(second, withProject)),
                  R"({"type":"created","session":")" + uuid(second) + "\"}"});
    // Two requests for one session: the list gives the first, the "created" line the second.
    EXPECT_EQ(harness.next<ControlRequest::Close>().session, uuid(second));
    EXPECT_EQ(harness.next<ControlRequest::Close>().session, uuid(second));
    EXPECT_TRUE(harness.silent());
    EXPECT_EQ(std::count_if(harness.log.begin(), harness.log.end(),
                            [](const auto& line) { return line.starts_with("adopt") || line.starts_with("created"); }),
              0);

    // A session without a project is never adopted, so it is closed.
    harness.play({R"({"type":"created","session":")" + uuid(third) + "\"}",
                  sessionsLine(entry(first) + "," + entry(third) + "," + entry(project))});
    // third is known to the application and first was adopted, so this is the only one left to
    // close. The project's id stands for a session here.
    EXPECT_EQ(harness.next<ControlRequest::Close>().session, uuid(project));
    EXPECT_TRUE(harness.silent());
    // An exited session leaves the closing set; closing while disconnected still records it.
    harness.play({R"({"type":"exited","session":")" + uuid(project) + "\"}"});
    harness.daemon.drop();
    ASSERT_TRUE(waitUntil([&] { return !harness.handle.isConnected(); }, &harness.executor));
    // There is no link to write to, so the wish to close is remembered. The next list that still
    // names first then brings the request, although first had been adopted before.
    harness.handle.close(first);
    harness.reconnect(R"("upgrade")");
    harness.play({sessionsLine(entry(first))});
    EXPECT_EQ(harness.next<ControlRequest::Close>().session, uuid(first));
}

TEST(TerminalDaemon, TheLayoutUploadsEachIconOncePerConnection) {
    Harness harness;
    const ProjectIconImage icon(QByteArray("icon"));
    const ProjectIconImage dark(QByteArray("dark"));
    const QUuid task = QUuid::createUuid();
    // Set before connecting, so that the welcome sends it. The two images are used four times in
    // all: the first project has both, the second shares the light one and the third has only the
    // dark one. Two uploads must be enough.
    harness.handle.setLayout({
        {project,
         "One",
         "/one",
         {{first, "shell", TerminalDaemon::LayoutResume{AgentKind::claude, std::nullopt, "claude -r x", "/one"}, task}},
         false,
         icon,
         dark,
         {{task, "T", "b", "/one/.t", std::nullopt}}},
        {second, "Two", "/two", {}, true, icon, std::nullopt, {}},
        {first, "Three", "/three", {}, false, std::nullopt, dark, {}},
    });
    harness.connect(R"("layout","project_icons","resume","layout_tasks")");
    // The uploads go ahead of the layout, which names the icons by hash only, so the daemon has
    // the pictures before it reads about them.
    const auto put = harness.next<ControlRequest::ProjectIconPut>();
    EXPECT_EQ(put, (ControlRequest::ProjectIconPut{icon.hash.toStdString(), "aWNvbg=="}));
    EXPECT_EQ(harness.next<ControlRequest::ProjectIconPut>().hash, dark.hash.toStdString());
    const auto layout = harness.next<ControlRequest::Layout>();
    ASSERT_EQ(layout.projects.size(), 3u);
    const auto& one = layout.projects[0];
    EXPECT_EQ(one.icon, icon.hash.toStdString());
    EXPECT_EQ(one.icon_dark, dark.hash.toStdString());
    EXPECT_EQ(one.sessions[0].resume->command, "claude -r x");
    EXPECT_EQ(one.sessions[0].task, uuid(task));
    EXPECT_EQ(one.tasks.size(), 1u);
    EXPECT_TRUE(layout.projects[1].closed);
    EXPECT_FALSE(layout.projects[2].icon || layout.projects[2].icon_dark);  // a dark icon alone is not named

    // The very next line is the layout: both images have already gone out on this connection and
    // are not sent again.
    harness.handle.sendLayout();
    EXPECT_TRUE(std::holds_alternative<ControlRequest::Layout>(harness.request()->value));
    harness.reconnect(R"("layout")");
    // The stored layout is the same as before, but parts that this welcome does not offer are left
    // out: icons, resume commands and tasks.
    const auto plain = harness.next<ControlRequest::Layout>();
    EXPECT_FALSE(plain.projects[0].icon || plain.projects[0].sessions[0].resume || plain.projects[0].sessions[0].task);
    EXPECT_TRUE(plain.projects[0].tasks.empty());
    harness.reconnect(R"("layout","project_icons")");
    // What has been uploaded counts for one connection only, so the same icon is sent again after
    // a reconnect.
    EXPECT_EQ(harness.next<ControlRequest::ProjectIconPut>().hash, icon.hash.toStdString());
    harness.reconnect(R"("project_icons")");
    // "project_icons" without "layout" is not enough: no layout is written, and no upload either.
    harness.handle.setLayout({});
    harness.handle.sendLayout();
    EXPECT_TRUE(harness.silent());
}

TEST(TerminalDaemon, PhoneSettingsGoOutOnceAndAgainAtEachWelcome) {
    Harness harness;
    harness.handle.updatePhoneSettings("Mac", true);  // stored while disconnected
    harness.connect(R"("phone_settings")");
    EXPECT_EQ(harness.next<ControlRequest::PhoneSettings>(), (ControlRequest::PhoneSettings{"Mac", true}));
    // The values are those already sent, so nothing goes out. Below, a change in the flag alone is
    // enough for a new line.
    harness.handle.updatePhoneSettings("Mac", true);
    EXPECT_TRUE(harness.silent());
    harness.handle.updatePhoneSettings("Mac", false);
    EXPECT_FALSE(harness.next<ControlRequest::PhoneSettings>().keep_size);
    harness.handle.restoreSize(first);
    EXPECT_EQ(harness.next<ControlRequest::RestoreSize>().session, uuid(first));
    harness.handle.finishSessionEdit("E");
    EXPECT_EQ(harness.next<ControlRequest::SessionEditDone>().id, "E");
    // Without "phone_settings" the stored settings are not repeated at the welcome, and
    // restoreSize() writes nothing.
    harness.reconnect(R"("prompt")");
    harness.handle.restoreSize(first);
    EXPECT_TRUE(harness.silent());
}

TEST(TerminalDaemon, AReplacedLinksLateEventsAreDropped) {
    Harness harness;
    // The old link stays busy handing on a hook message until the new link has connected.
    std::binary_semaphore release(0);
    // Atomic because the receiver sets it on the link's thread while the test polls it here.
    std::atomic<bool> handing{false};
    harness.handle.start([&](const QByteArray&, bool) {
        handing = true;
        release.acquire();
    });
    ASSERT_TRUE(harness.daemon.accept());
    ASSERT_TRUE(harness.daemon.readLine());
    ASSERT_TRUE(harness.daemon.writeLine(R"({"type":"hook","data":"aGk="})"));
    // Written behind the hook message, so that it waits while the receiver blocks. It is the late
    // news that must not reach the handle.
    ASSERT_TRUE(harness.daemon.writeLine(sessionsLine(entry(first))));
    ASSERT_TRUE(waitUntil([&] { return handing.load(); }));
    // Taken before disconnect(), because afterwards the handle no longer gives this link out and
    // its end could not be waited for.
    const auto old = harness.handle.link();
    harness.handle.disconnect();
    harness.handle.start([](const QByteArray&, bool) {});
    ASSERT_TRUE(harness.daemon.accept());
    ASSERT_TRUE(harness.daemon.readLine());
    // play() returns once the new connection's list has been applied. Only then is the old link
    // let go, which makes sure that its news is the later one.
    harness.play({R"({"type":"welcome","protocol":1,"features":["upgrade"]})", sessionsLine(entry(second))});
    // Now the old link reads on: its session list and its "disconnected" come too late.
    release.release();
    ASSERT_TRUE(old->waitUntilFinished(patience));
    // Gives anything the old link may have posted its turn. Without this the checks below could
    // pass merely because nothing had run yet.
    harness.executor.runPosted();
    EXPECT_TRUE(harness.handle.isConnected());
    EXPECT_TRUE(harness.handle.hasSession(second));
    EXPECT_FALSE(harness.handle.hasSession(first));
    // A second start on a started handle changes nothing.
    const auto current = harness.handle.link();
    harness.handle.start([](const QByteArray&, bool) {});
    EXPECT_EQ(harness.handle.link(), current);
}

TEST(TerminalDaemon, CallbacksMayChangeTheTablesBeingWalked) {
    Harness harness;
    // Disconnects from inside the walk over a session list, which empties the very table the list
    // has just filled.
    QObject::connect(&harness.handle, &TerminalDaemon::onDirectoryChange,
                     [&](const QUuid&, const QString&) { harness.handle.disconnect(); });
    int ended = 0;
    // Clears the table of subscriptions while the handle is ending them one by one.
    auto endAll = [&](const ChatTranscriptEvent&) {
        ++ended;
        harness.handle.transcripts().clear();
    };
    harness.handle.transcripts().insert("T", {first, AgentKind::claude, "/t", endAll});
    harness.handle.transcripts().insert("U", {first, AgentKind::claude, "/u", endAll});
    // Without "transcript" each re-open fails, in a later turn than the walk: both end, once each.
    harness.connect(R"("upgrade")");
    // Clearing the table in the first callback neither keeps the second subscriber from being told
    // nor has either told twice.
    EXPECT_EQ(ended, 2);
    const auto link = harness.handle.link();
    // Written directly and not with play(): the first directory announcement disconnects, so the
    // mark at the end of a batch would not be applied and the wait for it would fail.
    ASSERT_TRUE(harness.daemon.writeLine(
        sessionsLine(entry(first, R"(,"directory":"/a")") + "," + entry(second, R"(,"directory":"/b")"))));
    ASSERT_TRUE(waitUntil([&] { return !harness.handle.link(); }, &harness.executor));
    EXPECT_FALSE(harness.handle.isConnected());
    // The rest of the list must not put sessions back after the disconnection has emptied the
    // table.
    EXPECT_TRUE(harness.handle.sessions().isEmpty());
    ASSERT_TRUE(link->waitUntilFinished(patience));
}

}  // namespace

// The handle's link relays hook messages on its own thread; once the handle is gone none
// reaches the receiver, even from the middle of a burst the link has already read.
TEST(TerminalDaemon, NoHookMessageReachesTheReceiverOnceTheHandleIsGone) {
    const auto directory = shortTemporaryDirectory();
    ScriptedDaemon daemon(directory.path());
    Platform::FakeMainExecutor executor;
    // Held by pointer and without the harness, because the handle has to be destroyed in the
    // middle of the test while the daemon lives on.
    auto handle = std::make_unique<TerminalDaemon>(
        QStringLiteral("/opt/tolva/tolvad"), directory.path(),
        DaemonLauncher{DaemonLauncher::External{[](std::stop_token) { return false; }}},
        TerminalDaemon::Options{false, [] { return std::optional<QString>(); }, std::chrono::seconds(3), 1, &executor,
                                std::make_shared<RecordingSleeper>()});
    // Shared between the link's thread, where the receiver runs, and the test, hence atomic.
    std::atomic<bool> receiverGone = false;
    std::atomic<int> calls = 0, lateCalls = 0;
    std::binary_semaphore entered{0}, resume{0};
    // The first call reports that it has begun and then blocks, so the rest of the burst piles up
    // behind it. Later calls go straight through and are counted as late if the receiver is
    // already marked as gone.
    handle->start([&](const QByteArray&, bool) {
        if (receiverGone) ++lateCalls;
        if (calls++ == 0) {
            entered.release();
            resume.acquire();
        }
    });
    ASSERT_TRUE(daemon.accept());
    ASSERT_TRUE(daemon.readLine());
    // Sent in one write, so that many messages can already be on the link's side when the handle
    // goes. A few single ones might all be handed on before that.
    std::string burst;
    for (int i = 0; i < 3000; ++i)
        burst += R"({"type":"hook","data":"aGVsbG8="})"
                 "\n";
    ASSERT_TRUE(daemon.write(burst));
    ASSERT_TRUE(entered.try_acquire_for(patience));
    // Let go before reset(): if destroying the handle waits for a call under way, it could not end
    // while that call was blocked. The remaining messages now race against the destruction, which
    // is the case to be tested.
    resume.release();
    handle.reset();
    // Set only after reset() has returned, so a call that ran during the destruction does not
    // count as late.
    receiverGone = true;
    // Waits until the client's side of the connection is closed, so that a late call has had its
    // chance before the counter is read.
    EXPECT_TRUE(daemon.waitForClose());
    EXPECT_EQ(lateCalls, 0);
}
