/*
 * Runs the attach client against a scripted daemon on a Unix socket, and checks environment
 * capture, locale choice, window size, hello text and link buffering directly. In the run tests a
 * server thread plays one script per connection while the test thread blocks in attach::run.
 * Scripts are therefore queued before run starts, and the daemon listens by then unless its
 * absence or late start is the point. Client waits go through a stepped timer, so ten seconds of
 * retries take almost no real time. Exit status, terminal bytes and recorded hellos are compared
 * after run returns.
 */
#include "attach_client.h"
#include "attach_fixture.h"
#include "server/files/child_process.h"
#include "server/session/command.h"
#include "tests/foreign_listener.h"

#include <fcntl.h>
#include <malloc.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace attach_test;
using protocol::AttachFrame;

namespace {

// Runs the client against `daemon` with a pipe as its terminal and a stepped timer.
struct ClientRun {
    explicit ClientRun(FakeDaemon& daemon, attach::Options options = {})
        : timer(std::make_shared<SteppedTimer>()), options(std::move(options)) {
        // The paths come from the daemon whatever the caller passed, while the session id is
        // filled in only when the test left it empty. `this->` is needed because the parameter of
        // the same name has been moved from.
        this->options.paths = daemon.paths();
        if (this->options.session.empty()) this->options.session = "0d9f6ab2-4c6e-4a4b-9a51-6c1f3e7a9b20";
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        input = fds[0];
        typing = fds[1];
    }
    ~ClientRun() {
        ::close(typing);  // ends the input pump
    }
    // Blocks until the client ends and returns its exit status. Tests that need a pseudo-terminal
    // or their own output descriptor call attach::run themselves with the same options and timer.
    int run() { return attach::run(options, {input, out.fd(), err.fd()}, timer); }

    std::shared_ptr<SteppedTimer> timer;
    attach::Options options;
    int input = -1;
    int typing = -1;
    Capture out;
    Capture err;
};

nlohmann::json parsed(const std::string& line) { return nlohmann::json::parse(line); }

struct EnvSetting {
    const char* name;
    const char* value;  // nullptr: unset
};

// Changes the environment of the whole process. An empty string sets an empty value while nullptr
// removes the variable, and the locale cases need both.
void apply(std::initializer_list<EnvSetting> settings) {
    for (const auto& s : settings) {
        if (s.value)
            ::setenv(s.name, s.value, 1);
        else
            ::unsetenv(s.name);
    }
}

}  // namespace

TEST(AttachEnvironment, LocalTakesAllButTheStartupCommandAndShellLevel) {
    std::string bad = std::string("BAD=") + "\xff";
    // Holds the awkward entries: a value byte that is not valid UTF-8, an entry without an equals
    // sign, and a value that contains one. The first two appear in neither result, and A=x=y
    // splits at its first equals sign.
    std::vector<std::string> text = {
        "TERM=xterm-256color",  "HOME=/home/u", "SHLVL=2", "TOLVA_STARTUP_COMMAND=claude", bad, "NOEQUALS",
        "TOLVA_SESSION_ID=abc", "A=x=y"};
    // Laid out like environ: pointers to mutable strings, closed by a null pointer. `text` must be
    // complete before its pointers are taken, since growing it could move the strings.
    std::vector<char*> entries;
    for (auto& t : text) entries.push_back(t.data());
    entries.push_back(nullptr);

    const auto process = server::files::environment_of(entries.data());
    const auto local = server::session::captured_environment(process, false);
    const std::map<std::string, std::string> expected_local = {
        {"A", "x=y"}, {"HOME", "/home/u"}, {"TERM", "xterm-256color"}, {"TOLVA_SESSION_ID", "abc"}};
    EXPECT_EQ(local, expected_local);

    // With the flag true the names are filtered as well, so HOME and A drop out.
    const auto remote = server::session::captured_environment(process, true);
    const std::map<std::string, std::string> expected_remote = {{"TERM", "xterm-256color"},
                                                                {"TOLVA_SESSION_ID", "abc"}};
    EXPECT_EQ(remote, expected_remote);
}

