// The real tolvad on a temporary directory: files, lock, sockets, hello roles, the control
// opening sequence, exits.

#include "daemon_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <signal.h>
#include <sys/wait.h>
#include <atomic>
#include <fstream>
#include <regex>
#include <thread>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace tolvad_test;
using nlohmann::json;

namespace {

// The newline belongs to the hello: the daemon reads its requests line by line, and a hello
// without an ending is one of the bad cases tested below.
constexpr const char* control_hello = "{\"role\":\"control\",\"protocol\":1}\n";

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type but keeps the setuid, setgid and sticky bits along with the permissions. The struct
// starts zeroed, so a missing path gives 0, which matches none of the modes expected here.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so a missing log or key file shows up as
// a failed content check and not as an exception.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Throws when the line is not JSON or has no string under "type"; gtest reports that as a failure
// of the running test.
std::string type_of(const std::string& line) { return json::parse(line).at("type").get<std::string>(); }

// Reads the opening sequence of a control connection and returns the types in order.
std::vector<std::string> opening_types(Client& client) {
    std::vector<std::string> types;
    // The loop stops right after devices_pending and leaves later live events unread for the
    // caller. If the connection ends or no line comes first, the result is the shorter list read
    // so far. A caller that has not read the welcome yet finds it at the front.
    while (auto line = client.line()) {
        types.push_back(type_of(*line));
        if (types.back() == "devices_pending") break;
    }
    return types;
}

}  // namespace

TEST(ServerDaemon, TakesItsDirectoryLockAndSocketsAndLeavesOnlyTheLockAtExit) {
    // Declared outside the block so the exit status outlives the Process object, and the checks on
    // leftover files run after the daemon has ended.
    std::optional<Finished> finished;
    TempDir temp;
    // The test does not create this directory. The daemon has to make it, which is why its mode
    // can be checked as 0700 below.
    const auto dir = temp.path() / "d";
    {
        Process daemon({"server", "--dir", dir.string()});
        ASSERT_TRUE(wait_until_serving(dir / "daemon.sock"));
        EXPECT_EQ(mode_of(dir), 0700u);
        EXPECT_EQ(mode_of(dir / "daemon.sock"), 0600u);
        EXPECT_EQ(mode_of(dir / "hooks.sock"), 0600u);

        // The lock is held: nobody else can take it.
        const int fd = ::open((dir / "tolvad.lock").c_str(), O_WRONLY);
        // LOCK_NB makes flock return at once with an error while the daemon holds the lock, where
        // a plain LOCK_EX would wait for the daemon to exit.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);

        // A second daemon on the directory fails on the lock and leaves the sockets alone.
        const auto second = run_tolvad({"server", "--dir", dir.string()});
        EXPECT_EQ(second.status, 1);
        // The message says that a tolvad is already running and names the lock file. The whole of
        // stderr is compared, so extra output fails the test as well.
        EXPECT_EQ(second.err, "tolvad: 已经有 tolvad 在跑（" + (dir / "tolvad.lock").string() + "）\n");
        EXPECT_TRUE(wait_for_socket(dir / "daemon.sock", 1s));

        ::kill(daemon.pid(), SIGTERM);
        finished = daemon.wait();
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "daemon.sock"));
    EXPECT_FALSE(std::filesystem::exists(dir / "hooks.sock"));
    EXPECT_TRUE(std::filesystem::exists(dir / "tolvad.lock"));

    const std::string log = read_file(dir / "tolvad.log");
    // <time>Z  INFO tolvad::server: tolvad 起来了 pid=... dir=... build=<64 hex digits>
    const std::regex started(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO tolvad::server: tolvad 起来了 pid=\d+ dir=)" + dir.string() +
        R"( build=[0-9a-f]{64}\n)");
    EXPECT_TRUE(std::regex_search(log, started)) << log;
    // The sender in the log line must be this test process, since it sent the SIGTERM. The text
    // says that SIGTERM was received and the daemon is exiting.
    EXPECT_NE(log.find("INFO tolvad::server: 收到 SIGTERM，退出 sender=" + std::to_string(::getpid()) + " command="),
              std::string::npos)
        << log;
}

