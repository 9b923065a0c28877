#include "TolvaCore/tests/DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DaemonTesting;

namespace {

std::optional<DaemonClient::Session> sessionOf(const DaemonClient& client, const QUuid& id) {
    const auto found = client.sessions().constFind(id);
    if (found == client.sessions().cend()) return std::nullopt;
    return *found;
}

bool screenShows(DaemonClient& client, const QUuid& id, const QString& text) {
    return eventually([&] { return Testing::resultOf(client.readScreen(id)).value_or(QString()).contains(text); });
}

const QByteArray pixelPNG = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

// A ready client with one fresh shell session in `project`.
struct ClientWithSession {
    std::unique_ptr<DaemonClient> client;
    QUuid session;
};
ClientWithSession connectWithSession(const RealDaemon& daemon, const QUuid& project, const QString& directory) {
    auto client = std::make_unique<DaemonClient>(daemon.connect());
    EXPECT_TRUE(eventually([&] { return client->isReady() && !client->projects().empty(); }));
    const auto created =
        Testing::resultOf(client->create(DaemonClient::NewSession::shell(), project, directory, 100, 30));
    EXPECT_TRUE(created);
    return {std::move(client), created.value_or(QUuid())};
}

// A Claude conversation whose entries each answer the one before, numbered from `first`.
QByteArray claudeChain(int first, int count) {
    QByteArray lines;
    for (int n = first; n < first + count; ++n) {
        const QString parent = n == 0 ? QStringLiteral("null") : QStringLiteral("\"u%1\"").arg(n - 1);
        lines += QString(R"({"type":"%1","uuid":"u%2","parentUuid":%3,"message":{"role":"%1","content":"line %2"}})")
                     .arg(n % 2 ? "assistant" : "user")
                     .arg(n)
                     .arg(parent)
                     .toUtf8() +
                 '\n';
    }
    return lines;
}

bool writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size();
}

// The text of a row made by claudeChain.
QString textOf(const TranscriptRow& row) {
    const auto message = row.row[u"message"];
    const auto content = message ? (*message)[u"content"] : std::nullopt;
    return content ? content->string().value_or(QString()) : QString();
}

}  // namespace