TEST(AttachEnvironment, ForwardedNames) {
    for (const char* name : {"TERM", "COLORTERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "GHOSTTY_SHELL_FEATURES",
                             "TOLVA_SHELL", "TOLVA_PROMPT", "TOLVA_SESSION_ID"})
        EXPECT_TRUE(server::session::forwarded_name(name, true)) << name;
    // Case and the whole name count: term is refused although TERM passes, and so is TERMINFO
    // although it begins with TERM.
    for (const char* name : {"HOME", "PATH", "term", "TERMINFO", "SHLVL"})
        EXPECT_FALSE(server::session::forwarded_name(name, true)) << name;
}

TEST(AttachEnvironment, CreationDirectory) {
    // A given directory is passed through as written, even a relative one. Without one the current
    // directory is used, and HOME does not replace it.
    EXPECT_EQ(attach::creation_directory("rel/dir", {}), "rel/dir");
    EXPECT_EQ(attach::creation_directory(std::nullopt, {{"HOME", "/h"}}), std::filesystem::current_path().string());
}

TEST(AttachEnvironment, PickTextFollowsTheFirstSetLocaleVariable) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        bool chinese;
    };
    // The first non-empty value among LC_ALL, LC_MESSAGES and LANG decides alone. LC_ALL=C gives
    // English despite a Chinese LANG, and LC_ALL=en_US.UTF-8 wins over two Chinese values below
    // it. With none set the answer is English.
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", true},  {"C", nullptr, "zh_CN.UTF-8", false},
        {"", nullptr, "zh_CN.UTF-8", true},  // an empty value is skipped
        {nullptr, "zh_TW", "en_US.UTF-8", true},  {nullptr, nullptr, nullptr, false},
        {"en_US.UTF-8", "zh_CN", "zh_CN", false},
    };
    for (const auto& c : cases) {
        apply({{"LC_ALL", c.lc_all}, {"LC_MESSAGES", c.lc_messages}, {"LANG", c.lang}});
        EXPECT_EQ(attach::pick_text("中", "en"), c.chinese ? "中" : "en")
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(AttachWindow, SizeOfATerminalOr80By24) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // winsize puts rows first and protocol::Size puts columns first, so 30 rows by 100 columns
    // must come back as {100, 30}. The pixel fields keep their order.
    winsize size{30, 100, 800, 600};
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(attach::window_size(slave), (protocol::Size{100, 30, 800, 600}));
    // One missing dimension discards the whole size: the valid 100 columns and the pixels go too.
    size = {0, 100, 800, 600};  // no rows reported
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
    EXPECT_EQ(attach::window_size(slave), (protocol::Size{80, 24, 0, 0}));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(attach::window_size(fds[0]), (protocol::Size{80, 24, 0, 0}));
    for (int fd : {master, slave, fds[0], fds[1]}) ::close(fd);
}

TEST(AttachHello, WrittenWithAllNineMembersInOrder) {
    attach::Options options;
    options.session = "s1";
    const auto hello = attach::attach_hello(options, {80, 24, 0, 0}, std::nullopt);
    // Compared as text because parsing into nlohmann::json would lose the member order. An absent
    // `create` is written as null, not left out.
    EXPECT_EQ(hello.serialize(),
              R"({"role":"attach","protocol":1,"session":"s1","cols":80,"rows":24,"width":0,"height":0,)"
              R"("create":null,"watch":false,"drive":false})");
    options.guest = true;
    const auto guest = parsed(attach::attach_hello(options, {80, 24, 0, 0}, std::nullopt).serialize());
    EXPECT_TRUE(guest["watch"].get<bool>());
    EXPECT_TRUE(guest["drive"].get<bool>());
}

