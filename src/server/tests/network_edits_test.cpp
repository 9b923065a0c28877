// Session edits made on other devices, on a real ServerState in a temporary directory.

#include "server/control/handlers.h"
#include "server/network/session_edits.h"
#include "server/daemon/state.h"
#include "server/core/state_files.h"
#include "server/tests/daemon_process.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace tolvad_test;
using nlohmann::json;

namespace {

struct EditsFixture : ::testing::Test {
    server::runtime::Runtime runtime{1, 1};
    TempDir temp;
    std::shared_ptr<server::ServerState> state;
    server::runtime::Subscription<protocol::ControlEvent> events;

    EditsFixture() {
        std::ofstream(temp.path() / "layout.json")
            << R"([{"id":"P","name":"p","path":"/p","sessions":[{"id":"S1","name":"one"},{"id":"S2","name":"two"}]},)"
               R"({"id":"Q","name":"q","path":"/q","sessions":[{"id":"S1","name":"one"}]}])";
        auto upgrades = server::runtime::unbounded_channel<server::UpgradeRequest>(runtime.executor());
        state = std::make_shared<server::ServerState>(runtime.executor(), temp.path(), "", std::nullopt,
                                                      std::move(upgrades.sender));
        events = state->events.subscribe(runtime.executor());
    }

    // The events sent so far, as JSON.
    std::vector<json> sent() {
        std::vector<json> out;
        for (auto got = events.try_receive(); got.value; got = events.try_receive())
            out.push_back(json::parse(got.value->serialize()));
        return out;
    }
    json file(const std::string& name) {
        std::ifstream in(temp.path() / name);
        return json::parse(in);
    }
    std::vector<protocol::SessionEdit> pending() {
        server::Lock lock(state->registry_mutex);
        return state->registry.edits;
    }
    void rename(const std::string& session, std::optional<std::string> name) {
        server::record_session_edit(*state, session, "rename", server::clean_edit_name(name));
    }
};

}  // namespace

TEST(SessionEditNames, AreCutAndTrimmed) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> expected;
    };
    const std::string long_name = std::string(200, 'x');
    const std::string wide = "名" + std::string(198, 'y') + "字";  // 200 characters, more bytes
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   \t ", std::nullopt},
        {"  build  ", "build"},
        {long_name + "zzzzzzzzzz", long_name},
        {wide + "!", wide},
        {std::string(199, ' ') + "ab", "a"},  // cut first, then trimmed
        {"\u3000标签\u3000", "标签"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>").substr(0, 20));
        EXPECT_EQ(server::clean_edit_name(c.name), c.expected);
    }
}

TEST_F(EditsFixture, CloseOfAListedSessionChangesEveryProjectAndSavesBoth) {
    server::record_session_edit(*state, "S1", "close", std::nullopt);

    const auto out = sent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].at("type"), "session_edit");
    EXPECT_EQ(out[0].at("session"), "S1");
    EXPECT_EQ(out[0].at("change"), "close");
    EXPECT_FALSE(out[0].contains("name"));
    EXPECT_EQ(out[0].at("id").get<std::string>().size(), 36u);
    EXPECT_EQ(out[1].at("type"), "layout");
    EXPECT_EQ(out[1].at("projects")[0].at("sessions").size(), 1u);
    EXPECT_TRUE(out[1].at("projects")[1].at("sessions").empty());

    EXPECT_EQ(file("edits.json"), json::parse(R"([{"id":")" + out[0].at("id").get<std::string>() +
                                              R"(","session":"S1","change":"close"}])"));
    EXPECT_EQ(file("layout.json")[0].at("sessions"), json::parse(R"([{"id":"S2","name":"two"}])"));
}

TEST_F(EditsFixture, RenamesReplaceEachOtherAndBlankNamesClear) {
    rename("S2", "first");
    rename("S2", "   ");
    // The second layout is written and sent a quarter of a second after the first.
    std::vector<json> out;
    EXPECT_TRUE(Testing::until([&] {
        for (auto& event : sent()) out.push_back(std::move(event));
        return out.size() >= 4;
    }));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1].at("projects")[0].at("sessions")[1].at("name"), "first");
    EXPECT_FALSE(out[2].contains("name"));
    EXPECT_FALSE(out[3].at("projects")[0].at("sessions")[1].contains("name")) << "a cleared name is left out";

    // One edit per session: the second, with its own id.
    const auto edits = pending();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].id, out[2].at("id"));
    EXPECT_NE(out[0].at("id"), out[2].at("id"));
    EXPECT_EQ(file("edits.json").size(), 1u);

    // The same rename again leaves the layout as it is: only "session_edit".
    rename("S2", "");
    const auto again = sent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].at("type"), "session_edit");
}

TEST_F(EditsFixture, UnknownSessionsAreDroppedAndLiveOnesSendNoLayout) {
    rename("NOPE", "x");
    server::record_session_edit(*state, "NOPE", "close", std::nullopt);
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "edits.json"));

    auto requests = server::runtime::unbounded_channel<server::session::SessionCommand>(runtime.executor());
    {
        server::Lock lock(state->registry_mutex);
        auto& entry = state->registry.sessions["LIVE"];
        entry.id = "LIVE";
        entry.requests = requests.sender;
    }
    server::record_session_edit(*state, "LIVE", "close", std::nullopt);
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].at("type"), "session_edit");
    EXPECT_EQ(pending().size(), 1u);
}

TEST_F(EditsFixture, PendingEditsSurviveARestartAndShapeLaterLayouts) {
    rename("S1", "renamed");
    sent();
    auto upgrades = server::runtime::unbounded_channel<server::UpgradeRequest>(runtime.executor());
    server::ServerState restarted(runtime.executor(), temp.path(), "", std::nullopt, std::move(upgrades.sender));
    ASSERT_EQ(restarted.registry.edits.size(), 1u);
    EXPECT_EQ(restarted.registry.edits[0].name, "renamed");
    EXPECT_EQ(restarted.registry.layout[1].sessions[0].name, "renamed");
}

TEST_F(EditsFixture, AFailedSaveKeepsTheEditAndStillBroadcasts) {
    std::filesystem::create_directory(temp.path() / "edits.json");  // a folder where the file should go
    server::record_session_edit(*state, "S2", "close", std::nullopt);
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(pending().size(), 1u);
}