// Plants files that a careless start would read or write through, runs the daemon on the folder,
// and then checks that the exact set of names, the contents and the mode are unchanged.
TEST(ServerDaemon, RefusesAFolderThatSomeoneElseOwnsOrMayWrite) {
    struct Case {
        mode_t mode;
        uid_t owner;
        const char* reason;
    };
    // The modes separate the ways to be writable: 0777 by group and others, 0770 by the group
    // alone, 0702 by others alone. All three give the same reason, that the group or other users
    // can write the directory.
    std::vector<Case> cases = {{0777, ::geteuid(), "组或其他用户能写这个目录"},
                               {0770, ::geteuid(), "组或其他用户能写这个目录"},
                               {0702, ::geteuid(), "组或其他用户能写这个目录"}};
    // Giving a directory to another user needs root, so this case is added just then. Mode 0755
    // lets neither group nor others write, which leaves ownership as the sole ground for refusal.
    if (::geteuid() == 0) cases.push_back({0755, 65534, "这个目录不归当前用户"});
    for (const auto& c : cases) {
        // The mode appears in decimal in the trace: 0777 shows as 511, 0770 as 504 and 0702 as
        // 450.
        SCOPED_TRACE(c.reason + std::to_string(c.mode));
        TempDir temp;
        const auto dir = temp.path() / "d", victim = temp.path() / "victim";
        std::filesystem::create_directory(dir);
        std::ofstream(victim) << "mine";
        std::ofstream(dir / "network.json") << "{\"version\":1}";
        std::ofstream(dir / "template.json") << "{\"shell\":\"/tmp/theirs\"}";
        // The log name is a link to the victim file, so a daemon that opened its log before
        // judging the folder would write into the victim.
        std::filesystem::create_symlink(victim, dir / "tolvad.log");
        ASSERT_EQ(::chown(dir.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        // chmod is not subject to the umask, unlike the mode given at creation, so the directory
        // gets exactly the bits of the case. A group of -1 in the chown above leaves the group as
        // it was.
        ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);

        const auto refused = run_tolvad({"server", "--dir", dir.string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "tolvad: 不用 " + dir.string() + "：" + c.reason + "\n");
        // Nothing was read, written or opened there.
        EXPECT_EQ(read_file(victim), "mine");
        EXPECT_EQ(read_file(dir / "network.json"), "{\"version\":1}");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        // An exact list, so a lock file, socket or temporary file left behind by the refused start
        // fails here.
        EXPECT_EQ(names, (std::vector<std::string>{"network.json", "template.json", "tolvad.log"}));
        // The daemon must refuse the folder as it is and not tighten its mode and carry on.
        EXPECT_EQ(mode_of(dir), c.mode);
    }
}

TEST(ServerDaemon, KeyFileEndsPrivateOverAStaleTemporaryFile) {
    TempDir temp;
    const auto dir = temp.path() / "d";
    std::filesystem::create_directory(dir);
    // The leftover is readable by everyone. If its mode carried over to the finished file, the
    // private key would end up 0644 and the mode check below would fail.
    std::ofstream(dir / "network.json.tmp") << "stale";
    ::chmod((dir / "network.json.tmp").c_str(), 0644);
    Process daemon({"server", "--dir", dir.string()});
    ASSERT_TRUE(wait_until_serving(dir / "daemon.sock"));
    // Serving does not imply that the key file is there yet, so this polls for it, up to 12000
    // times 10 ms, or two minutes. The loop ends without failing; the checks after it do that.
    for (int i = 0; i < 12000 && !std::filesystem::exists(dir / "network.json"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(read_file(dir / "network.json").find("\"private_key\""), std::string::npos);
    EXPECT_EQ(mode_of(dir / "network.json"), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "network.json.tmp"));
}

TEST(ServerDaemon, ReplacesAStaleSocketFile) {
    TempDir temp;
    const auto dir = temp.path() / "d";
    std::filesystem::create_directories(dir);
    // A regular file stands where the socket belongs. Binding a Unix socket to an existing path
    // fails, so the daemon can serve here only after clearing it away.
    std::ofstream(dir / "daemon.sock") << "stale";
    Process daemon({"server", "--dir", dir.string()});
    EXPECT_TRUE(wait_until_serving(dir / "daemon.sock"));
    ::kill(daemon.pid(), SIGTERM);
    EXPECT_EQ(daemon.wait()->status, 0);
}

TEST(ServerDaemon, ControlHelloGetsTheOpeningSequenceThenLiveEvents) {
    Daemon daemon;
    Client watcher(daemon.socket());
    watcher.send(control_hello);
    // The welcome is read by hand for its fields, so the opening_types call further down returns
    // only what follows it.
    auto welcome = watcher.line();
    ASSERT_TRUE(welcome);
    const json first = json::parse(*welcome);
    EXPECT_EQ(first.at("type"), "welcome");
    EXPECT_EQ(first.at("protocol"), 1);
    EXPECT_EQ(first.at("version"), "0.1.0");
    EXPECT_EQ(first.at("pid"), daemon.process().pid());
    // JSON arrays compare in order, so adding, removing or moving a feature in the daemon means
    // changing this list too.
    EXPECT_EQ(first.at("features"),
              json::parse(R"(["prompt","upgrade","transcript","keys","network","titles","drop","complete",
                  "transcript_image","signals","terminal_titles","watch_size","layout","create","network_select",
                  "phone_settings","network_interface","workspace","pairing_cancel","account_device_added",
                  "project_icons","resume","session_edits","device_approval","layout_tasks","create_directory"])"));
    EXPECT_EQ(first.at("build").get<std::string>().size(), 64u);
    EXPECT_FALSE(first.contains("login_session"));
    EXPECT_EQ(opening_types(watcher), (std::vector<std::string>{"sessions", "layout", "replayed", "devices_pending"}));

    // An answer goes to its requester alone; a live event reaches every control connection.
    Client requester(daemon.socket());
    requester.send(control_hello);
    EXPECT_EQ(opening_types(requester).back(), "devices_pending");
    // Both lines go out in one send. The first is not JSON and must be passed over without an
    // answer or a close, because the next line read has to be the reply to p1. The second ends in
    // a carriage return and newline, which must also be accepted.
    requester.send("not json\n{\"type\":\"prompt\",\"id\":\"p1\",\"session\":\"none\",\"text\":\"hi\"}\r\n");
    auto answer = requester.line();
    ASSERT_TRUE(answer);
    EXPECT_EQ(json::parse(*answer), json::parse(R"({"type":"prompted","id":"p1","ok":false,"error":"no-session"})"));
    Client shell(daemon.socket());
    // The create object lets the attach start a session named LIVE that did not exist, and that is
    // the event the two control connections are waiting for.
    shell.send(R"({"role":"attach","protocol":1,"session":"LIVE","cols":80,"rows":24,"width":0,"height":0,)"
               R"("create":{"cwd":"/","env":{"PATH":"/usr/bin:/bin"},"startup":null,"remote":false}})"
               "\n");
    // The watcher's next line must be "created". Had the earlier "prompted" answer been sent to it
    // as well, that line would come first and fail the check.
    for (Client* client : {&watcher, &requester}) {
        auto line = client->line();
        ASSERT_TRUE(line);
        EXPECT_EQ(json::parse(*line).value("type", ""), "created");
    }
}

TEST(ServerDaemon, ShutdownRequestEndsTheDaemon) {
    Daemon daemon;
    Client client(daemon.socket());
    client.send(control_hello);
    opening_types(client);
    client.send("{\"type\":\"shutdown\"}\n");
    auto finished = daemon.process().wait();
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
    EXPECT_FALSE(std::filesystem::exists(daemon.socket()));
    // The log text says that Tolva told tolvad to exit, which tells this ending apart from the one
    // by signal.
    EXPECT_NE(read_file(daemon.dir() / "tolvad.log").find("INFO tolvad::server: Tolva 让 tolvad 退出"),
              std::string::npos);
}

namespace {

// Counts the entries under /proc for the process. The error_code overloads keep a descriptor or
// process that vanishes during the walk from throwing; the count reached so far is returned
// instead.
inline std::size_t descriptors_of(pid_t pid) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

// Processes that each hold connections to `socket` and say nothing on them, opening another
// whenever the daemon closes one, until they are ended.
class SilentPrograms {
public:
    // Returns once every one of them has connected.
    SilentPrograms(const std::filesystem::path& socket, int programs, int connections) {
        int connected[2];
        if (::pipe(connected) != 0) throw std::runtime_error("pipe");
        for (int p = 0; p < programs; ++p) {
            const pid_t child = ::fork();
            // hold does not return, so a child never reaches the push_back below or goes on to
            // fork children of its own.
            if (child == 0) hold(socket, connections, connected[1]);
            children_.push_back(child);
        }
        ::close(connected[1]);
        char done = 0;
        // Each child writes one byte after opening its connections, so p counts the children that
        // are ready. The parent closed its own write end first; otherwise the read could not
        // report end of file if all the children died, and would block forever.
        for (int p = 0; p < programs && ::read(connected[0], &done, 1) == 1;) ++p;
        ::close(connected[0]);
    }
    ~SilentPrograms() {
        // The children loop without end, so they have to be killed, and waitpid then reaps them so
        // that no zombies stay behind for the next flood.
        for (const pid_t child : children_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

private:
    [[noreturn]] static void hold(const std::filesystem::path& socket, int connections, int connected) {
        std::vector<pollfd> held(static_cast<std::size_t>(connections));
        for (auto& one : held) one = {connect_unix(socket), POLLIN, 0};
        const char done = 1;
        if (::write(connected, &done, 1) != 1) ::_exit(1);
        for (;;) {
            // Waits without a timeout. An interrupted poll returns a negative value and is simply
            // tried again, because revents would not be meaningful then.
            if (::poll(held.data(), held.size(), -1) < 0) continue;
            for (auto& one : held)
                if (one.revents != 0) {
                    ::close(one.fd);
                    // Opening a replacement in the same slot keeps the number of connections
                    // constant, so the pressure on the daemon does not fade as it closes them. Any
                    // revents counts, since a hang-up is reported even though only POLLIN was
                    // asked for.
                    one = {connect_unix(socket), POLLIN, 0};
                }
        }
    }
    std::vector<pid_t> children_;
};

}  // namespace

// Connections that never say hello, from one program or from many, each opened again as soon
// as the daemon closes it: the daemon settles at no more of them than its bound for a peer,
// or for all, letting the oldest go, and a new connection opens meanwhile.
TEST(ServerDaemon, ConnectionsThatNeverSayHelloAreHeldWithinTheirBound) {
    const struct {
        const char* name;
        int programs;
        int connections;
        std::size_t held_at_most;
    } floods[] = {{"one program", 1, 2000, 64}, {"many programs", 40, 60, 1024}};
    // One program opens 2000 connections against a bound of 64 for a peer. Forty programs with 60
    // each stay under that bound but make 2400 together, so there the bound of 1024 for all has to
    // hold.
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        Daemon daemon;
        const pid_t pid = daemon.process().pid();
        // Taken before the flood, so the daemon's own files and sockets are not counted against
        // the bound.
        const std::size_t before = descriptors_of(pid);
        SilentPrograms silent(daemon.socket(), flood.programs, flood.connections);
        // Two descriptors for each (its reader's and its writer's), and slack for those being
        // turned over.
        const std::size_t bound = before + 2 * flood.held_at_most + 64;
        // For one program the bound is the starting count plus 2 × 64 + 64 = 192, for many
        // programs plus 2 × 1024 + 64 = 2112. The last count is kept here so that a failure can
        // print it.
        std::size_t now = 0;
        EXPECT_TRUE(Testing::until([&] { return (now = descriptors_of(pid)) <= bound; })) << now << " open";
        // The silent programs are still running and reconnecting at this point, so the welcome
        // shows that a newcomer gets through during the flood and not just after it.
        Client fresh(daemon.socket());
        fresh.send(control_hello);
        const auto welcome = fresh.line();
        ASSERT_TRUE(welcome);
        EXPECT_EQ(json::parse(*welcome)["type"], "welcome");
    }
}

TEST(ServerDaemon, BadHellosCloseWithoutAnAnswer) {
    Daemon daemon;
    // In order: no role, not JSON, two objects on one line, an unknown role, bytes that are not
    // UTF-8, and a line cut short.
    const std::vector<std::string> bad = {
        "{}\n",
        "garbage\n",
        "{\"role\":\"control\",\"protocol\":1} {\"role\":\"control\",\"protocol\":1}\n",
        "{\"role\":\"sideways\",\"protocol\":1}\n",
        "\xff\xfe\n",
        "{\"role\":\"control\"",  // closed before the line ends
    };
    for (const auto& hello : bad) {
        SCOPED_TRACE(hello);
        Client client(daemon.socket());
        client.send(hello);
        ::shutdown(client.fd(), SHUT_WR);
        // Only the sending side was shut down, so this end can still read and would see an answer
        // if one came. The end of input is also what finishes the last case, which has no newline.
        EXPECT_TRUE(client.closed_silently());
    }

    // Surrounding white space and a carriage return are fine; so is another protocol number.
    Client spaced(daemon.socket());
    spaced.send("  {\"role\":\"control\",\"protocol\":2} \r\n");
    auto line = spaced.line();
    ASSERT_TRUE(line);
    EXPECT_EQ(type_of(*line), "welcome");

    // Nothing at all: closed after the hello deadline, still without an answer.
    Client silent(daemon.socket());
    // The sending side stays open here and no byte is sent, so the close has to come from the
    // daemon's own deadline.
    EXPECT_TRUE(silent.closed_silently());
}

TEST(ServerDaemon, ALineOverTheLimitClosesTheConnection) {
    Daemon daemon;
    Client client(daemon.socket());
    client.send(control_hello);
    opening_types(client);
    // 64u << 20 is 67108864, so the text alone fills 64 MiB and the JSON around it takes the line
    // past that.
    client.send("{\"type\":\"prompt\",\"text\":\"" + std::string(64u << 20, 'a') + "\"}\n");
    EXPECT_TRUE(client.closed_silently());
    // The daemon itself carries on.
    Client next(daemon.socket());
    next.send(control_hello);
    EXPECT_EQ(opening_types(next).back(), "devices_pending");
}

TEST(ServerDaemon, AClientThatFallsTooFarBehindIsClosed) {
    Daemon daemon;
    Client slow(daemon.socket());
    slow.send(control_hello);
    // The opening lines are read off first, so the counts below cover the layout events alone.
    opening_types(slow);
    Client flood(daemon.socket());
    flood.send(control_hello);
    opening_types(flood);
    // Each layout that differs from the last is broadcast to every control connection.
    std::string requests;
    constexpr int count = 12000;
    // The project name runs from 0 to 11999, so no layout equals the one before it and all 12000
    // requests cause a broadcast.
    for (int i = 0; i < count; ++i)
        requests += R"({"type":"layout","projects":[{"id":"P","name":")" + std::to_string(i) +
                    R"(","path":"/p","sessions":[]}]})"
                    "\n";
    // Sending needs its own thread because the flooding client also receives the broadcasts. If it
    // sent everything before reading, it would fall behind itself and be closed like the slow one.
    std::thread sender([&] { flood.send(requests); });
    // The flooding client keeps up; the slow one reads nothing until the flood is over.
    int flooded = 0;
    while (flooded < count && flood.line(20s)) ++flooded;
    sender.join();
    EXPECT_EQ(flooded, count);
    int received = 0;
    while (slow.line(20s)) ++received;
    // The slow client still gets what was already on its way when it was closed, so some lines may
    // arrive, but fewer than the 12000 broadcast.
    EXPECT_LT(received, count);
    // Tells a closed connection from one that merely went quiet, since the loop above would end
    // either way.
    EXPECT_TRUE(slow.closed_silently(1s));
}