// The link over a socket pair: what reaches the daemon's side.
class AttachLink : public ::testing::Test {
protected:
    // The link writes to one end as a plain descriptor and the Peer holds the other, so destroying
    // the Peer is how a test makes the daemon vanish.
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        writer = fds[0];
        daemon = std::make_unique<Peer>(fds[1]);
    }
    std::optional<AttachFrame> received() { return daemon->next_frame(); }

    std::shared_ptr<SteppedTimer> timer = std::make_shared<SteppedTimer>();
    attach::Link link{timer};
    int writer = -1;
    std::unique_ptr<Peer> daemon;
    // Handed to each connect call, and expected as the first frame of the connection, ahead of any
    // input.
    const AttachFrame resize{AttachFrame::Resize{80, 24, 0, 0}};
};

AttachFrame input(std::string bytes) { return AttachFrame{AttachFrame::Input{std::move(bytes)}}; }

TEST_F(AttachLink, FramesGoStraightToTheConnection) {
    // connect sends the size itself, which is why a resize arrives before the first frame passed
    // to send.
    link.connect(writer, resize);
    link.send(input("ls\r"));
    link.send(AttachFrame{AttachFrame::Resize{120, 40, 0, 0}});
    EXPECT_EQ(received(), resize);
    EXPECT_EQ(received(), input("ls\r"));
    EXPECT_EQ(received(), (AttachFrame{AttachFrame::Resize{120, 40, 0, 0}}));
}

TEST_F(AttachLink, InputTypedWhileDisconnectedIsReplayedAfterTheSizeWhenRecent) {
    // 40000 + 30000 = 70000 is over the limit of 65536, while 40000 + 25536 meets it. A refused
    // chunk does not stop a later, smaller one from being kept.
    link.send(input(std::string(40000, 'a')));
    link.send(input(std::string(30000, 'b')));                // would pass 65536: dropped whole
    link.send(input(std::string(25536, 'c')));                // fits exactly
    link.send(AttachFrame{AttachFrame::Resize{1, 2, 0, 0}});  // dropped while disconnected
    // One second still counts as recent; the next test waits three and gets nothing back.
    timer->advance(1s);
    link.connect(writer, resize);
    EXPECT_EQ(received(), resize);
    // The kept chunks come back joined in a single input frame.
    EXPECT_EQ(received(), input(std::string(40000, 'a') + std::string(25536, 'c')));
    link.send(input("x"));
    EXPECT_EQ(received(), input("x"));
}

TEST_F(AttachLink, StaleInputIsDiscarded) {
    link.send(input("old"));
    // At connect time "new" has no age at all, yet it goes together with "old", because a later
    // chunk does not renew the waiting input.
    timer->advance(3s);
    link.send(input("new"));  // the age counts from the first chunk
    link.connect(writer, resize);
    link.send(input("live"));
    EXPECT_EQ(received(), resize);
    // Frames keep their order, so finding "live" right after the size proves that both earlier
    // chunks are gone.
    EXPECT_EQ(received(), input("live"));
}

TEST_F(AttachLink, AFailedWriteKeepsTheInputForTheNextConnection) {
    link.connect(writer, resize);
    EXPECT_EQ(received(), resize);
    daemon.reset();  // the daemon goes away
    // The other end is closed, so this write fails and the bytes must move into the waiting input.
    // The stepped clock stands still, so they are still recent at the next connect.
    link.send(input("typed during the hand-off"));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    daemon = std::make_unique<Peer>(fds[1]);
    link.connect(fds[0], resize);
    EXPECT_EQ(received(), resize);
    EXPECT_EQ(received(), input("typed during the hand-off"));
}

