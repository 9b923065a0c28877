// The main loop's idle exit, with the tick and the idle limit shortened.

#include "daemon_process.h"
#include "server/daemon/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

using namespace tolvad_test;

namespace {

// Runs the daemon's main loop inside the test process and checks when it returns by itself and
// when something holds it up. A test starts an `InProcessDaemon` and then watches the future that
// `start` fills. Where the loop must stay up, the test gives it 600ms against the 150ms idle
// limit, then drops its connection or sends a shutdown and expects the loop to return.
constexpr server::RunOptions quick{std::chrono::milliseconds(20), std::chrono::milliseconds(150),
                                   std::chrono::milliseconds(10)};

// Runs the daemon in this process on its own runtime; the future is ready once it exits.
struct InProcessDaemon {
    TempDir temp;
    server::DaemonPaths paths = server::daemon_paths(temp.path() / "d");
    // Members are destroyed in reverse order, so the runtime goes before `temp`, whose directory
    // holds the daemon's files.
    std::unique_ptr<server::runtime::Runtime> runtime = std::make_unique<server::runtime::Runtime>(2, 2);
    std::future<base::Result<>> done;

    // Must come before `exits_within`: waiting on a future with no state is undefined.
    void start() {
        std::filesystem::create_directories(paths.dir);
        done = server::runtime::asio::co_spawn(runtime->executor(), server::run(paths, std::nullopt, quick),
                                               server::runtime::asio::use_future);
    }
    bool exits_within(std::chrono::milliseconds limit) { return done.wait_for(limit) == std::future_status::ready; }
};

}  // namespace

TEST(ServerIdle, ExitsWhenNothingIsGoingOnAndRemovesItsSockets) {
    InProcessDaemon daemon;
    daemon.start();
    ASSERT_TRUE(daemon.exits_within(10s));
    // `get` empties the future, so it comes after the last wait.
    EXPECT_TRUE(daemon.done.get().has_value());
    EXPECT_FALSE(std::filesystem::exists(daemon.paths.socket));
    EXPECT_FALSE(std::filesystem::exists(daemon.paths.hooks));
    EXPECT_TRUE(std::filesystem::exists(daemon.paths.lock));
}

TEST(ServerIdle, AnOpenControlConnectionKeepsItRunning) {
    InProcessDaemon daemon;
    daemon.start();
    ASSERT_TRUE(wait_for_socket(daemon.paths.socket));
    {
        Client client(daemon.paths.socket);
        client.send("{\"role\":\"control\",\"protocol\":1}\n");
        ASSERT_TRUE(client.line());
        EXPECT_FALSE(daemon.exits_within(600ms));  // four idle limits
    }
    EXPECT_TRUE(daemon.exits_within(10s));
}

TEST(ServerIdle, AnEnabledPhoneLinkOrARelayKeepsItRunning) {
    for (const std::string members : {R"("enabled":true)", R"("relay":{"url":"https://b.example","token":"t"})"}) {
        SCOPED_TRACE(members);
        InProcessDaemon daemon;
        std::filesystem::create_directories(daemon.paths.dir);
        std::ofstream(daemon.paths.dir / "network.json")
            << R"({"version":1,"private_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",)"
            << R"("public_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",)" << members << "}";
        daemon.start();
        // Up first, however slowly on a busy machine; then four idle limits go by.
        ASSERT_TRUE(wait_for_socket(daemon.paths.socket));
        EXPECT_FALSE(daemon.exits_within(600ms));
        // Connects after the idle wait, since an open control connection would itself keep the
        // daemon running.
        Client client(daemon.paths.socket);
        client.send("{\"role\":\"control\",\"protocol\":1}\n{\"type\":\"shutdown\"}\n");
        EXPECT_TRUE(client.line()) << "no welcome";
        EXPECT_TRUE(daemon.exits_within(10s));
    }
}
