// Upgrading a real tolvad to a newer build in its own process, failed upgrades, and a start
// from a hand-off file.

#include "handoff_daemon.h"
#include "base/base64.h"
#include "server/core/digest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

using namespace tolvad_test;

TEST(HandoffUpgrade, TheNewerBuildRunsInTheSameProcessWithTheListenersAndLock) {
    Daemon daemon;
    const auto newer = newer_build(daemon.dir().parent_path());
    const auto old_build = Controller(daemon.socket()).build;
    ASSERT_TRUE(old_build);

    ASSERT_TRUE(upgrade_to(daemon, newer));

    EXPECT_TRUE(daemon.process().running());
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(daemon.process().pid()) + "/exe"), newer);
    Controller after(daemon.socket());
    EXPECT_EQ(after.build, server::handoff::sha256_file(newer));
    EXPECT_NE(after.build, old_build);
    EXPECT_FALSE(std::filesystem::exists(daemon.dir() / "handoff.json"));

    // The lock passed along: a second daemon on the directory is still refused.
    EXPECT_EQ(run_tolvad({"server", "--dir", daemon.dir().string()}).status, 1);
    const std::string log = read_file(daemon.dir() / "tolvad.log");
    EXPECT_NE(log.find("换新版本：停下会话 program=" + newer.string()), std::string::npos);
    EXPECT_NE(log.find("exec 新版本 sessions=0 program=" + newer.string()), std::string::npos);
    EXPECT_EQ(log.find("读不了交接文件"), std::string::npos);
}

TEST(HandoffUpgrade, AFailedUpgradeIsReportedAndLeavesTheDaemonAsItWas) {
    Daemon daemon;
    const auto dir = daemon.dir().parent_path();
    write_program(dir / "reads-version-2", "#!/bin/sh\n[ \"$1\" = handoff-check ] && exit 3\nexit 0\n");
    write_program(dir / "other-protocol",
                  "#!/bin/sh\n[ \"$1\" = version ] && echo 'tolvad 9.0.0 (protocol 2)'\nexit 0\n");
    write_program(dir / "not-executable", "");
    std::filesystem::permissions(dir / "not-executable", std::filesystem::perms::owner_read);
    const std::string missing = (dir / "missing").string();
    const struct {
        std::string program;
        std::string error;
    } cases[] = {
        {(dir / "reads-version-2").string(),
         (dir / "reads-version-2").string() + " 认不得这一版的交接文件（exit status: 3）"},
        {missing, "跑不了 " + missing + "：No such file or directory (os error 2)"},
        {(dir / "not-executable").string(),
         "跑不了 " + (dir / "not-executable").string() + "：Permission denied (os error 13)"},
        {"/bin/true", "/bin/true 不是这一版协议的 tolvad"},
        {(dir / "other-protocol").string(), (dir / "other-protocol").string() + " 不是这一版协议的 tolvad"},
    };
    Controller controller(daemon.socket());
    const std::size_t descriptors = settled_count(daemon.process().pid());
    for (const auto& [program, error] : cases) {
        SCOPED_TRACE(program);
        controller.request_upgrade(program);
        EXPECT_EQ(controller.upgrade_failure(), error);
        EXPECT_NE(read_file(daemon.dir() / "tolvad.log").find("没换成新版本，接着跑 error=" + error),
                  std::string::npos);
        EXPECT_TRUE(Controller(daemon.socket()).build);  // still serving
        EXPECT_TRUE(settles_at(daemon.process().pid(), descriptors));
        EXPECT_FALSE(std::filesystem::exists(daemon.dir() / "handoff.json"));
    }
}