TEST(AttachRun, NoDaemonEndsWithStatus75AfterTenSeconds) {
    FakeDaemon daemon;  // never listens
    ClientRun client(daemon);
    EXPECT_EQ(client.run(), 75);
    // No socket file exists, so connecting fails with ENOENT, which is error 2.
    EXPECT_EQ(client.err.text(), "tolva: 连不上后台进程 tolvad：No such file or directory (os error 2)\n");
    const auto sleeps = client.timer->sleeps();
    ASSERT_FALSE(sleeps.empty());
    EXPECT_EQ(sleeps.front(), 50ms);
    // 10000 ms / 50 ms = 200. A 201st sleep would mean that the limit is noticed one step late.
    EXPECT_EQ(sleeps.size(), 200u);  // every 50 ms until 10 seconds have passed
}

// A socket in a folder others may write, or served by another user, gets no hello: it would
// see the session and everything typed into it.
TEST(AttachRun, ADaemonThatIsNotTheUsersOwnGetsNothing) {
    {
        FakeDaemon daemon;
        daemon.listen();
        // Opened up only after the daemon listens, so the socket is reachable and the refusal can
        // come only from the directory's mode.
        std::filesystem::permissions(daemon.paths().dir, std::filesystem::perms::all);
        ClientRun client(daemon);
        EXPECT_EQ(client.run(), 1);
        EXPECT_EQ(client.err.text(), "tolva: 不用 " + daemon.paths().dir.string() + "：组或其他用户能写这个目录\n");
        // Joins the server thread, so the list is final. A connection closed without a hello is
        // recorded as an empty string, and no connection at all leaves the list empty; both pass.
        daemon.stop();
        for (const auto& hello : daemon.hellos()) EXPECT_EQ(hello, "");
    }
    if (!client_test::ForeignListener::possible()) GTEST_SKIP() << "another user's socket takes root";
    // listen() is not called, because the foreign listener takes this same socket path.
    FakeDaemon daemon;  // its folder only
    client_test::ForeignListener foreign(daemon.paths().socket);
    ClientRun client(daemon);
    EXPECT_EQ(client.run(), 1);
    EXPECT_EQ(client.err.text(), "tolva: 不用 " + daemon.paths().socket.string() + "：接这个连接的不是当前用户\n");
    EXPECT_EQ(foreign.received(), "");
}

TEST(AttachRun, RemoteKeepsTryingAndNoticesOnce) {
    FakeDaemon daemon;
    apply({{"LC_ALL", "C"}});
    attach::Options options;
    options.remote = true;
    ClientRun client(daemon, options);
    daemon.script([](Peer& peer) { peer.reply(R"({"type":"error","message":"没有这个会话"})"); });
    int tries = 0;
    // Runs on the client's own thread during a sleep. The daemon appears in the tenth one, and a
    // later try then meets the script queued above.
    client.timer->on_sleep = [&](attach::Clock::duration) {
        if (++tries == 10) daemon.listen();
    };
    EXPECT_EQ(client.run(), 1);
    // Ten or more waits still give a single notice. The daemon's error is printed as it came and
    // ends even a remote client.
    EXPECT_EQ(client.out.text(), "\x1b[2m[Tolva] Connecting to the remote machine…\x1b[0m\r\ntolva: 没有这个会话\r\n");
    for (auto sleep : client.timer->sleeps()) EXPECT_EQ(sleep, 300ms);
}

TEST(AttachRun, SessionExitEndsWithItsStatusAndOutputReachesTheTerminal) {
    FakeDaemon daemon;
    daemon.script([](Peer& peer) {
        // The reply line and the first frame can arrive in one read, so the bytes behind the
        // newline must be kept and parsed as a frame.
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{"screen"}}.encode());  // one write
        peer.frame(AttachFrame{AttachFrame::SessionSize{100, 30}});
        peer.frame(AttachFrame{AttachFrame::Output{" live"}});
        peer.frame(AttachFrame{AttachFrame::Exit{130}});
    });
    daemon.listen();
    ClientRun client(daemon);
    EXPECT_EQ(client.run(), 130);
    // The cursor goes home and screen and scrollback are erased once, before the first output. The
    // session size frame leaves no trace in the text.
    EXPECT_EQ(client.out.text(), "\x1b[H\x1b[2J\x1b[3Jscreen live");
}