// One real daemon serves the whole flow: hello, mirror, sessions, the chat operations, hooks.
TEST(DaemonClientWithTolvad, FollowsARealDaemon) {
    RealDaemon daemon;
    QTemporaryDir work;
    auto client = std::make_unique<DaemonClient>(daemon.connect());
    QSignalSpy ready(client.get(), &DaemonClient::isReadyChanged);
    ASSERT_TRUE(eventually([&] { return client->isReady(); }));
    EXPECT_EQ(ready.count(), 1);
    for (const char* feature : {"create", "create_directory", "session_edits", "drop", "complete", "keys"})
        EXPECT_TRUE(client->supports(feature)) << feature;

    const QUuid project = QUuid::createUuid();
    // One session of the project was closed with an agent the daemon can bring back.
    const QUuid resumable = QUuid::createUuid();
    const auto app = tellLayout(
        daemon,
        oneProject(
            project, work.path(), {},
            QString(
                R"({"id":"%1","resume":{"agent":"claude","title":"t","command":"printf resumed; cat","directory":"%2"}})")
                .arg(JsonCoding::uuidText(resumable), work.path())));
    ASSERT_TRUE(eventually([&] { return !client->projects().empty(); }));
    EXPECT_EQ(client->projects().front().id, project);
    EXPECT_EQ(client->projects().front().path, work.path());
    const auto created =
        Testing::resultOf(client->create(DaemonClient::NewSession::shell(), project, work.path(), 100, 30));
    ASSERT_TRUE(created) << created.error().word.toStdString();
    const QUuid id = *created;
    ASSERT_TRUE(eventually([&] { return sessionOf(*client, id) && sessionOf(*client, id)->program; }));
    EXPECT_EQ(sessionOf(*client, id)->project, project);
    const QString shell = *sessionOf(*client, id)->program;
    const auto backAtTheShell = [&] { return eventually([&] { return sessionOf(*client, id)->program == shell; }); };

    // A hook run inside the session reaches the activities.
    const QString hook = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
    // Its working directory is where drops and file completions go.
    const QString command =
        QString(
            R"(printf '%s' '{"hook_event_name":"UserPromptSubmit","session_id":"c9","prompt":"hello","cwd":"%2","transcript_path":"%2/c9.jsonl"}' | "%1" claude)")
            .arg(hook, work.path());
    EXPECT_EQ(Testing::resultOf(client->sendPrompt(command, id)), std::nullopt);
    ASSERT_TRUE(eventually([&] { return client->activities().contains(id); }));
    EXPECT_EQ(client->activities().constFind(id)->conversationID, "c9");
    EXPECT_EQ(client->activities().constFind(id)->transcriptPath, work.filePath("c9.jsonl"));
    EXPECT_EQ(client->activities().constFind(id)->status, AgentStatus::working);
    ASSERT_TRUE(backAtTheShell());

    // The chat operations on the session: a prompt starts cat, typed text comes back.
    // The daemon refuses while the foreground it sees is not the one this mirror last heard of.
    EXPECT_TRUE(eventually([&] { return !Testing::resultOf(client->sendPrompt("cat", id)); }));
    ASSERT_TRUE(eventually([&] { return sessionOf(*client, id)->program == u"cat"; }));
    EXPECT_EQ(Testing::resultOf(client->typeText("typed through the daemon", id)), std::nullopt);
    EXPECT_TRUE(screenShows(*client, id, "typed through the daemon"));
    EXPECT_EQ(Testing::resultOf(client->sendKeys({"enter"}, id, {})), std::nullopt);
    EXPECT_EQ(Testing::resultOf(client->sendPrompt("x", QUuid::createUuid())), "The terminal has ended.");
    EXPECT_EQ(Testing::resultOf(client->sendKeys({"no-such-key"}, id, {})).has_value(), true);

    QFile marker(work.filePath("marker-file.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const auto completions =
        Testing::resultOf(client->complete(ChatCompletion::Kind::file, "marker", AgentKind::claude, id));
    EXPECT_TRUE(std::any_of(completions.begin(), completions.end(), [](const ChatCompletion& c) {
        return c.text.contains("marker-file.txt") && c.kind == ChatCompletion::Kind::file;
    }));

    const auto dropped = Testing::resultOf(client->drop(pixelPNG, "pixel.png", id));
    ASSERT_TRUE(std::holds_alternative<ChatDrop::Saved>(dropped.value));
    EXPECT_TRUE(QFileInfo::exists(std::get<ChatDrop::Saved>(dropped.value).path));

    // The closed agent comes back under its own id.
    ASSERT_EQ(client->resumableSessions(client->projects().front()), std::vector<QUuid>{resumable});
    const auto resumed = Testing::resultOf(client->resume(resumable));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(*resumed, resumable);
    EXPECT_TRUE(screenShows(*client, resumable, "resumed"));

    // Rename, close, and the end of the connection.
    client->rename(id, QString("renamed"));
    client->closeSession(id);
    ASSERT_TRUE(eventually([&] { return !client->sessions().contains(id); }));
    auto waiting = client->readScreen(id);
    client->close();
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(client->isClosed());
    EXPECT_EQ(Testing::resultOf(client->sendPrompt("late", id)), "Couldn't reach the terminal.");
}

// A daemon whose HOME is a fresh folder, with one session and the transcript events it sent.
struct TranscriptFixture {
    QTemporaryDir home;
    RealDaemon daemon{home.path()};
    QUuid project = QUuid::createUuid();
    std::shared_ptr<SocketStream> app = tellLayout(daemon, oneProject(project, home.path()));
    ClientWithSession connected = connectWithSession(daemon, project, home.path());
    DaemonClient& client = *connected.client;
    std::vector<ChatTranscriptEvent> events;

    QString open(const QString& path) {
        return client.openTranscript(connected.session, AgentKind::claude, path,
                                     [this](const ChatTranscriptEvent& event) { events.push_back(event); });
    }
    // The `index`-th event, once it came, when it is a batch of that kind.
    const TranscriptBatch* batch(std::size_t index, TranscriptBatch::Kind kind) {
        if (!eventually([&] { return events.size() > index; })) return nullptr;
        const TranscriptBatch* batch = events[index].batch();
        return batch && batch->kind == kind ? batch : nullptr;
    }
};

// A followed transcript: the latest page, older pages back to the start, appended lines,
// an image read back from its line, and a rewritten file starting a new epoch.
TEST(DaemonClientWithTolvad, FollowsATranscriptBackToItsStartAndOnThroughAppends) {
    TranscriptFixture fixture;
    auto& events = fixture.events;
    DaemonClient& client = fixture.client;
    const QString folder = fixture.home.filePath(".claude/projects/work");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/chat.jsonl";
    ASSERT_TRUE(writeFile(path, claudeChain(0, 100)));
    const QUuid session = fixture.connected.session;
    const QString token = fixture.open(path);
    const TranscriptBatch* backlog = fixture.batch(0, TranscriptBatch::Kind::backlog);
    ASSERT_TRUE(backlog);
    ASSERT_EQ(backlog->rows.size(), 30u);
    EXPECT_EQ(textOf(backlog->rows.front()), "line 70");
    EXPECT_EQ(textOf(backlog->rows.back()), "line 99");
    EXPECT_TRUE(backlog->more);
    const quint32 epoch = backlog->epoch;

    client.loadOlder(token, epoch, backlog->start);
    const TranscriptBatch* older = fixture.batch(1, TranscriptBatch::Kind::older);
    ASSERT_TRUE(older);
    ASSERT_EQ(older->rows.size(), 70u);
    EXPECT_EQ(textOf(older->rows.front()), "line 0");
    EXPECT_EQ(older->start, 0u);
    EXPECT_FALSE(older->more);

    const QByteArray withImage =
        QString(R"({"type":"user","uuid":"u100","parentUuid":"u99","message":{"role":"user","content":[)"
                R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"%1"}}]}})")
            .arg(QString::fromLatin1(pixelPNG.toBase64()))
            .toUtf8() +
        '\n';
    ASSERT_TRUE(writeFile(path, withImage, QIODevice::Append));
    const TranscriptBatch* appended = fixture.batch(2, TranscriptBatch::Kind::append);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->epoch, epoch);
    ASSERT_EQ(appended->rows.size(), 1u);
    EXPECT_EQ(appended->rows[0].row[u"type"], JSON("user"));
    EXPECT_EQ(appended->rows[0].at, quint64(QFileInfo(path).size() - withImage.size()));
    EXPECT_EQ(Testing::resultOf(client.transcriptImage(session, path, appended->rows[0].at, 0)), pixelPNG);
    EXPECT_EQ(Testing::resultOf(client.transcriptImage(session, path, appended->rows[0].at, 1)), std::nullopt);

    // A shorter file in its place is a new conversation for the chat.
    ASSERT_TRUE(writeFile(path, claudeChain(0, 3)));
    const TranscriptBatch* again = fixture.batch(3, TranscriptBatch::Kind::backlog);
    ASSERT_TRUE(again);
    EXPECT_NE(again->epoch, epoch);
    EXPECT_EQ(again->rows.size(), 3u);

    client.closeTranscript(token);
    ASSERT_TRUE(writeFile(path, claudeChain(3, 1), QIODevice::Append));
    QTest::qWait(1000);
    EXPECT_EQ(events.size(), 4u);
}

