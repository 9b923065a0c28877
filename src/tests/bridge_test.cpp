/*
 * Runs `tolvad bridge` as a child process and checks what passes through its pipes, its exit
 * status and its error text. A test makes a Bridge on a folder, reads the ready text, sends a
 * hello line and expects the daemon's welcome back through the relay. The refusal tests go the
 * other way: exit status 1, nothing on the output, and one exact message in the errors. Bridge
 * holds the child and the test's ends of the pipes, so call errors() after wait(), when the child
 * has written all it will.
 */
#include "bridge.h"
#include "server/tests/daemon_process.h"
#include "tests/foreign_listener.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tolvad_test;

namespace {

// `tolvad bridge` with pipes for its standard input and output.
class Bridge {
public:
    explicit Bridge(const std::filesystem::path& dir) {
        int in[2], out[2];
        // Close-on-exec keeps the test's own ends out of the child. A copy of the input's write
        // end there would keep the bridge from ever seeing its input end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        // A file, unlike a pipe, cannot fill up and block the child, and it can be read after the
        // child has ended.
        err_ = std::tmpfile();
        std::vector<std::string> args = {tolvad_program, "bridge", "--dir", dir.string()};
        const std::vector<char*> argv = base::null_terminated(args);
        std::vector<char*> envp;
        // The "=" is part of the comparison, so a longer name with the same beginning stays in.
        // The entries are borrowed from `environ`, not copied.
        for (char** entry = environ; *entry; ++entry)
            if (!std::string_view(*entry).starts_with("XDG_RUNTIME_DIR=")) envp.push_back(*entry);
        envp.push_back(nullptr);
        base::SpawnActions actions({.in = in[0], .out = out[1], .err = fileno(err_)});
        if (posix_spawn(&pid_, argv[0], actions.get(), nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("posix_spawn");
        ::close(in[0]);
        ::close(out[1]);
        // The test's copies of the child's ends are closed by now; with the output's write end
        // still open here, read() would never see the output end.
        input_.reset(in[1]);
        output_.reset(out[0]);
    }
    ~Bridge() {
        close_input();
        output_.reset();
        // wait() sets `pid_` to -1 once it has reaped the child. Without this test kill() would
        // get -1, which signals every process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::fclose(err_);
    }
    void send(std::string_view text) {
        // A failed ASSERT returns from this method, not from the test that called it.
        ASSERT_EQ(::write(input_.get(), text.data(), text.size()), ssize_t(text.size()));
    }
    void close_input() { input_.reset(); }
    // Exactly `count` bytes of output, or less when it ends or `limit` passes.
    std::string read(std::size_t count, std::chrono::milliseconds limit = 20s) {
        std::string text;
        // One deadline for the whole call, so output that trickles in does not extend it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wanted{output_.get(), POLLIN, 0};
            // The time left is tested first because poll() takes a negative timeout as no limit at
            // all.
            if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) break;
            char chunk[4096];
            // Never takes more than was asked for: bytes beyond `count` stay in the pipe for the
            // next read() or line().
            const ssize_t n = ::read(output_.get(), chunk, std::min(sizeof chunk, count - text.size()));
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }
    // The next line of output without its line feed.
    std::string line() {
        std::string text;
        // Goes byte by byte so that nothing after the line feed is consumed. An empty read means
        // the end or a timeout, and the partial line is returned.
        for (std::string c; (c = read(1)) != "\n" && !c.empty();) text += c;
        return text;
    }
    // The exit status, or -1 when the bridge is still running after `limit`.
    int wait(std::chrono::milliseconds limit = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        while (::waitpid(pid_, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(5ms);
        }
        // Marks the child as reaped, so the destructor leaves the number alone. On the -1 return
        // above it stays set and the destructor kills the child.
        pid_ = -1;
        return decode_status(raw);
    }
    std::string errors() {
        std::fflush(err_);
        // The child's standard error shares this file's offset, so rewinding moves the place where
        // a running child would write next.
        std::rewind(err_);
        return drain(fileno(err_));
    }

private:
    pid_t pid_ = -1;
    base::Fd input_;
    base::Fd output_;
    std::FILE* err_;
};

const std::string control_hello = "{\"role\":\"control\",\"protocol\":1}\n";

}  // namespace

TEST(BridgeUnit, NameHashesTheDirectoryPath) {
    // Literal names pin the hash itself; the last check alone would still pass if the hash
    // changed.
    EXPECT_EQ(bridge::unit_name("/srv/state/work"), "tolvad-9452819f");
    EXPECT_EQ(bridge::unit_name(""), "tolvad-84222325");
    EXPECT_EQ(bridge::unit_name("/srv/state/work"), bridge::unit_name("/srv/state/work"));
}

TEST(BridgeRelay, ReadyAtOnceWithADaemonAnsweringAndEndsWithItsSide) {
    Daemon daemon;
    Bridge bridge(daemon.dir());
    EXPECT_EQ(bridge.read(bridge::kReadyText.size()), bridge::kReadyText);
    bridge.send(control_hello);
    EXPECT_TRUE(bridge.line().starts_with("{\"type\":\"welcome\""));
    // End of input half-closes the connection; the daemon then closes its side.
    bridge.close_input();
    EXPECT_EQ(bridge.wait(), 0);
    EXPECT_EQ(bridge.errors(), "");
    // The daemon outlives the bridge that was connected to it.
    EXPECT_TRUE(daemon.process().running());
}

TEST(BridgeRelay, StartsADetachedDaemonWhenNothingAnswers) {
    TempDir temp;
    // Neither "new" nor "daemon" exists yet, so both levels have to be made.
    const auto dir = temp.path() / "new" / "daemon";
    Bridge bridge(dir);
    EXPECT_EQ(bridge.read(bridge::kReadyText.size()), bridge::kReadyText);
    bridge.send(control_hello);
    EXPECT_TRUE(bridge.line().starts_with("{\"type\":\"welcome\""));
    bridge.send("{\"type\":\"shutdown\"}\n");
    EXPECT_EQ(bridge.wait(), 0);  // the daemon closes the connection as it shuts down
    EXPECT_TRUE(std::filesystem::exists(dir / "tolvad.lock"));
    // The bridge ends when its connection closes, which may be before the daemon has removed its
    // socket, hence the polling.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::filesystem::exists(dir / "daemon.sock") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(std::filesystem::exists(dir / "daemon.sock"));
}

TEST(BridgeRelay, DirectoryThatCannotBeMade) {
    TempDir temp;
    // A regular file where a parent folder is needed makes creating "sub" fail with ENOTDIR, the
    // error 20 expected below.
    const auto file = temp.path() / "file";
    std::fclose(std::fopen(file.c_str(), "w"));
    Bridge bridge(file / "sub");
    EXPECT_EQ(bridge.wait(), 1);
    // The child has ended, so an empty read means that no ready text was written before the
    // failure.
    EXPECT_EQ(bridge.read(1, 1s), "");
    EXPECT_EQ(bridge.errors(), "tolvad: 建不了 " + (file / "sub").string() + ": Not a directory (os error 20)\n");
}

// The folder is private whatever the umask: under a umask that leaves it writable by the
// group the server would refuse it and no daemon would ever start.
TEST(BridgeRelay, MakesItsFolderPrivateUnderAGroupWritableUmask) {
    TempDir temp;
    const auto dir = temp.path() / "new" / "daemon";
    // The child inherits the umask when it is spawned, so it is changed just around the
    // constructor.
    const mode_t previous = ::umask(002);
    Bridge bridge(dir);
    ::umask(previous);
    EXPECT_EQ(bridge.read(bridge::kReadyText.size()), bridge::kReadyText);
    bridge.send(control_hello);
    EXPECT_TRUE(bridge.line().starts_with("{\"type\":\"welcome\"")) << bridge.errors();
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
    // The parent folder does follow the umask: 0777 without 0002 is 0775, while the daemon's own
    // folder is 0700.
    EXPECT_EQ(std::filesystem::status(dir.parent_path()).permissions(),
              std::filesystem::perms::all & ~std::filesystem::perms::others_write);
    bridge.send("{\"type\":\"shutdown\"}\n");
    EXPECT_EQ(bridge.wait(), 0);
}

// A socket in a folder others may write, or served by another user, is nobody to send the
// user's hello and keystrokes to.
TEST(BridgeRelay, RefusesADaemonThatIsNotTheUsersOwn) {
    Daemon daemon;
    // Added once the daemon is up, so a working socket is there and the folder's mode is the
    // reason for the refusal.
    std::filesystem::permissions(daemon.dir(), std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    {
        Bridge bridge(daemon.dir());
        EXPECT_EQ(bridge.wait(), 1);
        EXPECT_EQ(bridge.read(1, 1s), "");
        EXPECT_EQ(bridge.errors(), "tolvad: 不用 " + daemon.dir().string() + "：组或其他用户能写这个目录\n");
    }
    std::filesystem::permissions(daemon.dir(), std::filesystem::perms::owner_all);

    if (!client_test::ForeignListener::possible()) GTEST_SKIP() << "another user's socket takes root";
    TempDir temp;
    const auto dir = temp.path() / "foreign";
    std::filesystem::create_directory(dir, temp.path());
    // With the folder private and the user's own, the check of the peer is the one left to fail.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    client_test::ForeignListener foreign(dir / "daemon.sock");
    Bridge bridge(dir);
    EXPECT_EQ(bridge.wait(), 1);
    EXPECT_EQ(bridge.errors(), "tolvad: 不用 " + (dir / "daemon.sock").string() + "：接这个连接的不是当前用户\n");
    // Returns once the bridge's connection has ended; empty means that not even the hello reached
    // the other user.
    EXPECT_EQ(foreign.received(), "");
}
