// Attach connections, session creation and the session requests of control connections,
// against a real daemon with /bin/sh sessions.
#include "session_clients.h"

#include "TestSupport/Waiting.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

#include <fstream>

using namespace tolvad_test;

namespace {

// Drives a daemon and its /bin/sh sessions from outside, over attach and control connections, and
// checks the replies, frames and events that come back. The fixture gives each test its own daemon
// and work directory, so ids such as S1 can be used again from test to test. Typically a test
// attaches with a create request, types into the shell and reads until a mark shows. Many marks
// are typed with a pair of quotes inside, as in he''llo: the terminal's echo of the typed line
// then does not match, and only the command's own output does.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Sessions : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;
};

TEST_F(Sessions, AttachHellosThatCannotAttachGetTheirError) {
    struct Case {
        json hello;
        std::string message;
    } cases[] = {
        {attach_hello("UNKNOWN"), "没有这个会话"},
        {[] {
             // This hello carries all that is needed to create S1, so the changed protocol number
             // is what gets it refused.
             json hello = attach_hello("S1", sh_create("/"));
             hello["protocol"] = 2;
             return hello;
         }(),
         "tolvad 的协议是 1，attach 的是 2"},
    };
    for (const auto& c : cases) {
        AttachClient client(daemon.socket(), c.hello);
        EXPECT_EQ(client.reply, (json{{"type", "error"}, {"message", c.message}}));
    }
}

TEST_F(Sessions, ACreatedSessionRelaysItsOutputAndEndsWithItsExitStatus) {
    ControlClient control(daemon.socket());
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    EXPECT_EQ(shell.reply, (json{{"type", "attached"}, {"created", true}}));
    // Even a session that was just created sends its screen, as an output frame, right after the
    // reply.
    auto screen = shell.frame();
    ASSERT_TRUE(screen.has_value());
    EXPECT_TRUE(std::holds_alternative<protocol::AttachFrame::Output>(screen->value));
    EXPECT_EQ(control.next("created"), (json{{"type", "created"}, {"session", "S1"}, {"startup", false}}));

    shell.type("echo he''llo; exit 3\r");
    // The status is awaited before `output` is searched, so that whatever the shell printed before
    // it ended has been read by then.
    EXPECT_EQ(shell.exit_status(), 3);
    EXPECT_NE(shell.output.find("hello"), std::string::npos);
    EXPECT_TRUE(shell.closed());
    EXPECT_EQ(control.next("exited"), (json{{"type", "exited"}, {"session", "S1"}, {"status", 3}}));
    // A new control connection is told the sessions in the second of its opening messages; the
    // ended one is no longer among them.
    EXPECT_EQ(ControlClient(daemon.socket()).opening.at(1).at("sessions"), json::array());

    // The session's own events go to the daemon's log.
    const std::string log = read_file(daemon.dir() / "tolvad.log");
    EXPECT_NE(log.find("INFO tolvad::server::session: 会话开了 session=S1 pid="), std::string::npos) << log;
    EXPECT_NE(log.find("INFO tolvad::server::session: shell 退出了 session=S1 status=3"), std::string::npos) << log;
}

// A client whose connection was lost while its session ended comes back to the end, with the
// session's status, as a client that stayed would have had it.
TEST_F(Sessions, AClientBackAfterItsSessionEndedGetsTheSessionsStatus) {
    ControlClient control(daemon.socket());
    // Opening a FIFO for reading blocks until there is a writer, so the shell cannot reach its
    // `exit 7` before the test opens the other end.
    const auto go = work.path() / "go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    {
        AttachClient lost(daemon.socket(), attach_hello("GONE", sh_create(work.path())));
        ASSERT_TRUE(lost.attached());
        lost.type("read x < " + go.string() + "; exit 7\r");
        // Here the echo of the typed line is what is wanted: it shows that the shell's terminal
        // has the command before this client goes away.
        ASSERT_TRUE(lost.output_until("exit 7"));
    }
    // Opening for writing blocks in turn until the shell has the FIFO open. The line written ends
    // its `read`, and the shell goes on to exit with 7.
    std::ofstream(go) << "go\n";
    EXPECT_EQ(control.next("exited"), (json{{"type", "exited"}, {"session", "GONE"}, {"status", 7}}));

    // Without a create request this hello can only find a session the daemon still knows. The
    // `exited` event above makes sure it comes after the end.
    AttachClient back(daemon.socket(), attach_hello("GONE"));
    EXPECT_EQ(back.reply, (json{{"type", "attached"}, {"created", false}}));
    EXPECT_EQ(back.exit_status(), 7);
    EXPECT_EQ(back.output, "");
    EXPECT_TRUE(back.closed());
}