// The upgrade runs beside the daemon's serving: while the new program's check is still under
// way a fresh connection gets its whole opening, and a second upgrade fails at once.
TEST(HandoffUpgrade, WhileAnUpgradeIsUnderWayOpeningsAreServedAndAnotherUpgradeFails) {
    Daemon daemon;
    const auto dir = daemon.dir().parent_path();
    const auto slow = dir / "slow-check";
    // Its check waits for the test (within the daemon's ten seconds for it), then fails.
    write_program(slow, "#!/bin/sh\n[ \"$1\" = handoff-check ] || exit 0\ntouch \"$0.started\"\n"
                        "while [ ! -e \"$0.go\" ]; do sleep 0.01; done\nexit 3\n");
    Controller first(daemon.socket());
    first.request_upgrade(slow);
    ASSERT_TRUE(Testing::until([&] { return std::filesystem::exists(slow.string() + ".started"); }));

    Controller fresh(daemon.socket());
    fresh.request_upgrade(daemon.dir().parent_path() / "missing");
    EXPECT_EQ(fresh.upgrade_failure(), "已经在换新版本了");
    std::ofstream(slow.string() + ".go") << "";
    EXPECT_EQ(first.upgrade_failure(), "已经在换新版本了");
    EXPECT_EQ(first.upgrade_failure(), slow.string() + " 认不得这一版的交接文件（exit status: 3）");
    EXPECT_TRUE(Controller(daemon.socket()).build);
}

// Terminals open from the start of the stop until the new build serves: each is answered, by
// the old build (whose file then carries it) or by the new one, and every one is there after.
// A session whose terminal takes no input holds the stop for the time it allows the input.
TEST(HandoffUpgrade, TerminalsOpenedThroughoutAnUpgradeAreEveryOneThereAfter) {
    Daemon daemon;
    const auto dir = daemon.dir().parent_path();
    const auto newer = newer_build(dir);
    const auto echo = dir / "echo.sh";
    write_program(echo, "#!/bin/sh\necho ready\nwhile read line; do echo \"got $line\"; done\n");
    const auto deaf = dir / "deaf.sh";
    write_program(deaf, "#!/bin/sh\necho ready\nexec sleep 1000\n");
    AttachClient slow(daemon.socket(), attach_hello("DEAF", sh_create("/", {{"TOLVA_SHELL", deaf.string()}})));
    ASSERT_TRUE(slow.output_until("ready"));
    slow.type(std::string(1 << 20, 'x'));
    const auto old_build = Controller(daemon.socket()).build;
    const std::string log_path = (daemon.dir() / "tolvad.log").string();

    std::atomic<bool> upgraded = false;
    std::vector<std::string> opened, unanswered;
    std::size_t old_openings = 0;
    std::thread opener([&] {
        if (!Testing::until([&] { return read_file(log_path).find("换新版本：停下会话") != std::string::npos; }))
            return;
        for (int i = 0, after = 0; after < 3; ++i) {
            after += upgraded.load() ? 1 : 0;
            const std::string id = "OPENED-" + std::to_string(i);
            AttachClient terminal(daemon.socket(), attach_hello(id, sh_create("/", {{"TOLVA_SHELL", echo.string()}})));
            if (terminal.attached())
                opened.push_back(id);
            else
                unanswered.push_back(id + " " + terminal.reply.dump());
            Client control(daemon.socket());
            control.send(control_hello);
            if (auto welcome = control.line(); welcome && json::parse(*welcome).value("build", "") == old_build)
                ++old_openings;
        }
    });
    const bool handed = upgrade_to(daemon, newer);
    upgraded = true;
    opener.join();
    ASSERT_TRUE(handed) << read_file(log_path);
    EXPECT_EQ(unanswered, std::vector<std::string>{});
    EXPECT_GT(old_openings, 0u);  // the old build answered openings while it stopped

    // Some were made by the old build while it stopped, and handed over.
    const std::string log = read_file(log_path);
    const auto stopping = log.find("换新版本：停下会话"), exec = log.find("exec 新版本");
    ASSERT_NE(exec, std::string::npos);
    EXPECT_NE(log.substr(stopping, exec - stopping).find("session=OPENED-"), std::string::npos);
    Controller after(daemon.socket());
    for (const auto& id : opened) {
        SCOPED_TRACE(id);
        EXPECT_NE(std::find(after.sessions.begin(), after.sessions.end(), id), after.sessions.end());
        AttachClient terminal(daemon.socket(), attach_hello(id));
        terminal.type("still here\r");
        EXPECT_TRUE(terminal.output_until("got still here"));
    }
}