TEST(AttachRun, AFrameHeaderCostsNothingUntilItsPayloadArrives) {
    constexpr std::size_t length = protocol::kMaxFramePayload;
    // Client and daemon share this process, so the figure covers both. hblkhd adds the blocks
    // malloc maps separately, where a buffer of many megabytes would normally be found; uordblks
    // alone would miss it.
    auto in_use = [] {
        const auto info = ::mallinfo2();
        return static_cast<long long>(info.uordblks + info.hblkhd);
    };
    long long grown = 0;
    FakeDaemon daemon;
    daemon.script([&](Peer& peer) {
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{"screen"}}.encode());
        // A real sleep, not a stepped one: the client thread needs time to handle the first
        // screen, so that its usual buffers are already part of `before`.
        std::this_thread::sleep_for(200ms);
        const long long before = in_use();
        // One type byte, then the length with its lowest byte first: 00 00 00 01 is 0x01000000 =
        // 16777216. The list form is needed because a plain literal would end at the first zero
        // byte.
        const std::string header{'\x03', '\x00', '\x00', '\x00', '\x01'};  // output of 16 MiB
        peer.send(header + "abc");
        std::this_thread::sleep_for(300ms);
        grown = in_use() - before;
        // The three bytes of "abc" already belong to the payload, so length - 3 completes it.
        peer.send(std::string(length - 3, 'x'));
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.listen();
    ClientRun client(daemon);
    EXPECT_EQ(client.run(), 0);
    // 4 MiB leaves room for ordinary buffers but is a quarter of the announced payload, so
    // reserving it all from the header would fail here.
    EXPECT_LT(grown, 4 << 20);
    EXPECT_EQ(client.out.text().size(), std::string_view("\x1b[H\x1b[2J\x1b[3Jscreen").size() + length);
}

TEST(AttachRun, HellosCreateOnlyBeforeTheFirstAttachLocally) {
    ::setenv("TOLVA_STARTUP_COMMAND", "claude --resume", 1);
    ::setenv("SHLVL", "3", 1);
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        FakeDaemon daemon;
        // Returning from a script closes the connection. Without an exit frame the client takes
        // that as a loss and connects again.
        daemon.script([](Peer& peer) { peer.reply(attached_reply); });  // then lost
        daemon.script([](Peer& peer) {
            peer.reply(attached_reply);
            peer.frame(AttachFrame{AttachFrame::Exit{0}});
        });
        daemon.listen();
        attach::Options options;
        options.remote = remote;
        options.cwd = "/srv/work";
        ClientRun client(daemon, options);
        EXPECT_EQ(client.run(), 0);
        const auto hellos = daemon.hellos();
        ASSERT_EQ(hellos.size(), 2u);
        const auto first = parsed(hellos[0]), second = parsed(hellos[1]);
        EXPECT_EQ(first["create"]["startup"], "claude --resume");
        EXPECT_EQ(first["create"]["cwd"], "/srv/work");
        EXPECT_EQ(first["create"]["remote"], remote);
        EXPECT_FALSE(first["create"]["env"].contains("SHLVL"));
        EXPECT_FALSE(first["create"]["env"].contains("TOLVA_STARTUP_COMMAND"));
        // PATH is captured locally and held back for a remote session. The local round needs PATH
        // to be set in the test's own environment.
        EXPECT_EQ(first["create"]["env"].contains("PATH"), !remote);
        // Once attached, a local client no longer asks for creation. A remote one still does, but
        // with a null startup, so the command is requested only in the first hello.
        if (remote) {
            EXPECT_TRUE(second["create"].is_object());
            EXPECT_TRUE(second["create"]["startup"].is_null());
        } else {
            EXPECT_TRUE(second["create"].is_null());
        }
    }
    ::unsetenv("TOLVA_STARTUP_COMMAND");
}