TEST(ServerDaemon, PeersOfAnotherUserAreRefusedOnBothSockets) {
    Daemon daemon;
    // Open the modes up, so that only the peer check stands in the way.
    for (auto path = daemon.dir(); path != path.root_path(); path = path.parent_path()) ::chmod(path.c_str(), 0755);
    ::chmod(daemon.socket().c_str(), 0666);
    ::chmod(daemon.hooks().c_str(), 0666);

    // 0: closed without a byte; 1: answered; 2: could not connect.
    auto as_nobody = [](const std::filesystem::path& socket, const std::string& first,
                        std::chrono::milliseconds limit) {
        // The change of user happens in a child, because a process that has given up root this way
        // cannot take it back and the rest of the test needs its own user.
        const pid_t child = ::fork();
        if (child == 0) {
            // The order matters: after setuid the process may no longer change its groups. Exit
            // status 3 means the change of user failed, for example when the test is not run as
            // root, and the expectations below then fail.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const int fd = connect_unix(socket);
            if (fd < 0) ::_exit(2);
            // The daemon may close before this send. MSG_NOSIGNAL turns the resulting SIGPIPE into
            // an error that is ignored, so the child still reaches its own exit status.
            if (!first.empty()) (void)::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
            pollfd wanted{fd, POLLIN, 0};
            // Status 4 means that the daemon neither closed nor answered within the limit, which
            // counts as a failure like the others.
            if (::poll(&wanted, 1, static_cast<int>(limit.count())) <= 0) ::_exit(4);
            char byte;
            ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 1);  // end of stream or reset
        }
        int raw = 0;
        ::waitpid(child, &raw, 0);
        return decode_status(raw);
    };
    EXPECT_EQ(as_nobody(daemon.socket(), control_hello, 10s), 0);
    // A hook connection of the same user would be held for two seconds.
    EXPECT_EQ(as_nobody(daemon.hooks(), "", 1500ms), 0);

    // Counterpart to the refusals: the same socket with the same opened modes still answers the
    // daemon's own user.
    Client same_user(daemon.socket());
    same_user.send(control_hello);
    EXPECT_TRUE(same_user.line());
}