// The new build serves as soon as it has read the records: a fresh opening is answered, and a
// terminal of the last session in the file gets its screen, before the last of many large
// screens is rebuilt.
TEST(HandoffUpgrade, OpeningsDuringTheRebuildWaitForNoOtherSession) {
    Daemon daemon;
    const auto dir = daemon.dir().parent_path();
    const auto newer = newer_build(dir);
    const auto shell = large_screen_shell(dir);
    constexpr int count = 6;
    for (int i = 0; i < count; ++i) {
        AttachClient session(daemon.socket(),
                             attach_hello("LARGE-" + std::to_string(i),
                                          sh_create(dir, {{"TOLVA_SHELL", shell.string()}}), false, false, 1000, 500));
        ASSERT_TRUE(session.output_until("ready"));
    }
    const std::size_t before = adoptions(daemon);
    Controller controller(daemon.socket());
    controller.request_upgrade(newer);
    ASSERT_TRUE(controller.handed_over());
    std::optional<Controller> opening;
    while (!opening || opening->build != server::handoff::sha256_file(newer)) opening.emplace(daemon.socket());
    EXPECT_EQ(opening->sessions.size(), static_cast<std::size_t>(count));
    const auto last = "LARGE-" + std::to_string(count - 1);
    AttachClient terminal(daemon.socket(), attach_hello(last));
    terminal.type("first\r");
    EXPECT_TRUE(terminal.output_until("got first"));
    EXPECT_EQ(adoptions(daemon), before);  // the others are still being rebuilt
    EXPECT_TRUE(Testing::until([&] { return adoptions(daemon) > before; }));
}

TEST(HandoffUpgrade, TwentyUpgradesInARowKeepTheOpenDescriptorsStable) {
    Daemon daemon;
    const auto newer = newer_build(daemon.dir().parent_path());
    const auto shell = daemon.dir().parent_path() / "echo.sh";
    write_program(shell, "#!/bin/sh\necho ready\nwhile read line; do echo \"got $line\"; done\n");
    for (const char* id : {"S1", "S2"}) {
        AttachClient session(daemon.socket(), attach_hello(id, sh_create("/", {{"TOLVA_SHELL", shell.string()}})));
        ASSERT_TRUE(session.output_until("ready"));
    }
    ASSERT_TRUE(upgrade_to(daemon, newer));
    const std::size_t descriptors = settled_count(daemon.process().pid());
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Without a program the daemon hands over to its own executable.
        ASSERT_TRUE(upgrade_to(daemon, i % 2 ? std::optional(newer) : std::nullopt));
        ASSERT_TRUE(daemon.process().running());
    }
    EXPECT_TRUE(settles_at(daemon.process().pid(), descriptors));
    EXPECT_EQ(Controller(daemon.socket()).build, server::handoff::sha256_file(newer));
    AttachClient session(daemon.socket(), attach_hello("S2"));
    session.type("still there\r");
    EXPECT_TRUE(session.output_until("got still there"));
}

namespace {

// The numbers of the "HOOKED-<n>." marks in the hook messages of one "hook" event line.
void note_marks(const json& event, std::set<int>& marks) {
    if (event.value("type", "") != "hook") return;
    const auto bytes = base::base64_decode(event.value("data", ""));
    if (!bytes) return;
    for (std::size_t at = 0; (at = bytes->find("HOOKED-", at)) != std::string::npos;) {
        at += 7;
        marks.insert(std::atoi(bytes->c_str() + at));
    }
}

}  // namespace

