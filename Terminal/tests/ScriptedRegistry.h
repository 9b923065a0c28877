/*
 * Drives a real daemon handle from the test side, with the test answering on the connection in the
 * daemon's place. connect() starts the handle and goes through the welcome exchange, and
 * reconnect() does the exchange again after a drop. From then on play() sends event lines to a
 * registry, while request(), next() and silent() take the lines the handle has written, in order
 * and once each. The waits run the machine's FakeMainExecutor, so the test itself moves the
 * handle's main-thread work along.
 */
#pragma once

// Terminal registries whose daemons are played by the test: each daemon handle is connected to
// a scripted daemon, and the lines it writes are read back with the daemon's own decoder.

#include "Terminal/Daemon/ControlRequests.h"
#include "Terminal/Daemon/TerminalDaemon.h"
#include "Terminal/Surface/TerminalSessions.h"
#include "TerminalTestSupport.h"
#include "TolvaCore/Json/JsonCoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace terminal_test {

inline std::string uuid(const QUuid& id) { return JsonCoding::uuidText(id).toStdString(); }

inline std::string sessionsLine(const std::vector<std::string>& entries) {
    // Entries go in as raw JSON objects, as entry() makes them; two give [a,b] and none gives an
    // empty array.
    std::string line = R"({"type":"sessions","sessions":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) line += (i ? "," : "") + entries[i];
    return line + "]}";
}

// The members are pasted in after the id, so they must bring their own leading comma: ,"a":1 gives
// {"id":"…","a":1}.
inline std::string entry(const QUuid& id, const std::string& members = "") {
    return R"({"id":")" + uuid(id) + "\"" + members + "}";
}

// One daemon handle and the scripted daemon it is connected to.
class ScriptedMachine {
public:
    explicit ScriptedMachine(Platform::FakeMainExecutor& executor, bool remote = false,
                             const QString& executable = QStringLiteral("/opt/tolva/tolvad"),
                             DaemonLauncher launcher = {DaemonLauncher::External{
                                 [](std::stop_token) { return false; }}})
        : directory(shortTemporaryDirectory()), daemon(directory.path()), executor(executor),
          handle(std::make_shared<TerminalDaemon>(
              executable, directory.path(), std::move(launcher),
              TerminalDaemon::Options{remote, [] { return std::optional<QString>(QStringLiteral("current")); },
                                      std::chrono::seconds(3), 1, &executor, std::make_shared<RecordingSleeper>()})) {}
    // Stops the link and waits for it here, while the scripted daemon and the directory are still
    // alive; the members go only after this body.
    ~ScriptedMachine() {
        if (const auto link = handle->link()) {
            link->stop();
            EXPECT_TRUE(link->waitUntilFinished(patience));
        }
    }

    // Starts the handle and welcomes it with these features ("upgrade" keeps an empty daemon in service).
    void connect(const std::string& features, const std::string& extra = "") {
        handle->start([](const QByteArray&, bool) {});
        welcome(features, extra);
    }
    void reconnect(const std::string& features, const std::string& extra = "") {
        daemon.drop();
        // The handle must notice the loss first: otherwise the wait in welcome() could pass on the
        // old connection.
        ASSERT_TRUE(waitUntil([&] { return !handle->isConnected(); }, &executor));
        welcome(features, extra);
    }
    void lose() {
        daemon.drop();
        ASSERT_TRUE(waitUntil([&] { return !handle->isConnected(); }, &executor));
    }
    // Plays event lines and waits until the registry has seen them all.
    void play(TerminalSessions& registry, const std::vector<std::string>& lines) {
        // A new number for each call, so a late title from an earlier play() can't end this wait.
        const QString marker = QString::number(++syncs);
        bool seen = false;
        // Heard only while this call lasts.
        QObject listening;
        // The lambda refers to locals of this call, so the connection has to end with the
        // listening object.
        QObject::connect(&registry, &TerminalSessions::onAgentTitle, &listening,
                         [&](const QUuid&, const QString& conversation, const QString& title) {
                             if (conversation == u"sync" && title == marker) seen = true;
                         });
        for (const auto& line : lines) ASSERT_TRUE(daemon.writeLine(line));
        // Written last on the same connection, so once its title is heard the lines before it have
        // been handled.
        ASSERT_TRUE(daemon.writeLine(R"({"type":"agent_title","session":")" + uuid(QUuid::createUuid()) +
                                     R"(","conversation":"sync","title":")" + marker.toStdString() + "\"}"));
        ASSERT_TRUE(waitUntil([&] { return seen; }, &executor));
    }
    // The next request line, decoded as the daemon decodes it; the loops run meanwhile.
    std::optional<protocol::ControlRequest> request(std::chrono::milliseconds timeout = patience) {
        std::optional<std::string> line;
        // Reads in slices of 5 ms, so that the loops get their turn between tries.
        if (!waitUntil([&] { return bool(line = daemon.readLine(std::chrono::milliseconds(5))); }, &executor, timeout))
            return std::nullopt;
        // A line that doesn't decode fails the test and comes back as nullopt, as a timeout does,
        // and leaves lastLine as it was.
        auto decoded = protocol::ControlRequest::deserialize(*line);
        EXPECT_TRUE(decoded) << *line;
        if (!decoded) return std::nullopt;
        lastLine = *line;
        return *decoded;
    }
    // Uses up one request even when it is of another type; the test then fails but goes on with a
    // default T.
    template <class T>
    T next() {
        const auto decoded = request();
        EXPECT_TRUE(decoded && std::holds_alternative<T>(decoded->value)) << lastLine;
        return decoded && std::holds_alternative<T>(decoded->value) ? std::get<T>(decoded->value) : T{};
    }
    // A request that does arrive within the 100 ms is consumed, and next() won't see it again.
    bool silent() { return !request(std::chrono::milliseconds(100)); }

    // The order matters: the daemon and the handle are both built on the directory's path, and
    // members are initialised as declared here.
    QTemporaryDir directory;
    ScriptedDaemon daemon;
    Platform::FakeMainExecutor& executor;
    std::shared_ptr<TerminalDaemon> handle;
    std::string lastLine;

private:
    // Both arguments are pasted in as raw JSON: features are quoted names split by commas, and
    // extra starts with a comma.
    void welcome(const std::string& features, const std::string& extra) {
        ASSERT_TRUE(daemon.accept());
        // Takes the handle's first line off the connection, so request() starts with what follows
        // the welcome.
        ASSERT_TRUE(daemon.readLine());
        ASSERT_TRUE(daemon.writeLine(R"({"type":"welcome","protocol":1,"version":"9","features":[)" + features + "]" +
                                     extra + "}"));
        ASSERT_TRUE(waitUntil([&] { return handle->isConnected(); }, &executor));
    }
    int syncs = 0;
};

// Returns false when the wait runs out and records no failure, so the caller has to check it.
template <class T>
bool settle(const QFuture<T>& future, Platform::FakeMainExecutor& executor) {
    return waitUntil([&] { return future.isFinished(); }, &executor);
}

}  // namespace terminal_test
