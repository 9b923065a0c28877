/*
 * Drives a DaemonClient against a running daemon, while a second connection plays the application
 * that announces the projects. Results are read back from the future a call returns, or from the
 * client's mirrored projects and sessions, which are polled because they change later. The steps
 * build on each other: the project is mirrored before a session is created in it, and closing the
 * connection comes last.
 */
#include "DaemonTesting.h"

#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/JsonCoding.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DaemonTesting;

namespace {

// Polling first turns a late answer into a test failure at the wait; result() would otherwise
// block until the future finishes.
template <class T>
T waitFor(const QFuture<T>& future) {
    EXPECT_TRUE(eventually([&] { return future.isFinished(); }));
    return future.result();
}

// Returns a copy, or nullopt for an unknown id, so the caller holds no iterator into a map that
// later events change.
std::optional<DaemonClient::Session> sessionOf(const DaemonClient& client, const QUuid& id) {
    const auto found = client.sessions().constFind(id);
    if (found == client.sessions().cend()) return std::nullopt;
    return *found;
}

}  // namespace

// One real daemon serves the whole flow: hello, mirror, sessions and the chat operations.
TEST(DaemonClientWithTolvad, FollowsARealDaemon) {
    RealDaemon daemon;
    QTemporaryDir work;
    auto client = std::make_unique<DaemonClient>(daemon.connect());
    QSignalSpy ready(client.get(), &DaemonClient::isReadyChanged);
    ASSERT_TRUE(eventually([&] { return client->isReady(); }));
    EXPECT_EQ(ready.count(), 1);
    for (const char* feature : {"create", "create_directory", "session_edits", "drop", "complete", "keys"})
        EXPECT_TRUE(client->supports(feature)) << feature;

    // The application's own connection tells the daemon its projects.
    const QUuid project = QUuid::createUuid();
    auto app = daemon.connect();
    // The hello line goes first, and each message ends in a line feed.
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
    // Waits for both the session and its program, looking the session up afresh on each try.
    ASSERT_TRUE(eventually([&] { return sessionOf(*client, id) && sessionOf(*client, id)->program; }));
    EXPECT_EQ(sessionOf(*client, id)->project, project);

    // The chat operations reach the daemon and come back with its answer.
    EXPECT_EQ(waitFor(client->sendPrompt("x", QUuid::createUuid())), "The terminal has ended.");
    EXPECT_EQ(waitFor(client->sendKeys({"no-such-key"}, id, {})).has_value(), true);
    EXPECT_TRUE(waitFor(client->readScreen(id)).has_value());

    // Rename, close, and the end of the connection.
    client->rename(id, QString("renamed"));
    client->closeSession(id);
    ASSERT_TRUE(eventually([&] { return !client->sessions().contains(id); }));
    // Nothing waits between close() and isFinished(), so a read still pending has to be settled by
    // close() itself.
    auto waiting = client->readScreen(id);
    client->close();
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(client->isClosed());
    EXPECT_EQ(waitFor(client->sendPrompt("late", id)), "Couldn't reach the terminal.");
}