// Real hook messages sent one after another all through an upgrade are each taken in by the
// old build before it writes its sessions, or wait in the socket's backlog for the new one.
TEST(HandoffUpgrade, HookMessagesSentThroughAnUpgradeAreNoneLost) {
    Daemon daemon;
    const auto dir = daemon.dir().parent_path();
    const auto newer = newer_build(dir);
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3304";  // tolva-hook sends only for such ids
    const auto shell = dir / "echo.sh";
    write_program(shell, "#!/bin/sh\necho ready\nwhile read line; do echo \"got $line\"; done\n");
    AttachClient attached(daemon.socket(), attach_hello(session, sh_create("/", {{"TOLVA_SHELL", shell.string()}})));
    ASSERT_TRUE(attached.output_until("ready"));

    // What the application is sent live, until the old image's exec ends its connection.
    Controller application(daemon.socket());
    std::set<int> seen;
    std::atomic<int> seen_live = 0;
    std::thread watching([&] {
        while (auto line = application.client.line()) {
            note_marks(json::parse(*line), seen);
            seen_live = int(seen.size());
        }
    });
    std::atomic<int> sent = 0;
    std::atomic<bool> stop = false;
    std::atomic<bool> upgraded = false;
    // While the upgrade runs, at most this many messages wait untaken.
    constexpr int waiting_at_most = 64;
    std::thread sending([&] {
        for (int i = 0; !stop; ++i) {
            while (!upgraded && !stop && sent - seen_live >= waiting_at_most)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop) return;
            const auto event = dir / ("event-" + std::to_string(i) + ".json");
            std::ofstream(event)
                << json{{"hook_event_name", "Notification"}, {"message", "HOOKED-" + std::to_string(i) + "."}}.dump();
            if (!run_hook_program(daemon.hooks(), session, event)) return;
            sent = i + 1;
        }
    });
    ASSERT_TRUE(Testing::until([&] { return sent >= 3; }));
    upgraded = upgrade_to(daemon, newer);
    const int through = sent;
    EXPECT_TRUE(Testing::until([&] { return sent >= through + 3; }));
    stop = true;
    sending.join();
    watching.join();
    ASSERT_TRUE(upgraded);

    ControlClient after(daemon.socket());
    for (const auto& event : after.opening) note_marks(event, seen);
    auto all_seen = [&] {
        for (int i = 0; i < sent; ++i)
            if (!seen.contains(i)) return false;
        return true;
    };
    while (!all_seen()) {
        const json event = after.next("hook");
        if (event.is_null()) break;
        note_marks(event, seen);
    }
    for (int i = 0; i < sent; ++i) EXPECT_TRUE(seen.contains(i)) << "message " << i << " of " << sent << " lost";
}

namespace {

// A newer build that takes a while to start serving: the upgrade's pause lasts at least that.
std::filesystem::path slow_starting_build(const std::filesystem::path& dir) {
    const auto newer = newer_build(dir);
    const auto path = dir / "tolvad-slow";
    write_program(path, "#!/bin/sh\n[ \"$1\" = server ] && sleep 2\nexec \"" + newer.string() + "\" \"$@\"\n");
    return path;
}

}  // namespace

