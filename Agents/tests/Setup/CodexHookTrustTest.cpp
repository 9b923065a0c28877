#include "Agents/Setup/AgentHooksConfig.h"
#include "Agents/Setup/CodexHookTrust.h"
#include "Agents/tests/SetupTesting.h"
#include "TestSupport/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

using SetupTesting::contents;
using SetupTesting::put;

using Kind = CodexHookTrust::Outcome::Kind;
using OrderedJson = nlohmann::ordered_json;

void installStandIn(const QString& folder) {
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVA_TEST_DATA "/codex/codex"), folder + "/codex"));
    QFile::setPermissions(folder + "/codex", QFile::ReadOwner | QFile::ExeOwner);
}

// A home with the stand-in codex, our hooks file, and the listings the stand-in answers with.
struct TrustHome {
    // The members initialise in this order: home comes from dir and hooksPath from home, so moving
    // them would read unset values. The folder and its contents go when dir is destroyed.
    QTemporaryDir dir;
    QString home = dir.path();
    QString hooksPath = home + "/.codex/hooks.json";
    QString command = AgentHooksConfig::command(AgentKind::codex);

    TrustHome() { installStandIn(home + "/.local/bin"); }

    OrderedJson hook(const char* event, const char* status, const QString& path, const QString& withCommand) const {
        return OrderedJson{{"key", (path + ":" + event + ":0:0").toStdString()},
                           {"command", withCommand.toStdString()},
                           {"currentHash", std::string("hash-") + event},
                           {"trustStatus", status}};
    }
    // Our two hooks, a foreign command under our path and a hook of another file.
    OrderedJson listing(const char* status) const {
        // The stop hook appears twice, yet two hooks count as ours: matching takes both path and
        // command, and a repeated key counts once. The second entry of data has a string for its
        // hooks and must be passed over rather than end the grant.
        return OrderedJson{
            {"data",
             OrderedJson::array(
                 {OrderedJson{{"cwd", "x"},
                              {"hooks", OrderedJson::array({hook("stop", status, hooksPath, command),
                                                            hook("pre_tool_use", status, hooksPath, command),
                                                            hook("stop", status, hooksPath, command),
                                                            hook("other", "untrusted", hooksPath, "mine"),
                                                            hook("stop", "untrusted", home + "/x.json", command)})}},
                  OrderedJson{{"hooks", "not a list"}}})}};
    }
    void listings(const std::vector<OrderedJson>& results) {
        // Files count from 1: results[0] goes to list1.json, for the first hooks/list, and
        // results[1] to list2.json, for the check after the write.
        for (std::size_t i = 0; i < results.size(); ++i)
            put(home + "/list" + QString::number(i + 1) + ".json", QByteArray::fromStdString(results[i].dump()));
    }

    // The deadline only where a test is about it: a busy machine makes the stand-in slow, and
    // its flood can take longer than any fixed time to reach the line's bound.
    CodexHookTrust::Outcome grant(const char* mode, std::chrono::milliseconds timeout = Testing::patience,
                                  bool withPath = true) {
        SetupEnvironment environment{{"STANDIN_MODE", mode}, {"STANDIN_DIR", home}};
        if (withPath) environment.insert("PATH", "/usr/bin:/bin");
        std::optional<CodexHookTrust::Outcome> outcome;
        CodexHookTrust::grant(hooksPath, command, environment, home, timeout,
                              [&](CodexHookTrust::Outcome o) { outcome = o; });
        // The outcome comes through a callback, so the event loop has to run here. The wait
        // outlasts the timeout by the patience, which lets an outcome due at the deadline itself
        // still arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, int((timeout + Testing::patience).count())));
        return outcome.value_or(CodexHookTrust::Outcome{Kind::failed, "no outcome"});
    }
    QList<OrderedJson> requests() const {
        QList<OrderedJson> lines;
        // A server that ended before it recorded a line leaves no file, which counts as zero
        // requests, as the exits and flood cases expect.
        if (!QFileInfo::exists(home + "/requests")) return lines;
        for (const QByteArray& line : contents(home + "/requests").split('\n'))
            if (!line.isEmpty()) lines.append(OrderedJson::parse(line.toStdString()));
        return lines;
    }
};

}  // namespace

TEST(CodexHookTrust, TrustsOurUntrustedHooksAndChecksAgain) {
    for (const char* mode : {"normal", "notifications"}) {
        TrustHome h;
        h.listings({h.listing("untrusted"), h.listing("trusted")});
        EXPECT_EQ(h.grant(mode), (CodexHookTrust::Outcome{Kind::trusted, {}})) << mode;
        const QList<OrderedJson> requests = h.requests();
        ASSERT_EQ(requests.size(), 5) << mode;
        EXPECT_EQ(
            requests[0].dump(),
            R"({"method":"initialize","id":1,"params":{"clientInfo":{"name":"tolva","title":"Tolva","version":"1"}}})");
        EXPECT_EQ(requests[1].dump(), R"({"method":"initialized"})");
        EXPECT_EQ(requests[2], (OrderedJson{{"method", "hooks/list"},
                                            {"id", 2},
                                            {"params", {{"cwds", {(h.home + "/.codex").toStdString()}}}}}));
        // Both hashes are the currentHash values of the listing, sent back as trusted_hash. The
        // foreign command and the hook of the other file have no place here.
        const OrderedJson state{
            {(h.hooksPath + ":stop:0:0").toStdString(), {{"trusted_hash", "hash-stop"}}},
            {(h.hooksPath + ":pre_tool_use:0:0").toStdString(), {{"trusted_hash", "hash-pre_tool_use"}}}};
        EXPECT_EQ(requests[3],
                  (OrderedJson{
                      {"method", "config/batchWrite"},
                      {"id", 3},
                      {"params",
                       {{"edits", OrderedJson::array(
                                      {{{"keyPath", "hooks.state"}, {"value", state}, {"mergeStrategy", "upsert"}}})},
                        {"reloadUserConfig", true}}}}));
        // The fifth line has id 4, as the initialized notification takes none.
        EXPECT_EQ(requests[4]["id"], 4);
        EXPECT_EQ(requests[4]["method"], "hooks/list");
    }
}