// A key wakes the session's worker when it reaches the socket, the terminal's echo wakes the
// reader, and the reader wakes that worker once more to send it: nothing else on their way.
TEST_F(Sessions, AKeyAndItsEchoWakeOnlyTheThreadsOnTheirWay) {
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    ASSERT_TRUE(shell.output_until("$ "));  // after the prompt only the keys' echoes come
    constexpr int keys = 200;
    const auto before = thread_wakes(daemon.process().pid());
    for (int i = 0; i < keys; ++i) {
        const std::string key(1, static_cast<char>('a' + i % 26));
        // Letters come round again after 26 keys, so an old echo left in `output` would satisfy
        // the wait for a new one.
        shell.output.clear();
        shell.type(key);
        ASSERT_TRUE(shell.output_until(key));
    }
    const auto wakes = wakes_since(before, thread_wakes(daemon.process().pid()));
    // The worker and the reader are the two busiest; a third thread on the way would wake about
    // once per key. The others wake only for their own timers, far fewer times however long the
    // keys took. How often the two on the way wake on a busy machine is the benchmark's to say.
    ASSERT_GE(wakes.size(), 2u);
    // Relies on the counts being sorted with the busiest thread first. The size check above keeps
    // `begin() + 2` within the vector.
    const long others = std::accumulate(wakes.begin() + 2, wakes.end(), 0L);
    // The bound is 100 wakes for 200 keys: one more thread woken per key would add about 200,
    // twice the bound.
    EXPECT_LT(others, keys / 2) << wakes[0] << " and " << wakes[1] << " wakes on the way, " << others << " off it, for "
                                << keys << " keys";
}

TEST_F(Sessions, WatchersGetTheScreenThenLiveOutputAndABadFrameDropsOnlyItsClient) {
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path()), false, false, 90, 30));
    shell.type("echo mark''er\r");
    // The marker has to be on the screen before the watcher attaches, or the replay checked below
    // might not hold it.
    ASSERT_TRUE(shell.output_until("marker"));

    AttachClient watcher(daemon.socket(), attach_hello("S1", nullptr, true));
    // A watcher's reply also carries the session's size, here the 90 by 30 that the creating
    // client asked for.
    EXPECT_EQ(watcher.reply, (json{{"type", "attached"}, {"created", false}, {"cols", 90}, {"rows", 30}}));
    auto screen = watcher.frame();
    ASSERT_TRUE(screen.has_value());
    auto* replay = std::get_if<protocol::AttachFrame::Output>(&screen->value);
    ASSERT_NE(replay, nullptr);
    EXPECT_NE(replay->bytes.find("marker"), std::string::npos) << json(replay->bytes).dump();

    AttachClient hostile(daemon.socket(), attach_hello("S1", nullptr, true));
    ASSERT_TRUE(hostile.attached());
    // The length 5 is given because the bytes include zeros, at which a plain C string would end.
    // After the type byte comes a little-endian length: 01 00 00 01 is 16777217.
    hostile.send_raw(std::string("\x01\x01\x00\x00\x01", 5));  // 16 MiB and one byte
    EXPECT_TRUE(hostile.closed());

    // Typed after the bad client was dropped, to show that the session, its first client and the
    // other watcher all carry on.
    shell.type("echo aga''in\r");
    EXPECT_TRUE(shell.output_until("again"));
    EXPECT_TRUE(watcher.output_until("again"));
}

TEST_F(Sessions, ADrivingWatcherSetsTheSizeUntilItLeaves) {
    ControlClient control(daemon.socket());
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    ASSERT_TRUE(shell.attached());
    {
        AttachClient phone(daemon.socket(), attach_hello("S1", nullptr, true, true, 50, 20));
        EXPECT_EQ(phone.reply, (json{{"type", "attached"}, {"created", false}, {"cols", 50}, {"rows", 20}}));
        EXPECT_EQ(control.next("driver"), (json{{"type", "driver"}, {"session", "S1"}, {"device", ""}}));
        shell.type("stty size\r");
        // `stty size` prints rows before columns, so the phone's 50 columns by 20 rows read "20
        // 50".
        EXPECT_TRUE(shell.output_until("20 50"));
    }
    // The event without a `device` says that no one drives any more. Waiting for it keeps the next
    // `stty size` from running before the phone has left.
    EXPECT_EQ(control.next("driver"), (json{{"type", "driver"}, {"session", "S1"}}));
    shell.type("stty size\r");
    EXPECT_TRUE(shell.output_until("24 80"));
}