TEST(AttachRun, GuestNeverCreates) {
    FakeDaemon daemon;
    daemon.script([](Peer& peer) { peer.reply(R"({"type":"attached","created":false,"cols":90,"rows":20})"); });
    daemon.script([](Peer& peer) {
        peer.reply(attached_reply);
        peer.frame(AttachFrame{AttachFrame::Exit{7}});
    });
    daemon.listen();
    attach::Options options;
    options.guest = true;
    ClientRun client(daemon, options);
    EXPECT_EQ(client.run(), 7);
    // The first connection is lost after its reply, so this covers the hello of a reconnect as
    // well as the first one.
    for (const auto& hello : daemon.hellos()) {
        const auto json = parsed(hello);
        EXPECT_TRUE(json["create"].is_null());
        EXPECT_TRUE(json["watch"].get<bool>());
        EXPECT_TRUE(json["drive"].get<bool>());
    }
}

TEST(AttachRun, ErrorRepliesAndFailedHellos) {
    // One row is one client run. Its scripts serve the connections in order, and connections
    // beyond them close without a reply.
    struct Case {
        std::string name;
        std::vector<FakeDaemon::Script> scripts;
        bool remote;
        int status;
        std::string out;
    };
    const FakeDaemon::Script attach_then_lose = [](Peer& peer) { peer.reply(attached_reply); };
    const FakeDaemon::Script refuse = [](Peer& peer) { peer.reply(R"({"type":"error","message":"会话已经结束"})"); };
    const FakeDaemon::Script garbage = [](Peer& peer) { peer.reply("not json"); };
    const FakeDaemon::Script exit_0 = [](Peer& peer) {
        peer.reply(attached_reply);
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    };
    // Written once per successful attach, so three attaches leave three copies even when no output
    // follows.
    const std::string clear = "\x1b[H\x1b[2J\x1b[3J";
    // Expected after a failed hello, not after the loss itself: the remote re-attach row gets an
    // answer to its next hello and shows no notice. Two garbage replies in a row belong to one
    // outage and print it once.
    const std::string lost = "\r\n\x1b[2m[Tolva] Connection to the remote machine was lost. Reconnecting…\x1b[0m\r\n";
    const Case cases[] = {
        {"first error is shown", {refuse}, false, 1, "tolva: 会话已经结束\r\n"},
        {"local re-attach error is silent", {attach_then_lose, refuse}, false, 75, clear},
        {"remote re-attach error is shown", {attach_then_lose, refuse}, true, 1, clear + "tolva: 会话已经结束\r\n"},
        {"local failed hello", {garbage}, false, 75, ""},
        {"remote failed hellos notice once per outage", {garbage, garbage, exit_0}, true, 0, lost + clear},
        {"three losses end a local client",
         {attach_then_lose, attach_then_lose, attach_then_lose},
         false,
         75,
         clear + clear + clear},
    };
    apply({{"LC_ALL", "en_US.UTF-8"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDaemon daemon;
        for (const auto& script : c.scripts) daemon.script(script);
        daemon.listen();
        attach::Options options;
        options.remote = c.remote;
        ClientRun client(daemon, options);
        EXPECT_EQ(client.run(), c.status);
        EXPECT_EQ(client.out.text(), c.out);
    }
}

TEST(AttachRun, LossesSpreadOverMoreThanTenSecondsKeepALocalClient) {
    FakeDaemon daemon;
    ClientRun client(daemon);
    // The losses fall near 6, 12, 18 and 24 seconds, so any three in a row span about 12 seconds.
    // That is too far apart to end the client, and the fifth connection delivers status 5.
    for (int i = 0; i < 4; ++i)
        daemon.script([&client](Peer& peer) {
            client.timer->advance(6s);
            peer.reply(attached_reply);
        });
    daemon.script([](Peer& peer) {
        peer.reply(attached_reply);
        peer.frame(AttachFrame{AttachFrame::Exit{5}});
    });
    daemon.listen();
    EXPECT_EQ(client.run(), 5);
}

TEST(AttachRun, TypedBytesAndTheSizeReachTheSession) {
    FakeDaemon daemon;
    std::promise<std::vector<AttachFrame>> seen;
    daemon.script([&](Peer& peer) {
        peer.reply(attached_reply);
        std::vector<AttachFrame> frames;
        frames.push_back(*peer.next_frame());  // the size
        std::string typed;
        // The six bytes may be split over several input frames, so they are gathered until
        // complete. If the client leaves early the loop stops, and the promise is still fulfilled.
        while (typed.size() < 6) {
            auto frame = peer.next_frame();
            if (!frame) break;
            typed += std::get<AttachFrame::Input>(frame->value).bytes;
        }
        frames.push_back(input(typed));
        seen.set_value(std::move(frames));
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.listen();
    ClientRun client(daemon);
    // Written before the client runs; the pipe holds the bytes until the client reads them.
    ASSERT_EQ(::write(client.typing, "echo\r\n", 6), 6);
    EXPECT_EQ(client.run(), 0);
    const auto frames = seen.get_future().get();
    EXPECT_EQ(frames[0], (AttachFrame{AttachFrame::Resize{80, 24, 0, 0}}));
    EXPECT_EQ(frames[1], input("echo\r\n"));
}

TEST(AttachRun, RawModeWhileAttachedAndRestoredAfter) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    FakeDaemon daemon;
    std::promise<tcflag_t> local_flags;
    daemon.script([&](Peer& peer) {
        peer.reply(attached_reply);
        (void)peer.next_frame();  // the size comes after raw mode is on
        // Terminal settings belong to the terminal, not to a descriptor or thread, so the daemon's
        // thread can read what the client has set.
        termios during{};
        ::tcgetattr(slave, &during);
        local_flags.set_value(during.c_lflag);
        peer.frame(AttachFrame{AttachFrame::Exit{130}});
    });
    daemon.listen();
    ClientRun client(daemon);
    client.options.paths = daemon.paths();
    Capture out, err;
    EXPECT_EQ(attach::run(client.options, {slave, out.fd(), err.fd()}, client.timer), 130);
    // Without ISIG, Ctrl-C arrives as byte 3 and can be sent on, instead of raising SIGINT here.
    EXPECT_EQ(local_flags.get_future().get() & (ECHO | ICANON | ISIG), 0u);
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    ::close(master);  // ends the input pump reading the terminal
}

namespace {

// A pseudo-terminal as the client's terminal; closing it ends the client's input pump.
struct Terminal {
    Terminal(unsigned short rows, unsigned short cols) {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        resize(rows, cols);
    }
    ~Terminal() {
        ::close(master);
        ::close(slave);
    }
    // Sets the size only. This is not the controlling terminal of the test, so a test that wants
    // SIGWINCH raises it itself.
    void resize(unsigned short rows, unsigned short cols) const {
        winsize size{rows, cols, 0, 0};
        ::ioctl(slave, TIOCSWINSZ, &size);
    }
    int master = -1, slave = -1;
};

}  // namespace

TEST(AttachRun, WindowChangesBecomeResizeFrames) {
    const Terminal terminal(30, 100);
    FakeDaemon daemon;
    std::promise<AttachFrame> changed;
    daemon.script([&](Peer& peer) {
        peer.reply(attached_reply);
        (void)peer.next_frame();  // the size at attach
        // The size changes before the signal, so a client that reads it on SIGWINCH finds the new
        // one.
        terminal.resize(50, 160);
        ::kill(::getpid(), SIGWINCH);
        // Waiting here keeps the exit frame from ending the run before the resize has arrived.
        changed.set_value(*peer.next_frame());
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.listen();
    ClientRun client(daemon);
    Capture out, err;
    EXPECT_EQ(attach::run(client.options, {terminal.slave, out.fd(), err.fd()}, client.timer), 0);
    EXPECT_EQ(changed.get_future().get(), (AttachFrame{AttachFrame::Resize{160, 50, 0, 0}}));
}

TEST(AttachRun, AScreenDrawnForASizeTheTerminalNoLongerHasIsAskedForAgain) {
    const Terminal terminal(24, 80);
    FakeDaemon daemon;
    daemon.script([&](Peer& peer) {
        // The terminal takes its size after the hello, before the screen comes.
        terminal.resize(30, 100);
        // The hello announced 80 columns, but the terminal already has 100 when this is sent, so
        // the client can notice the mismatch before it draws.
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{"80x24 screen"}}.encode());
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.script([](Peer& peer) {
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{"100x30 screen"}}.encode());
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.listen();
    ClientRun client(daemon);
    Capture out, err;
    EXPECT_EQ(attach::run(client.options, {terminal.slave, out.fd(), err.fd()}, client.timer), 0);
    const auto hellos = daemon.hellos();
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(parsed(hellos[0])["cols"], 80);
    EXPECT_EQ(parsed(hellos[1])["cols"], 100);
    EXPECT_EQ(parsed(hellos[1])["rows"], 30);
    // Neither the text of the first screen nor a second clear sequence appears: the outdated
    // screen was dropped unwritten, along with the exit frame behind it.
    EXPECT_EQ(out.text(), "\x1b[H\x1b[2J\x1b[3J100x30 screen");
}

TEST(AttachRun, AScreenTheTerminalChangedSizeWhileItWasWrittenIsAskedForAgain) {
    const Terminal terminal(24, 80);
    // A pipe that holds less than the screen: the client is still writing it when the
    // terminal takes its new size.
    int shown[2];
    ASSERT_EQ(::pipe2(shown, O_CLOEXEC), 0);
    // 4096 bytes of pipe against a screen of 65536 make the client block in its write until the
    // reader drains the pipe.
    ASSERT_GT(::fcntl(shown[1], F_SETPIPE_SZ, 4096), 0);
    const std::string clear = "\x1b[H\x1b[2J\x1b[3J";
    FakeDaemon daemon;
    daemon.script([](Peer& peer) {
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{std::string(64 << 10, 'o')}}.encode());
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.script([](Peer& peer) {
        peer.send(attached_reply + "\n" + AttachFrame{AttachFrame::Output{"100x30 screen"}}.encode());
        peer.frame(AttachFrame{AttachFrame::Exit{0}});
    });
    daemon.listen();
    std::string seen;
    // Must be running before the client starts, which would otherwise wait forever on the full
    // pipe. `seen` belongs to this thread until the join.
    std::thread reading([&] {
        char chunk[4096];
        for (ssize_t n; (n = ::read(shown[0], chunk, sizeof chunk)) > 0;) {
            // True for one read only, the one that passes the 11 bytes of the clear sequence. At
            // most one chunk has been taken and one pipeful is waiting, so most of the screen is
            // still unwritten.
            if (seen.size() <= clear.size() && seen.size() + static_cast<std::size_t>(n) > clear.size())
                terminal.resize(30, 100);
            seen.append(chunk, static_cast<std::size_t>(n));
        }
    });
    ClientRun client(daemon);
    Capture err;
    EXPECT_EQ(attach::run(client.options, {terminal.slave, shown[1], err.fd()}, client.timer), 0);
    ::close(shown[1]);
    // The reader ends when read returns 0, which needs the write end closed first.
    reading.join();
    ::close(shown[0]);
    const auto hellos = daemon.hellos();
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(parsed(hellos[1])["cols"], 100);
    EXPECT_EQ(parsed(hellos[1])["rows"], 30);
    // How much of the first screen got out is not fixed, so only the end is compared: a fresh
    // clear, then the new screen.
    EXPECT_TRUE(seen.ends_with(clear + "100x30 screen")) << seen.size();
}