TEST(CodexHookTrust, TellsEveryOtherEnding) {
    const struct {
        const char* mode;
        std::vector<const char*> statuses;  // the listings, or "none" for one without our hooks
        CodexHookTrust::Outcome outcome;
        // Tells how far the exchange got: 1 is initialize alone, 3 ends with the first hooks/list,
        // and 5 adds the write and the second hooks/list.
        qsizetype lines;  // sent to the server, the notification included
    } cases[] = {
        {"normal", {"trusted"}, {Kind::trusted, {}}, 3},
        {"normal", {"untrusted", "untrusted"}, {Kind::failed, "2 hooks are still untrusted after trusting them"}, 5},
        {"normal", {"none"}, {Kind::failed, "hooks/list doesn't show Tolva's hooks"}, 3},
        // Hooks that vanished after the write were not trusted.
        {"normal", {"untrusted", "none"}, {Kind::failed, "hooks/list doesn't show Tolva's hooks"}, 5},
        {"error", {}, {Kind::failed, "codex app-server rejected initialize: bad client"}, 1},
        {"exits", {}, {Kind::failed, "codex app-server exited early"}, 0},
        {"flood", {}, {Kind::failed, "codex app-server exited early"}, 0},
    };
    for (const auto& [mode, statuses, outcome, requestCount] : cases) {
        TrustHome h;
        std::vector<OrderedJson> results;
        for (const char* status : statuses)
            results.push_back(std::string(status) == "none" ? OrderedJson{{"data", OrderedJson::array()}}
                                                            : h.listing(status));
        h.listings(results);
        EXPECT_EQ(h.grant(mode), outcome) << mode << statuses.size();
        EXPECT_EQ(h.requests().size(), requestCount) << mode;
    }
}

TEST(CodexHookTrust, ASilentServerEndsAtTheDeadlineAndLeavesNoProcess) {
    TrustHome h;
    // A server that never answers would hold the grant for good: the outcome is the deadline's.
    EXPECT_EQ(h.grant("silent", std::chrono::seconds(2)),
              (CodexHookTrust::Outcome{Kind::failed, "codex app-server timed out"}));
    const pid_t pid = contents(h.home + "/pid").trimmed().toInt();
    // A missing or empty pid file gives 0, and kill with pid 0 would address the test's own
    // process group.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A child that ended but
    // wasn't reaped would still be found, so ESRCH also shows that it was waited for.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(CodexHookTrust, GivesTheChildItsOwnFolderFirstOnPath) {
    TrustHome h;
    h.listings({h.listing("trusted")});
    EXPECT_EQ(h.grant("normal", Testing::patience, false).kind, Kind::trusted);
    // Without PATH in the environment, the system folders fill in behind codex's own folder.
    EXPECT_EQ(contents(h.home + "/path"), h.home.toUtf8() + "/.local/bin:/usr/bin:/bin:/usr/sbin:/sbin\n");

    QTemporaryDir nowhere;
    std::optional<CodexHookTrust::Outcome> outcome;
    // The home argument decides where codex is looked for: h has one, but the empty home passed
    // here leads to codexNotFound.
    CodexHookTrust::grant(h.hooksPath, h.command, {}, nowhere.path(), std::chrono::seconds(1),
                          [&](CodexHookTrust::Outcome o) { outcome = o; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_EQ(outcome->kind, Kind::codexNotFound);
}

TEST(CodexHookTrust, LooksInTheUsualFoldersInOrder) {
    QTemporaryDir dir;
    const QString home = dir.path();
    EXPECT_FALSE(CodexHookTrust::codexExecutable(home));
    installStandIn(home + "/.nvm/versions/node/v18.20.4/bin");
    installStandIn(home + "/.nvm/versions/node/v22.1.0/bin");
    // Versions compare as numbers: as text v9.0.0 would sort after v22.1.0 and win.
    installStandIn(home + "/.nvm/versions/node/v9.0.0/bin");
    EXPECT_EQ(CodexHookTrust::codexExecutable(home), home + "/.nvm/versions/node/v22.1.0/bin/codex");
    put(home + "/bin/codex", "not executable");
    EXPECT_EQ(CodexHookTrust::codexExecutable(home), home + "/.nvm/versions/node/v22.1.0/bin/codex");
    // Installed last, yet it wins: .local/bin comes before the nvm folders.
    installStandIn(home + "/.local/bin");
    EXPECT_EQ(CodexHookTrust::codexExecutable(home), home + "/.local/bin/codex");
}