// A transcript outside the agent's own folder is never read for a client.
TEST(DaemonClientWithTolvad, ATranscriptOutsideTheAgentsFolderIsRefused) {
    TranscriptFixture fixture;
    auto& events = fixture.events;
    const QString path = fixture.home.filePath("elsewhere.jsonl");
    ASSERT_TRUE(writeFile(path, claudeChain(0, 2)));
    fixture.open(path);
    ASSERT_TRUE(eventually([&] { return !events.empty(); }));
    ASSERT_TRUE(events[0].failure());
    EXPECT_EQ(events[0].failure()->word, "not-allowed");
}

// The icon of a project in the layout, stored by the application, reaches a client; one the
// layout does not name does not.
TEST(DaemonClientWithTolvad, FetchesTheIconOfAProjectInTheLayout) {
    RealDaemon daemon;
    QTemporaryDir work;
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(pixelPNG, QCryptographicHash::Sha256).toHex());
    const QUuid project = QUuid::createUuid();
    const auto app = tellLayout(daemon, oneProject(project, work.path(), QString(R"(,"icon":"%1")").arg(hash)));
    app->send(QString(R"({"type":"project_icon_put","hash":"%1","data":"%2"})")
                  .arg(hash, QString::fromLatin1(pixelPNG.toBase64()))
                  .toUtf8() +
              '\n');
    DaemonClient client(daemon.connect());
    ASSERT_TRUE(eventually([&] { return client.isReady() && !client.projects().empty(); }));
    EXPECT_EQ(client.projects().front().icon, hash);
    EXPECT_TRUE(eventually([&] { return Testing::resultOf(client.projectIcon(hash)) == pixelPNG; }));
    // Fetches while one is on its way share its answer.
    const std::vector fetches{client.projectIcon(hash), client.projectIcon(hash), client.projectIcon(hash)};
    for (const auto& fetch : fetches) EXPECT_EQ(Testing::resultOf(fetch), pixelPNG);
    EXPECT_EQ(Testing::resultOf(client.projectIcon(QString(64, u'0'))), std::nullopt);
}