TEST(ServerDaemon, DetachStartsADaemonOnceAndWaitsForIt) {
    TempDir home;
    const std::vector<std::string> env = {"HOME=" + home.path().string()};
    // With --app and no --dir, the directory is built from HOME and the app name, which is why
    // HOME points into the temporary directory.
    const auto dir = home.path() / "Library/Application Support/My.App-1/tolvad";
    const auto started = run_tolvad({"server", "--app", "My.App-1", "--detach"}, env);
    EXPECT_EQ(started.status, 0);
    EXPECT_EQ(started.err, "");
    // One second is enough because --detach returned success, and it does so after the daemon is
    // up.
    ASSERT_TRUE(wait_for_socket(dir / "daemon.sock", 1s));

    // Already served: nothing new is started.
    EXPECT_EQ(run_tolvad({"server", "--dir", dir.string(), "--detach"}).status, 0);

    Client client(dir / "daemon.sock");
    client.send(control_hello);
    const auto welcome = json::parse(*client.line());
    client.send("{\"type\":\"shutdown\"}\n");
    // The detached daemon is not a child of this test, so its pid comes from the welcome, and its
    // end is watched with signal 0, which tests for existence and sends nothing. waitpid could not
    // be used on it.
    const pid_t detached = welcome.at("pid").get<pid_t>();
    for (int i = 0; i < 12000 && ::kill(detached, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(dir / "daemon.sock"));
}

TEST(ServerDaemon, DetachGivesUpAfterFiveSeconds) {
    TempDir temp;
    const auto dir = temp.path() / "d";
    std::filesystem::create_directories(dir);
    // Someone else holds the lock, so the detached child cannot come up.
    const int fd = ::open((dir / "tolvad.lock").c_str(), O_WRONLY | O_CREAT, 0600);
    // The lock lasts until this descriptor is closed, so it has to stay open until the run below
    // has returned.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto finished = run_tolvad({"server", "--dir", dir.string(), "--detach"});
    ::close(fd);
    EXPECT_EQ(finished.status, 1);
    // The message says that tolvad did not come up within 5 seconds.
    EXPECT_EQ(finished.err, "tolvad: tolvad 5 秒内没起来\n");
}

TEST(ServerDaemon, AHugeUnknownRequestTypeAddsOneShortLineToTheLog) {
    Daemon daemon;
    const auto log = daemon.dir() / "tolvad.log";
    // The size is the point from which the added text is cut out below. It is taken before the
    // client connects, so the connection and its opening sequence must not log anything either.
    const auto before = std::filesystem::file_size(log);
    Client client(daemon.socket());
    client.send(control_hello);
    opening_types(client);
    // The type is 16777216 letters, then a newline and a made-up log line. dump() escapes the
    // newline, so this is still one request line, and the daemon meets the real newline only after
    // parsing.
    client.send(json{{"type", std::string(16 << 20, 'x') + "\nERROR forged"}}.dump() + "\n");
    client.send(json{{"type", "network_status"}}.dump() + "\n");  // answered once the one before is handled
    ASSERT_TRUE(client.line().has_value());
    const std::string added = read_file(log).substr(before);
    EXPECT_LT(added.size(), 600u) << added.substr(0, 600);
    // A single newline shows that the one in the type did not start a second log line. The next
    // check shows that the text was cut before reaching its tail.
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added.substr(0, 600);
    EXPECT_EQ(added.find("forged"), std::string::npos);
}

// Each attach comes on a connection of its own: the limit is the daemon's, not a connection's.
TEST(ServerDaemon, AFloodOfAttachesToMissingSessionsLeavesAFewLogLines) {
    Daemon daemon;
    // The create field is null, so the daemon may not start the missing session and has to answer
    // with an error.
    const std::string hello = json{{"role", "attach"}, {"protocol", 1},     {"session", "no-such-session"},
                                   {"cols", 80},       {"rows", 24},        {"width", 0},
                                   {"height", 0},      {"create", nullptr}, {"watch", false},
                                   {"drive", false}}
                                  .dump() +
                              "\n";
    for (int i = 0; i < 2000; ++i) {
        Client client(daemon.socket());
        client.send(hello);
        ASSERT_TRUE(client.line().has_value());  // the error, once its warning is written or held back
    }
    const std::string log = read_file(daemon.dir() / "tolvad.log");
    std::size_t said = 0;
    // Counts the warnings, whose text says that the session cannot be reached. Moving on by one
    // after a match keeps find from returning the same place again.
    for (std::size_t at = 0; (at = log.find("连不上会话", at)) != std::string::npos; ++at) ++said;
    EXPECT_GE(said, 1u);
    EXPECT_LT(said, 200u);
    // The field shows that suppressed warnings are accounted for in the log and not dropped
    // without trace.
    EXPECT_NE(log.find("held_back="), std::string::npos);
}

TEST(ServerDaemon, AFloodOfUnknownRequestsLeavesAFewLogLines) {
    Daemon daemon;
    Client client(daemon.socket());
    client.send(control_hello);
    opening_types(client);
    std::string flood;
    for (int i = 0; i < 20000; ++i) flood += "{\"type\":\"no-such-request\"}\n";
    client.send(flood);
    // Sent on the same connection after the flood, so the daemon reaches it behind the 20000
    // requests, and its exit means that the log is complete.
    client.send("{\"type\":\"shutdown\"}\n");
    ASSERT_TRUE(daemon.process().wait());
    const std::string log = read_file(daemon.dir() / "tolvad.log");
    std::size_t said = 0;
    for (std::size_t at = 0; (at = log.find("认不得的请求", at)) != std::string::npos; ++at) ++said;
    // One a second at most: however slow the machine, far fewer than were sent.
    EXPECT_GE(said, 1u);
    // At one line a second, 200 lines would take more than three minutes of flood, so the ceiling
    // leaves ample room for a slow machine.
    EXPECT_LT(said, 200u);
    EXPECT_NE(log.find("held_back="), std::string::npos);
}
