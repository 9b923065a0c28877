// The registry-side handlers and the network settings, on a real ServerState in a
// temporary directory.

#include "daemon_process.h"
#include "server/control/handlers.h"
#include "server/network/network_state.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>

using namespace tolvad_test;

namespace {

// Calls the layout, icon and prompt handlers and the network settings code in-process, then checks
// what came back, which events went out and what is on disk. The handler tests build a fixture
// that joins a runtime, a temporary directory, a ServerState over both and a subscription to its
// events. A test passes a decoded layout to a handler, drains the subscription, then looks at the
// directory or, under the registry mutex, at the registry itself. The network tests need only a
// directory, since NetworkState is built from a path alone.
struct StateFixture {
    server::runtime::Runtime runtime{1, 1};
    // Members are destroyed in reverse order, so the subscription and the fixture's hold on the
    // state go before the directory and the runtime they were built on. Keep the runtime first and
    // the directory ahead of the state.
    TempDir temp;
    std::shared_ptr<server::ServerState> state;
    server::runtime::Subscription<protocol::ControlEvent> events;

    StateFixture() {
        // Only the sender outlives the constructor; the receiving end is a local, so no test here
        // can take an upgrade request.
        auto upgrades = server::runtime::unbounded_channel<server::UpgradeRequest>(runtime.executor());
        state = std::make_shared<server::ServerState>(runtime.executor(), temp.path(), "", std::nullopt,
                                                      std::move(upgrades.sender));
        events = state->events.subscribe(runtime.executor());
    }
    // Drains the queue without waiting, so each call returns only the types published since the
    // last one. An empty result means the handler published nothing before it returned.
    std::vector<std::string> sent() {
        std::vector<std::string> types;
        for (auto got = events.try_receive(); got.value; got = events.try_receive())
            types.emplace_back(got.value->type());
        return types;
    }
};

// The decoded value is dereferenced unchecked, so the text passed in must be a valid layout.
std::vector<protocol::LayoutProject> layout_of(const std::string& json) {
    return *protocol::decode_document<std::vector<protocol::LayoutProject>>(json);
}

}  // namespace

