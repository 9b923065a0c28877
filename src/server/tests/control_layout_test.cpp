// Layouts whose names and titles run past their bounds, sent to a real daemon and stored in
// its "layout.json": the layout still changes, and a restart keeps every project.
#include "session_clients.h"

#include "server/protocol/bounds.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

using namespace tolvad_test;

namespace {

// 400 CJK characters: 1,200 bytes, past a name's 1,024.
std::string long_name() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "项";
    return text;
}

// A layout of two projects, the first with a session and a task; `lengthen` puts a long name
// into one of its members.
json layout_with(const std::function<void(json&)>& lengthen) {
    json first = {{"id", "P1"},
                  {"name", "one"},
                  {"path", "/p/one"},
                  {"sessions",
                   {{{"id", "S1"},
                     {"name", "shell"},
                     {"resume", {{"agent", "claude"}, {"title", "t"}, {"command", "claude --resume c1"}}}}}},
                  {"tasks", {{{"id", "T1"}, {"name", "task"}, {"branch", "b"}, {"path", "/p/one/t"}}}}};
    lengthen(first);
    return json::array({first, {{"id", "P2"}, {"name", "two"}, {"path", "/p/two"}, {"sessions", json::array()}}});
}

struct LongMember {
    const char* name;
    std::function<void(json&)> lengthen;
    std::function<const json&(const json&)> member;  // in the first project
};

const LongMember long_members[] = {
    {"project name", [](json& p) { p["name"] = long_name(); }, [](const json& p) -> const json& { return p["name"]; }},
    {"session name", [](json& p) { p["sessions"][0]["name"] = long_name(); },
     [](const json& p) -> const json& { return p["sessions"][0]["name"]; }},
    {"resume title", [](json& p) { p["sessions"][0]["resume"]["title"] = long_name(); },
     [](const json& p) -> const json& { return p["sessions"][0]["resume"]["title"]; }},
    {"task name", [](json& p) { p["tasks"][0]["name"] = long_name(); },
     [](const json& p) -> const json& { return p["tasks"][0]["name"]; }},
    {"task branch", [](json& p) { p["tasks"][0]["branch"] = long_name(); },
     [](const json& p) -> const json& { return p["tasks"][0]["branch"]; }},
};

// The member cut back to a name's bound at a character's end, with "…".
void expect_cut(const json& member) {
    const std::string text = member.get<std::string>();
    EXPECT_LE(text.size(), protocol::bounds::name.bytes);
    EXPECT_TRUE(text.ends_with("…"));
    EXPECT_TRUE(long_name().starts_with(text.substr(0, text.size() - std::string("…").size())));
}

// A daemon serving `dir`, stopped with SIGTERM at the end.
class DaemonOn {
public:
    explicit DaemonOn(const std::filesystem::path& dir) : dir_(dir), process_({"server", "--dir", dir.string()}) {
        if (!wait_until_serving(dir / "daemon.sock")) throw std::runtime_error("daemon did not come up");
    }
    ~DaemonOn() {
        ::kill(process_.pid(), SIGTERM);
        process_.wait();
    }
    std::filesystem::path socket() const { return dir_ / "daemon.sock"; }

private:
    std::filesystem::path dir_;
    Process process_;
};

// The projects of the layout that a control connection's opening lists.
json opening_layout(const std::filesystem::path& socket) {
    ControlClient control(socket);
    for (const auto& event : control.opening)
        if (event.value("type", "") == "layout") return event["projects"];
    return json::array();
}

}  // namespace

TEST(ControlLayout, ALayoutWithOneLongNameChangesWithThatNameCutAndKeepsEveryProjectAcrossARestart) {
    for (const auto& [name, lengthen, member] : long_members) {
        SCOPED_TRACE(name);
        TempDir temp;
        const auto dir = temp.path() / "d";
        {
            DaemonOn daemon(dir);
            ControlClient control(daemon.socket());
            control.request({{"type", "layout"}, {"projects", layout_with(lengthen)}});
            const json sent = control.next("layout");
            ASSERT_FALSE(sent.is_null());
            ASSERT_EQ(sent["projects"].size(), 2u);
            expect_cut(member(sent["projects"][0]));
        }
        DaemonOn restarted(dir);
        const json kept = opening_layout(restarted.socket());
        ASSERT_EQ(kept.size(), 2u);
        expect_cut(member(kept[0]));
    }
}

TEST(ControlLayout, AStoredLayoutWithOneLongNameKeepsEveryProject) {
    for (const auto& [name, lengthen, member] : long_members) {
        SCOPED_TRACE(name);
        TempDir temp;
        const auto dir = temp.path() / "d";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "layout.json") << layout_with(lengthen).dump(2);
        DaemonOn daemon(dir);
        const json kept = opening_layout(daemon.socket());
        ASSERT_EQ(kept.size(), 2u);
        expect_cut(member(kept[0]));
    }
}
