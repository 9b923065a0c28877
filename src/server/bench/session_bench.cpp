// Sessions against tmux on the same machine, in one run: output throughput through a
// terminal client, keystroke echo latency (idle, and while another session of the same
// server floods its terminal) with how often the server's threads are woken per key, and
// server memory per idle session. Both serve the user's
// shell; each client runs in a pseudo-terminal that the benchmark drains.

#include "tests/tmux_server.h"

#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <thread>

namespace {

using namespace tolvad_test;

// Each benchmark takes the server as its first argument and runs the same steps against tolvad or
// tmux. A Served starts that server under a temporary home and attaches a client in a
// pseudo-terminal, whose ready() must succeed before anything is measured. The benchmark then
// types into that terminal and reads it, or adds sessions and reads the server's memory. Figures
// gather in one global table, which prints the ratios when it is destroyed at program exit.
constexpr std::size_t kPatternBytes = 1 << 20;
constexpr int kPatternCopies = 200;  // about 200 MB of output
constexpr int kKeys = 1000;
constexpr int kIdleSessions = 200;
// Mind the order: winsize takes rows first, while the tmux start call takes columns first.
constexpr unsigned short kCols = 200, kRows = 50;

// The values double as benchmark arguments and as keys of the result table, so the casts from
// state.range(0) depend on them.
enum Server { kTolvad = 0, kTmux = 1 };
const char* server_name(Server server) { return server == kTolvad ? "tolvad" : "tmux"; }

// Measurements by name and server, compared when the program ends.
struct Results {
    // The outer key must match a row name in the destructor letter for letter, or the figure is
    // never printed. A repeated measurement replaces the earlier one.
    std::map<std::string, std::map<Server, double>> values;
    ~Results() {
        if (values.empty()) return;
        std::printf("\ntolvad against tmux (ratio tolvad / tmux):\n");
        const std::pair<const char*, const char*> rows[] = {{"throughput MB/s", "higher is better"},
                                                            {"echo median us", "lower is better"},
                                                            {"echo p99 us", "lower is better"},
                                                            {"server thread wakes per key", "lower is better"},
                                                            {"echo median us, flooding", "lower is better"},
                                                            {"echo p99 us, flooding", "lower is better"},
                                                            {"memory KiB per idle session", "lower is better"},
                                                            {"Pss KiB per idle session", "lower is better"}};
        for (const auto& [name, better] : rows) {
            auto found = values.find(name);
            // A row needs both servers, so a run filtered to one of them prints no ratio. Testing
            // with contains also keeps operator[] from inserting a zero for a missing side.
            if (found == values.end() || !found->second.contains(kTolvad) || !found->second.contains(kTmux)) continue;
            const double ours = found->second[kTolvad], theirs = found->second[kTmux];
            // For example, 10 against 20 prints 0.50, which is good in a latency row and bad in
            // the throughput row. A zero for tmux prints 0.00 instead of dividing by it.
            std::printf("  %-28s tolvad %10.1f  tmux %10.1f  ratio %6.2f  (%s)\n", name, ours, theirs,
                        theirs != 0 ? ours / theirs : 0.0, better);
        }
    }
} results;

// Lines of plain words, colours, wide characters and tabs.
std::string mixed_text() {
    const std::string lines[] = {
        "the quick brown fox jumps over the lazy dog 0123456789 ~!@#$%^&*()\n",
        "\x1b[1;32mok\x1b[0m   src/server/session/screen.cpp \x1b[33mwarning\x1b[0m: unused value\n",
        "终端会话的输出 — 混合的文字 ✓ λ → ∑ 漢字かなカナ\n",
        "\tcol1\tcol2\t\x1b[38;5;208mcol3\x1b[39m\tcol4\n",
    };
    std::string text;
    // Whole rounds of the four lines are added, so no escape sequence or multi-byte character is
    // cut and the text ends with a newline. It may pass 1 MiB by less than one round.
    while (text.size() < kPatternBytes)
        for (const auto& line : lines) text += line;
    return text;
}

// One terminal client (tolvad attach or tmux attach) in a pseudo-terminal of its own.
class ClientTerminal {
public:
    explicit ClientTerminal(const std::vector<std::string>& args) {
        // The size is set as the terminal is created, so the client finds 200 by 50 from its first
        // look.
        winsize size{kRows, kCols, 0, 0};
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        const std::string tty = ::ttyname(slave);
        std::vector<std::string> text = args;
        // The argument array needs writable pointers, hence the copy of args, which must stay
        // unchanged until the spawn.
        const std::vector<char*> argv = base::null_terminated(text);
        std::vector<std::string> env = {"TERM=xterm-256color"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view e(*entry);
            // TERM= is matched with its equals sign, so TERMINFO is passed on. TMUX is matched as
            // a bare prefix, which drops TMUX_PANE and TMUX_TMPDIR as well; with TMUX set, tmux
            // would refuse to attach as a nested client.
            if (!e.starts_with("TERM=") && !e.starts_with("TMUX")) env.emplace_back(e);
        }
        // Taken after the last entry is added, because growth of the vector could move the
        // strings.
        const std::vector<char*> envp = base::null_terminated(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, tty.c_str(), O_RDWR, 0);  // the controlling terminal
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The new session is made before the file actions run, so the child is a session leader
        // without a terminal when it opens the slave by name. On Linux that open makes it the
        // controlling terminal, which a duplicate of the parent's descriptor would not do.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(slave);
        if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    // Here pid_ is a real child, since a constructor that throws never gets its destructor run;
    // kill with the initial -1 would signal every process it may reach. The waitpid leaves no
    // zombie behind.
    ~ClientTerminal() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(master_);
    }