TEST_F(Sessions, KeysRequestsAreTypedOrRefused) {
    ControlClient control(daemon.socket());
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    ASSERT_TRUE(shell.attached());
    struct Case {
        std::string session;
        json keys;
        json answer;
    } cases[] = {
        {"S1", {"e", "Enter"}, {{"type", "keyed"}, {"id", "k"}, {"ok", false}, {"error", "bad-key"}}},
        {"NONE", {"e"}, {{"type", "keyed"}, {"id", "k"}, {"ok", false}, {"error", "no-session"}}},
        {"S1", {"e", "c", "h", "o", "space", "k", "1", "enter"}, {{"type", "keyed"}, {"id", "k"}, {"ok", true}}},
    };
    // The requests all use the id "k", which is unambiguous because each answer is taken before
    // the next request goes out. Key names are case-sensitive: "Enter" is refused and "enter"
    // accepted.
    for (const auto& c : cases) {
        control.request({{"type", "keys"}, {"id", "k"}, {"session", c.session}, {"keys", c.keys}});
        EXPECT_EQ(control.next("keyed"), c.answer) << c.keys;
    }
    EXPECT_TRUE(shell.output_until("k1\r\n"));
}

TEST_F(Sessions, CreateRequestsMakeSessionsInProjects) {
    ControlClient control(daemon.socket());
    // The missing directory does not keep R1 from resuming below, whereas a missing directory in a
    // create request is refused as "bad-directory".
    const json resume = {{"agent", "claude"}, {"command", "echo resu''med"}, {"directory", "/nonexistent"}};
    control.request({{"type", "layout"},
                     {"projects",
                      {{{"id", "P"},
                        {"name", "p"},
                        {"path", work.path().string()},
                        {"sessions", {{{"id", "R1"}, {"name", nullptr}, {"resume", resume}}}}}}}});
    // The daemon learns of project P and session R1 from this layout, so its answer is awaited
    // before anything is created in them.
    ASSERT_FALSE(control.next("layout").is_null());
    auto create = [&](json request) {
        request["type"] = "create";
        request["id"] = "c";
        control.request(request);
        return control.next("create_result");
    };
    EXPECT_EQ(create({{"project", "Q"}}).value("error", ""), "unknown-project");
    EXPECT_EQ(create({{"project", "P"}, {"agent", "grok"}}).value("error", ""), "unknown-agent");
    EXPECT_EQ(create({{"project", "P"}, {"session", "NOPE"}}).value("error", ""), "unknown-session");
    EXPECT_EQ(create({{"project", "P"}, {"directory", "/nonexistent"}}).value("error", ""), "bad-directory");

    // With no session named, the daemon makes up an id of 36 characters. A width of 0 does not
    // fail the request; the session gets 80 columns, as the watcher's reply shows.
    const json plain = create({{"project", "P"}, {"cols", 0}});
    ASSERT_TRUE(plain.contains("session")) << plain;
    EXPECT_EQ(plain["session"].get<std::string>().size(), 36u);
    EXPECT_EQ(control.next("created"),
              (json{{"type", "created"}, {"session", plain["session"]}, {"startup", false}, {"project", "P"}}));
    AttachClient plain_shell(daemon.socket(), attach_hello(plain["session"], nullptr, true));
    EXPECT_EQ(plain_shell.reply.value("cols", 0), 80);
    // Checks what the daemon sets up for a shell that no client described: it starts in the
    // project's path and has a `TERM`.
    plain_shell.type("pwd; echo \"<$TERM>\"\r");
    EXPECT_TRUE(plain_shell.output_until(work.path().string()));
    EXPECT_TRUE(plain_shell.output_until("<xterm-256color>"));

    // R1 is in the layout with a resume command, so the session keeps that id and its event says
    // `startup` is true.
    EXPECT_EQ(create({{"project", "P"}, {"session", "R1"}}),
              (json{{"type", "create_result"}, {"id", "c"}, {"session", "R1"}}));
    EXPECT_EQ(control.next("created"),
              (json{{"type", "created"}, {"session", "R1"}, {"startup", true}, {"project", "P"}}));
    AttachClient resumed(daemon.socket(), attach_hello("R1", nullptr, true));
    EXPECT_TRUE(resumed.output_until("resumed"));
    // Asking again for a session that is already running gives the same answer but starts nothing,
    // hence no second `created` event in the 500ms below.
    EXPECT_EQ(create({{"project", "P"}, {"session", "R1"}}),
              (json{{"type", "create_result"}, {"id", "c"}, {"session", "R1"}}));
    EXPECT_TRUE(control.next("created", 500ms).is_null());
}