// A burst of real hook messages, one from each of many agent sessions, sent while an upgrade
// holds the accepts: more than a short listen queue holds, or larger than a socket's buffer,
// they all wait for the build that serves next, and none is lost.
TEST(HandoffUpgrade, AHookBurstAtAnUpgradesStartIsNoneLost) {
    const struct {
        const char* name;
        int sessions;
        std::size_t padding;
    } bursts[] = {{"150 small messages", 150, 0}, {"messages larger than a socket's buffer", 3, 1u << 20}};
    for (const auto& burst : bursts) {
        SCOPED_TRACE(burst.name);
        Daemon daemon;
        const auto dir = daemon.dir().parent_path();
        const auto slow = slow_starting_build(dir);
        const auto shell = dir / "quiet.sh";
        write_program(shell, "#!/bin/sh\necho ready\nexec sleep 100000\n");
        // tolva-hook sends only for ids of this form.
        auto session_id = [](int i) {
            std::string tail = std::to_string(i);
            return "3F2504E0-4F89-41D3-9A0C-0305E82C" + std::string(4 - tail.size(), '0') + tail;
        };
        std::vector<std::unique_ptr<AttachClient>> agents;
        for (int i = 0; i < burst.sessions; ++i) {
            agents.push_back(std::make_unique<AttachClient>(
                daemon.socket(), attach_hello(session_id(i), sh_create("/", {{"TOLVA_SHELL", shell.string()}}))));
            ASSERT_TRUE(agents.back()->output_until("ready")) << i;
            std::ofstream(dir / ("event-" + std::to_string(i) + ".json")) << json{
                {"hook_event_name", "Notification"},
                {"message", "HOOKED-" + std::to_string(i) + "."},
                {"padding", std::string(burst.padding, 'p')}}.dump();
        }

        const std::size_t before = adoptions(daemon);
        Controller application(daemon.socket());
        application.request_upgrade(slow);
        ASSERT_TRUE(
            Testing::until([&] { return read_file(daemon.dir() / "tolvad.log").contains("换新版本：停下会话"); }));
        std::vector<std::unique_ptr<Process>> senders;
        for (int i = 0; i < burst.sessions; ++i)
            senders.push_back(
                start_hook_program(daemon.hooks(), session_id(i), dir / ("event-" + std::to_string(i) + ".json")));
        for (auto& sender : senders) EXPECT_TRUE(hook_program_ended(*sender));
        ASSERT_TRUE(application.handed_over());
        ASSERT_TRUE(wait_until_serving(daemon.socket()));
        ASSERT_TRUE(Testing::until([&] { return adoptions(daemon) > before; }));

        ControlClient after(daemon.socket());
        std::set<int> seen;
        for (const auto& event : after.opening) note_marks(event, seen);
        while (int(seen.size()) < burst.sessions) {
            const json event = after.next("hook");
            if (event.is_null()) break;
            note_marks(event, seen);
        }
        EXPECT_EQ(int(seen.size()), burst.sessions);
    }
}

TEST(HandoffUpgrade, AHandOffFileWhoseDescriptorsCannotBeAdoptedEndsTheStart) {
    TempDir temp;
    const auto dir = temp.path() / "d";
    std::filesystem::create_directories(dir);
    const auto file = temp.path() / "handoff.json";
    const struct {
        std::string handoff;
        std::string error;
    } cases[] = {
        {R"({"version":1,"daemon_fd":1,"hooks_fd":2,"lock_fd":250,"sessions":[]})",
         "tolvad: fd 250 不能用：Bad file descriptor\n"},
        // Standard output is a file here, which cannot be watched as a listener.
        {R"({"version":1,"daemon_fd":1,"hooks_fd":2,"lock_fd":0,"sessions":[]})",
         "tolvad: fd 1 不能用：不是在听的套接字\n"},
    };
    for (const auto& [handoff, error] : cases) {
        SCOPED_TRACE(handoff);
        std::ofstream(file) << handoff;
        const auto finished = run_tolvad({"server", "--dir", dir.string(), "--handoff", file.string()});
        EXPECT_EQ(finished.status, 1);
        EXPECT_EQ(finished.err, error);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(dir / "daemon.sock"));  // nothing bound in its place
    }
}

TEST(HandoffUpgrade, AnUnreadableHandOffFileGivesAFreshStart) {
    TempDir temp;
    const auto dir = temp.path() / "d";
    const auto file = temp.path() / "handoff.json";
    std::ofstream(file) << R"({"version":2,"daemon_fd":3,"hooks_fd":4,"lock_fd":5,"sessions":[]})";
    Process daemon({"server", "--dir", dir.string(), "--handoff", file.string()});
    ASSERT_TRUE(wait_until_serving(dir / "daemon.sock"));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(
        read_file(dir / "tolvad.log").find("读不了交接文件，会话接不上了 err=交接文件的版本是 2，这个 tolvad 认不得"),
        std::string::npos);
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.wait()->status, 0);
}
