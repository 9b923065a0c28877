#include "DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/JsonCoding.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DaemonTesting;

namespace {

template <class T>
T waitFor(const QFuture<T>& future) {
    EXPECT_TRUE(eventually([&] { return future.isFinished(); }));
    return future.result();
}

std::optional<DaemonClient::Session> sessionOf(const DaemonClient& client, const QUuid& id) {
    const auto found = client.sessions().constFind(id);
    if (found == client.sessions().cend()) return std::nullopt;
    return *found;
}

bool screenShows(DaemonClient& client, const QUuid& id, const QString& text) {
    return eventually([&] { return waitFor(client.readScreen(id)).value_or(QString()).contains(text); });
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

    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    // The application's own connection tells the daemon its projects.
    const QUuid project = QUuid::createUuid();
    auto app = daemon.connect();
    app->send(QByteArray(R"({"role":"control","protocol":1})") + '\n' +
              QString(R"({"type":"layout","projects":[{"id":"%1","name":"Work","path":"%2","sessions":[]}]})")
                  .arg(JsonCoding::uuidText(project), work.path())
                  .toUtf8() +
              '\n');
    ASSERT_TRUE(eventually([&] { return !client->projects().empty(); }));
    EXPECT_EQ(client->projects().front().id, project);
    EXPECT_EQ(client->projects().front().path, work.path());
    const auto created = waitFor(client->create(DaemonClient::NewSession::shell(), project, work.path(), 100, 30));
    ASSERT_TRUE(created) << created.error().word.toStdString();
    const QUuid id = *created;
    ASSERT_TRUE(eventually([&] { return sessionOf(*client, id) && sessionOf(*client, id)->program; }));
    EXPECT_EQ(sessionOf(*client, id)->project, project);
    const QString shell = *sessionOf(*client, id)->program;
    const auto backAtTheShell = [&] {
        return eventually([&] { return sessionOf(*client, id)->program == shell; });
    };

    // A hook run inside the session reaches the activities.
    const QString hook = QStringLiteral(TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook");
    // Its working directory is where drops and file completions go.
    const QString command =
        QString(R"(printf '%s' '{"hook_event_name":"UserPromptSubmit","session_id":"c9","prompt":"hello","cwd":"%2"}' | "%1" claude)")
            .arg(hook, work.path());
    EXPECT_EQ(waitFor(client->sendPrompt(command, id)), std::nullopt);
    ASSERT_TRUE(eventually([&] { return client->activities().contains(id); }));
    EXPECT_EQ(client->activities().constFind(id)->conversationID, "c9");
    EXPECT_EQ(client->activities().constFind(id)->status, AgentStatus::working);
    ASSERT_TRUE(backAtTheShell());

    // The chat operations on the session: a prompt starts cat, typed text comes back.
    // The daemon refuses while the foreground it sees is not the one this mirror last heard of.
    EXPECT_TRUE(eventually([&] { return !waitFor(client->sendPrompt("cat", id)); }));
    ASSERT_TRUE(eventually([&] { return sessionOf(*client, id)->program == u"cat"; }));
    EXPECT_EQ(waitFor(client->typeText("typed through the daemon", id)), std::nullopt);
    EXPECT_TRUE(screenShows(*client, id, "typed through the daemon"));
    EXPECT_EQ(waitFor(client->sendKeys({"enter"}, id, {})), std::nullopt);
    EXPECT_EQ(waitFor(client->sendPrompt("x", QUuid::createUuid())), "The terminal has ended.");
    EXPECT_EQ(waitFor(client->sendKeys({"no-such-key"}, id, {})).has_value(), true);

    QFile marker(work.filePath("marker-file.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const auto completions = waitFor(client->complete(ChatCompletion::Kind::file, "marker", AgentKind::claude, id));
    EXPECT_TRUE(std::any_of(completions.begin(), completions.end(),
                            [](const ChatCompletion& c) { return c.text.contains("marker-file.txt") && c.kind == ChatCompletion::Kind::file; }));

    const auto dropped = waitFor(client->drop(png, "pixel.png", id));
    ASSERT_TRUE(std::holds_alternative<ChatDrop::Saved>(dropped.value));
    EXPECT_TRUE(QFileInfo::exists(std::get<ChatDrop::Saved>(dropped.value).path));


    // Rename, close, and the end of the connection.
    client->rename(id, QString("renamed"));
    client->closeSession(id);
    ASSERT_TRUE(eventually([&] { return !client->sessions().contains(id); }));
    auto waiting = client->readScreen(id);
    client->close();
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(client->isClosed());
    EXPECT_EQ(waitFor(client->sendPrompt("late", id)), "Couldn't reach the terminal.");
}