TEST_F(Sessions, TheTemplateIsSavedWhenTheEnvironmentChanges) {
    const auto file = daemon.dir() / "template.json";
    // `ASSERT_TRUE` returns from the function it stands in, so this lambda has to return void. Its
    // client disconnects when it returns.
    auto attach = [&](const std::string& id, std::map<std::string, std::string> extra) {
        AttachClient client(daemon.socket(), attach_hello(id, sh_create(work.path(), std::move(extra))));
        ASSERT_TRUE(client.attached());
    };
    attach("S1", {{"TOLVA_SESSION_ID", "S1"}, {"A", "1"}});
    const json saved = json::parse(read_file(file));
    EXPECT_EQ(saved.at("remote"), false);
    EXPECT_EQ(saved.at("env").at("A"), "1");
    // The session's own id is kept out of the template; otherwise every new session would look
    // like a changed environment.
    EXPECT_FALSE(saved.at("env").contains("TOLVA_SESSION_ID"));
    EXPECT_EQ(read_file(file).back(), '}');

    // With the file gone, a new save shows by its return. S2 differs from S1 only in its session
    // id, so nothing is written; S3 changes `A` to 2 and brings the file back.
    std::filesystem::remove(file);
    attach("S2", {{"TOLVA_SESSION_ID", "S2"}, {"A", "1"}});
    EXPECT_FALSE(std::filesystem::exists(file));
    attach("S3", {{"TOLVA_SESSION_ID", "S3"}, {"A", "2"}});
    EXPECT_EQ(json::parse(read_file(file)).at("env").at("A"), "2");
}

}  // namespace

TEST_F(Sessions, FrameHeadersCostNothingUntilTheirPayloadArrives) {
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
    ASSERT_TRUE(shell.attached());
    const long before = resident_kib(daemon.process().pid());
    // Holds the clients so that their connections, each with an unfinished frame, stay open until
    // the memory is measured.
    std::vector<std::unique_ptr<AttachClient>> stalled;
    for (int i = 0; i < 200; ++i) {
        stalled.push_back(std::make_unique<AttachClient>(daemon.socket(), attach_hello("S1", nullptr, true)));
        ASSERT_TRUE(stalled.back()->attached());
        // The little-endian length 00 00 00 01 is 16777216, one less than the length that gets a
        // client dropped in the bad-frame test.
        stalled.back()->send_raw(std::string("\x01\x00\x00\x00\x01", 5));  // input of 16 MiB, none of it sent
    }
    // The daemon has read a header once none of it waits in its connection; the shell answers
    // once the daemon has gone on from them.
    EXPECT_TRUE(Testing::until([&] {
        return std::all_of(stalled.begin(), stalled.end(), [](const auto& client) {
            int unread = 0;
            return ::ioctl(client->fd(), SIOCOUTQ, &unread) == 0 && unread == 0;
        });
    }));
    shell.type("echo st''ill\r");
    EXPECT_TRUE(shell.output_until("still"));
    // Room for the announced payloads would be 200 times 16 MiB, or 3200 MiB. The limit of 32 MiB
    // leaves about 164 KiB for each stalled client.
    EXPECT_LT(resident_kib(daemon.process().pid()) - before, 32 * 1024);
}