    void type(std::string_view keys) {
        if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("typing");
    }
    // Reads until `needle` has been seen; false after `limit`.
    bool wait_for(std::string_view needle, std::chrono::milliseconds limit = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string window;
        char chunk[1 << 16];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wanted{master_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            // On Linux, reading the master fails once the client has exited, because the parent
            // has closed its own copy of the slave.
            if (n <= 0) return false;
            window.append(chunk, static_cast<std::size_t>(n));
            if (window.find(needle) != std::string::npos) return true;
            // A tail as long as the needle is kept, so a match split over two reads is still
            // found: "EN" followed by "D-42" gives END-42. It also keeps the window small through
            // hundreds of megabytes.
            if (window.size() > needle.size()) window.erase(0, window.size() - needle.size());
        }
    }
    // Reads until `stop` is set.
    void drain_until(const std::atomic<bool>& stop) {
        char chunk[1 << 16];
        while (!stop.load()) {
            pollfd wanted{master_, POLLIN, 0};
            // The 50 ms timeout makes the loop look at stop again even when the terminal is
            // silent.
            if (::poll(&wanted, 1, 50) > 0 && ::read(master_, chunk, sizeof chunk) <= 0) return;
        }
    }
    // Reads until nothing arrives for `quiet`.
    void drain(std::chrono::milliseconds quiet = 100ms) {
        char chunk[1 << 16];
        for (pollfd wanted{master_, POLLIN, 0}; ::poll(&wanted, 1, static_cast<int>(quiet.count())) > 0;)
            if (::read(master_, chunk, sizeof chunk) <= 0) return;
    }
    bool ready() {
        // The terminal echoes the typed line with the sum unevaluated, so READY-42 can come only
        // from a shell that ran the command. The drain afterwards takes the prompt that follows.
        type("echo READY-$((40+2))\r");
        const bool seen = wait_for("READY-42", 30s);
        drain();
        return seen;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

// A daemon with one session attached through `tolvad attach`, or a tmux server with one
// session attached through `tmux attach`.
struct Served {
    // HOME is changed before the server starts, so that the server and its shells inherit it. The
    // old value is copied first because setenv may invalidate the pointer from getenv.
    explicit Served(Server server) {
        if (const char* own = std::getenv("HOME")) user_home = own;
        ::setenv("HOME", home.path().c_str(), 1);  // no start-up files of the user's for either shell
        if (server == kTolvad)
            daemon = std::make_unique<Daemon>();
        else
            tmux = std::make_unique<Tmux>();
        client = attach_new("main");
    }
    ~Served() {
        stop_flooding = true;
        // The thread reads through flooding and stop_flooding, so it has to end before the members
        // go; destroying a joinable thread would also terminate the program.
        if (flood_drain.joinable()) flood_drain.join();
        if (user_home) ::setenv("HOME", user_home->c_str(), 1);
    }
    pid_t server_pid() { return daemon ? daemon->process().pid() : tmux->server_pid(); }

    // A client of a new session of the server's.
    std::unique_ptr<ClientTerminal> attach_new(const std::string& name) {
        // The daemon gets a random session id and the name is unused, while tmux must have the
        // named session before a client can attach to it.
        if (daemon)
            return std::make_unique<ClientTerminal>(std::vector<std::string>{
                tolvad_program, "attach", "--dir", daemon->dir().string(), "--session", random_session_id()});
        tmux->start(name, kCols, kRows);
        return std::make_unique<ClientTerminal>(tmux->attach_command(name));
    }

    // A second session whose program writes as fast as it can, to a client that reads all of it.
    bool start_flood() {
        // The shell is checked on this thread first. From then on the drain thread is the one
        // reader of this terminal, since two readers would take bytes from each other.
        flooding = attach_new("flood");
        if (!flooding->ready()) return false;
        flooding->type("yes\r");
        flood_drain = std::thread([this] { flooding->drain_until(stop_flooding); });
        return true;
    }

    std::unique_ptr<ClientTerminal> flooding;
    std::atomic<bool> stop_flooding{false};
    std::thread flood_drain;

    std::optional<std::string> user_home;
    // Declared before the servers, so the folder is removed after they are gone; members are
    // destroyed in reverse order.
    TempDir home;
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<Tmux> tmux;
    std::unique_ptr<ClientTerminal> client;
};

void BM_SessionOutputThroughput(benchmark::State& state) {
    const auto server = static_cast<Server>(state.range(0));
    TempDir dir;
    const auto pattern = dir.path() / "pattern.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any shell reads it.
    std::ofstream(pattern) << mixed_text();
    const std::string command = "for i in $(seq " + std::to_string(kPatternCopies) + "); do cat " + pattern.string() +
                                "; done; echo END-$((6*7))\r";
    const double bytes = static_cast<double>(kPatternBytes) * kPatternCopies;
    for (auto _ : state) {
        Served served(server);
        if (!served.client->ready()) return state.SkipWithError("the shell did not come up");
        const auto start = std::chrono::steady_clock::now();
        served.client->type(command);
        if (!served.client->wait_for("END-42", 600s)) return state.SkipWithError("the output did not end");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        // The 200 copies count as 209,715,200 bytes, so an output that took 2 s gives about 104.9
        // MB/s. Starting the server and its shell lies outside the timed part.
        results.values["throughput MB/s"][server] = bytes / 1e6 / took.count();
    }
    state.SetLabel(server_name(server));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_SessionOutputThroughput)
    ->Arg(kTolvad)
    ->Arg(kTmux)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_SessionKeystrokeEcho(benchmark::State& state) {
    const auto server = static_cast<Server>(state.range(0));
    const bool flood = state.range(1) != 0;
    // The suffix completes the row names of the result table, so its spelling has to agree with
    // them.
    const std::string suffix = flood ? ", flooding" : "";
    for (auto _ : state) {
        Served served(server);
        if (!served.client->ready()) return state.SkipWithError("the shell did not come up");
        if (flood && !served.start_flood()) return state.SkipWithError("the flooding shell did not come up");
        served.client->type("cat > /dev/null\r");  // the terminal's own echo answers each key
        // The echo of the command itself holds letters such as a and c, which would pass for the
        // echo of a key if they were still unread.
        served.client->drain(300ms);
        std::vector<double> micros;
        const auto wakes_before = thread_wakes(served.server_pid());
        for (int i = 0; i < kKeys; ++i) {
            // A return after each 50 keys keeps the line well short of the 200 columns, so it
            // never wraps. Its echo is drained and not timed, but the wakes it causes are part of
            // the per-key figure.
            if (i % 50 == 0 && i > 0) {
                served.client->type("\r");
                served.client->drain(50ms);
            }
            // Neighbouring keys always differ, so a repeated drawing of the previous letter does
            // not match the one awaited.
            const char key = static_cast<char>('a' + i % 26);
            const auto start = std::chrono::steady_clock::now();
            served.client->type(std::string_view(&key, 1));
            if (!served.client->wait_for(std::string_view(&key, 1), 10s)) return state.SkipWithError("no echo");
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        const auto woken = wakes_since(wakes_before, thread_wakes(served.server_pid()));
        const double wakes = static_cast<double>(std::accumulate(woken.begin(), woken.end(), 0L)) / kKeys;
        std::sort(micros.begin(), micros.end());
        // With 1000 sorted samples these are the elements at index 500 and 990.
        const double median = micros[micros.size() / 2], p99 = micros[micros.size() * 99 / 100];
        // The reported time is the median echo in seconds, not the length of the whole run.
        state.SetIterationTime(median / 1e6);
        state.counters["median_us"] = median;
        state.counters["p99_us"] = p99;
        state.counters["server_wakes_per_key"] = wakes;
        // While another session floods, its output wakes the server too, so a count per key would
        // say little about the keys.
        if (!flood) results.values["server thread wakes per key"][server] = wakes;
        results.values["echo median us" + suffix][server] = median;
        results.values["echo p99 us" + suffix][server] = p99;
    }
    state.SetLabel(std::string(server_name(server)) + suffix);
}
BENCHMARK(BM_SessionKeystrokeEcho)
    ->ArgsProduct({{kTolvad, kTmux}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A session made by an attach hello that creates it; the connection is closed after the reply.
bool create_tolvad_session(const std::filesystem::path& socket) {
    Client client(socket);
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    client.send(std::string(R"({"role":"attach","protocol":1,"session":")") + random_session_id() +
                R"(","cols":80,"rows":24,"create":{"cwd":"/tmp","env":{"HOME":")" + (home ? home : "/") +
                R"(","PATH":")" + (path ? path : "/usr/bin:/bin") + R"(","TERM":"xterm-256color"}}})" + "\n");
    const auto reply = client.line(30s);
    return reply && reply->find("\"attached\"") != std::string::npos;
}

void BM_SessionIdleMemory(benchmark::State& state) {
    const auto server = static_cast<Server>(state.range(0));
    for (auto _ : state) {
        Served served(server);  // one session attached, so both servers have settled their first
        if (!served.client->ready()) return state.SkipWithError("the shell did not come up");
        const pid_t pid = served.server_pid();
        // The baseline is read with one session already running, so the cost of the first one
        // stays out of the average.
        const long before = resident_kib(pid), proportional_before = proportional_kib(pid);
        for (int i = 0; i < kIdleSessions; ++i) {
            if (server == kTmux)
                served.tmux->start("idle" + std::to_string(i), 80, 24);
            else if (!create_tolvad_session(served.daemon->socket()))
                return state.SkipWithError("no session");
        }
        std::this_thread::sleep_for(3s);  // the shells start and draw their prompts
        // Growth is divided by the 200 sessions: 40,000 KiB more would be 200 KiB each. The pid is
        // the server's, so the memory of the shells themselves is not in it.
        const double per_session = static_cast<double>(resident_kib(pid) - before) / kIdleSessions;
        // Pss splits shared pages among the processes that map them, where the resident size
        // counts them in full.
        const double proportional = static_cast<double>(proportional_kib(pid) - proportional_before) / kIdleSessions;
        // Manual timing needs some value; the result here is the counters.
        state.SetIterationTime(1);
        state.counters["KiB_per_session"] = per_session;
        state.counters["Pss_KiB_per_session"] = proportional;
        results.values["memory KiB per idle session"][server] = per_session;
        results.values["Pss KiB per idle session"][server] = proportional;
    }
    state.SetLabel(server_name(server));
}
BENCHMARK(BM_SessionIdleMemory)->Arg(kTolvad)->Arg(kTmux)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