TEST(ControlHandlers, LayoutIsSavedAndPublishedOnlyWhenItChanges) {
    StateFixture f;
    const auto layout = layout_of(
        R"([{"id":"P","name":"p","path":"/p","sessions":[{"id":"S1","name":"one"},{"id":"S2","name":null}]}])");
    server::handle_layout(*f.state, layout);
    EXPECT_EQ(f.sent(), std::vector<std::string>{"layout"});
    // With the file gone, a second save of the same layout would show as the file coming back;
    // comparing contents could not tell a rewrite from no write.
    std::filesystem::remove(f.temp.path() / "layout.json");
    server::handle_layout(*f.state, layout);
    EXPECT_TRUE(f.sent().empty());
    EXPECT_FALSE(std::filesystem::exists(f.temp.path() / "layout.json"));

    // A pending close removes its session from what the application sends.
    {
        server::Lock lock(f.state->registry_mutex);
        // The edit goes straight into the registry, and the lock covers just this write: the scope
        // ends before the handler runs again.
        f.state->registry.edits.push_back({"E", "S2", "close", std::nullopt});
    }
    // The same S1 and S2 layout as before, but S2 is now filtered out, leaving S1 alone. That
    // differs from the stored pair, so one event goes out.
    server::handle_layout(*f.state, layout);
    EXPECT_EQ(f.sent(), std::vector<std::string>{"layout"});
    server::handle_layout(*f.state,
                          layout_of(R"([{"id":"P","name":"p","path":"/p","sessions":[{"id":"S1","name":"one"}]}])"));
    EXPECT_TRUE(f.sent().empty());  // the stored layout already lacks the closed session
    // An empty list is a layout like any other: it replaces the stored one, is published once and
    // is saved as "[]".
    server::handle_layout(*f.state, layout_of(R"([])"));
    EXPECT_EQ(f.sent(), std::vector<std::string>{"layout"});
    std::ifstream file(f.temp.path() / "layout.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "[]");
    // The mask drops the file type bits from the mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    struct stat info{};
    ::stat((f.temp.path() / "layout.json").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A layout larger than any one event may be is refused: not stored, not saved and not sent;
// one already saved that large is dropped when the daemon starts.
TEST(ControlHandlers, ALayoutPastTheEventBoundIsRefusedAndDroppedAtStart) {
    // Names at their bound, enough of them to pass the event's.
    const std::string name(1024, 'n');
    std::string large = "[";
    // Only the names are counted, and the loop still runs when the count equals the limit, so the
    // names alone exceed it. With a limit of 2048 it would run at 0, 1024 and 2048 and write 3072
    // bytes of names.
    for (std::size_t bytes = 0; bytes <= server::layout_limit; bytes += name.size()) {
        if (large.size() > 1) large += ",";
        large += R"({"id":"P","name":")" + name + R"(","path":"/p","sessions":[]})";
    }
    large += "]";
    {
        StateFixture f;
        server::handle_layout(*f.state, layout_of(large));
        EXPECT_TRUE(f.sent().empty());
        EXPECT_FALSE(std::filesystem::exists(f.temp.path() / "layout.json"));
        // Taken after the handler has returned, and declared after the fixture so that it is
        // released before the state holding the mutex is destroyed.
        server::Lock lock(f.state->registry_mutex);
        EXPECT_TRUE(f.state->registry.layout.empty());
    }
    StateFixture saved;
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the second state is built. The fixture's own state was built before the file existed,
    // which is why another one is needed to load it.
    std::ofstream(saved.temp.path() / "layout.json") << large;
    auto upgrades = server::runtime::unbounded_channel<server::UpgradeRequest>(saved.runtime.executor());
    server::ServerState restarted(saved.runtime.executor(), saved.temp.path(), "", std::nullopt,
                                  std::move(upgrades.sender));
    server::Lock lock(restarted.registry_mutex);
    EXPECT_TRUE(restarted.registry.layout.empty());
}

TEST(ControlHandlers, IconsAreServedOnlyWhileTheLayoutNamesThem) {
    StateFixture f;
    const std::string hash(64, 'a');  // icons are named by a SHA-256 in hexadecimal
    std::filesystem::create_directories(f.temp.path() / "icons");
    std::ofstream(f.temp.path() / ("icons/" + hash + ".png")) << "PNG";
    // The file is already on disk here; it is refused because the layout does not name its hash
    // yet.
    EXPECT_EQ(server::read_project_icon(*f.state, hash), std::nullopt);
    server::handle_layout(*f.state,
                          layout_of(R"([{"id":"P","name":"p","path":"/p","sessions":[],"icon":")" + hash + R"("}])"));
    // The icon comes back in base64: the three bytes "PNG" make exactly four characters, with no
    // padding.
    EXPECT_EQ(server::read_project_icon(*f.state, hash), "UE5H");
    // Dropping the icon from the layout also deletes its file, so naming the same hash again would
    // not bring it back by itself.
    server::handle_layout(*f.state, layout_of(R"([{"id":"P","name":"p","path":"/p","sessions":[]}])"));
    EXPECT_FALSE(std::filesystem::exists(f.temp.path() / ("icons/" + hash + ".png")));
}

// The requester answers "no-session" itself; no other connection is told.
TEST(ControlHandlers, PromptForAnUnknownSessionIsNotDeliveredNorBroadcast) {
    StateFixture f;
    EXPECT_FALSE(server::handle_prompt(*f.state, "missing", server::session::Prompt{"id", "text", true, std::nullopt}));
    EXPECT_FALSE(f.events.try_receive().value);
}

TEST(NetworkSettings, FirstLoadCreatesThePrivateFile) {
    TempDir temp;
    server::network::NetworkState network(temp.path());
    ASSERT_TRUE(server::network::pending_devices(network).empty());
    const auto path = temp.path() / "network.json";
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream file(path);
    const auto written = nlohmann::json::parse(file);
    EXPECT_EQ(written.at("version"), 1);
    EXPECT_EQ(written.at("enabled"), false);
    EXPECT_EQ(written.at("port"), 47390);
    EXPECT_EQ(written.at("private_key").get<std::string>().size(), 44u);
    EXPECT_EQ(written.at("public_key").get<std::string>().size(), 44u);
    EXPECT_EQ(written.at("approved_devices"), nlohmann::json::array());
    // Settings without a value are left out of the file altogether, not written as null.
    for (const char* absent : {"relay", "denied_devices", "networks", "name"}) EXPECT_FALSE(written.contains(absent));
}

TEST(NetworkSettings, AnUnreadableFileShowsInTheStatusAndIsLeftAlone) {
    TempDir temp;
    // Well-formed JSON, but 70000 is above 65535, the highest port there is, so the file fails as
    // settings and not as syntax.
    std::ofstream(temp.path() / "network.json") << R"({"version":1,"port":70000})";
    server::network::NetworkState network(temp.path());
    const auto status = server::network::build_status(network);
    // The status falls back to the values a fresh file would have, off and port 47390, but with no
    // public key.
    EXPECT_FALSE(status.enabled);
    EXPECT_EQ(status.port, 47390);
    EXPECT_EQ(status.public_key, "");
    ASSERT_TRUE(status.error);
    EXPECT_TRUE(status.error->starts_with("network.json 读不懂")) << *status.error;
    // The text must be unchanged to the byte: writing defaults over it would lose what the user
    // had there.
    std::ifstream file(temp.path() / "network.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), R"({"version":1,"port":70000})");
}

TEST(NetworkSettings, RequestedNetworksAreCleaned) {
    // One character too long for an interface name; cutting one off below gives 32, the longest
    // that is kept.
    const std::string long_name(33, 'x');
    // Each pair is the request and what is kept of it. Duplicates, unknown words, a bare "if:" and
    // interface names with a space are dropped, and "tailscale" and "lan" come ahead of interfaces
    // whatever order they were asked in.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"lan", "if:en0", "lan", "tailscale", "if:en0", "if:"}, {"tailscale", "lan", "if:en0"}},
        {{"if:en0", "lan", "nonsense", "tailscale", "if:en0", "if:"}, {"tailscale", "lan", "if:en0"}},
        {{"other", "if:a b", "if:" + long_name, "if:" + long_name.substr(1)}, {"other", "if:" + long_name.substr(1)}},
        {{}, {}},
    };
    for (const auto& [requested, stored] : cases) EXPECT_EQ(server::network::clean_networks(requested), stored);
}

TEST(NetworkSettings, EffectiveNetworks) {
    const std::vector<protocol::NetworkAddress> addresses = {{"100.101.2.3", "tailscale0", "tailscale"},
                                                             {"192.168.1.5", "en0", "lan"}};
    // No choice made is not the same as an empty choice: the first falls back to "tailscale" when
    // an address of that kind exists, the second stays empty.
    EXPECT_EQ(server::network::effective_networks(std::nullopt, addresses), std::vector<std::string>{"tailscale"});
    EXPECT_EQ(server::network::effective_networks(std::vector<std::string>{}, addresses), std::vector<std::string>{});
    EXPECT_EQ(server::network::effective_networks(std::nullopt, {}), std::vector<std::string>{});
}