TEST_F(Sessions, OverLargeSizesGiveTheLargestScreenAtEveryEntry) {
    const json largest = {{"cols", 1000}, {"rows", 500}};
    // Learns the size from the reply to a passing watcher, which does not drive and so leaves the
    // size alone. A missing member counts as 0 and fails the comparison.
    auto size_of = [&](const std::string& session) {
        AttachClient watcher(daemon.socket(), attach_hello(session, nullptr, true));
        return json{{"cols", watcher.reply.value("cols", 0)}, {"rows", watcher.reply.value("rows", 0)}};
    };
    AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path()), false, false, 65535, 65535));
    ASSERT_TRUE(shell.attached());
    EXPECT_EQ(size_of("S1"), largest);
    shell.type("stty size\r");
    EXPECT_TRUE(shell.output_until("500 1000"));

    AttachClient watcher(daemon.socket(), attach_hello("S1", nullptr, true));
    // Of sizes that wait for the session only the newest counts: each is sent once the one
    // before was taken.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The session is already at 1000 by 500, so it first goes to 80 by 24; the over-large size is
    // then a real change that the watcher is told of.
    for (const auto& [cols, rows] : {std::pair<std::uint16_t, std::uint16_t>{80, 24}, {65535, 65535}}) {
        const std::size_t told = watcher.sizes.size();
        shell.resize(cols, rows);
        // `output_until` is used here for its reading: the mark is not expected in the output, so
        // a call reads for up to 200ms and gathers sizes as they come.
        while (watcher.sizes.size() == told && std::chrono::steady_clock::now() < deadline)
            watcher.output_until("\x01", 200ms);
    }
    EXPECT_EQ(watcher.sizes, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{80, 24}, {1000, 500}}));

    AttachClient driver(daemon.socket(), attach_hello("S1", nullptr, true, true, 65535, 65535));
    EXPECT_EQ(driver.reply.value("cols", 0), 1000);
    EXPECT_EQ(driver.reply.value("rows", 0), 500);
    // A resize from the driver is cut as its hello was: 2000 by 2000 also becomes 1000 by 500.
    driver.resize(2000, 2000);
    driver.type("stty size\r");
    EXPECT_TRUE(driver.output_until("500 1000"));

    // A coloured clear of the whole screen costs what the largest screen costs.
    const long before = resident_kib(daemon.process().pid());
    // Sets a red background and clears, which touches all 500,000 cells of the largest screen. The
    // 96 MiB allowed below come to about 200 bytes a cell.
    driver.type("printf '\\033[41m\\033[2J'; echo cle''ared\r");
    EXPECT_TRUE(driver.output_until("cleared"));
    EXPECT_LT(resident_kib(daemon.process().pid()) - before, 96 * 1024);

    ControlClient control(daemon.socket());
    control.request(
        {{"type", "layout"},
         {"projects", {{{"id", "P"}, {"name", "p"}, {"path", work.path().string()}, {"sessions", json::array()}}}}});
    ASSERT_FALSE(control.next("layout").is_null());
    // The remaining way in is a create request on a control connection, which has to cut the size
    // as the attach hello and the resize do.
    control.request({{"type", "create"}, {"id", "c"}, {"project", "P"}, {"cols", 65535}, {"rows", 65535}});
    const json created = control.next("create_result");
    ASSERT_TRUE(created.contains("session")) << created;
    EXPECT_EQ(size_of(created["session"]), largest);
}

TEST_F(Sessions, AHugeTitleIsCutAndLeavesTheOutputFlowing) {
    ControlClient control(daemon.socket());
    const auto marker = work.path() / "finished";
    {
        AttachClient shell(daemon.socket(), attach_hello("S1", sh_create(work.path())));
        ASSERT_TRUE(shell.attached());
        // Nearly the longest title the terminal keeps, then output that refreshes the session's
        // state many times over; the shell runs on once this client has gone.
        shell.type("printf '\\033]0;'; head -c 1000000 /dev/zero | tr '\\0' t; printf '\\007'; seq 1 30000; : > " +
                   marker.string() + "\r");
        // The echo of the typed line already contains "seq", so this client may leave long before
        // the numbers have been printed.
        ASSERT_TRUE(shell.output_until("seq"));
    }
    const json title = control.next("title", 60s);
    ASSERT_TRUE(title.is_object());
    // Of the million letters sent as the title, the event carries the first 4096.
    EXPECT_EQ(title["title"], std::string(4096, 't'));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // With no client attached, the marker file is the sign that the shell got through `seq`, which
    // it could not if its output had stopped being read.
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(marker));
}
