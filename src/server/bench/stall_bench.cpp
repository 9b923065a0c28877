// The daemon under clients that stall: its resident memory with 100 stalled clients of each
// kind and with 100 watchers that never read a long replay, keystroke echo while they stall, a storm of 2,000 resizes,
// and one list of 100,000 paths confined for a device.

#include "server/files/confine.h"
#include "server/tests/session_clients.h"
#include "server/tests/workspace_client.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace tolvad_test;
using Clock = std::chrono::steady_clock;

// Three of the benchmarks start a fresh daemon with one quiet session, put a load on it, and type
// through the quiet session to see how long the daemon takes to answer. The two stall benchmarks
// hold their stalled connections open while a shared report step collects echoes and reads memory.
// The last benchmark runs no daemon and times path confinement by itself.
constexpr int kStalledPerKind = 100;

double micros(Clock::duration took) { return std::chrono::duration<double, std::micro>(took).count(); }

// A daemon with one quiet session whose echo is measured, and every kind of stalled client.
class StalledDaemon {
public:
    StalledDaemon() {
        quiet_ = std::make_unique<AttachClient>(daemon_.socket(), attach_hello("QUIET", sh_create(work_.path())));
        quiet_->type("echo READY-$((6*7))\r");
        // The outcome is kept instead of thrown, so each benchmark can skip with a message of its
        // own.
        ready_ = quiet_->output_until("READY-42");
        files_test::write_file(work_.path() / "big", std::string(8 << 20, 'b'));
    }

    bool ready() const { return ready_; }
    pid_t pid() { return daemon_.process().pid(); }

    // Control connections that never read, attach clients that never read, half-sent request
    // lines, downloads nobody reads, and Input for a program that does not read.
    void stall_every_kind() {
        // The clients are stored because destroying one would close its connection, and the daemon
        // could then let go of what it holds for it.
        auto connect = [&](const std::string& first_bytes) {
            stalled_.push_back(std::make_unique<Client>(daemon_.socket()));
            stalled_.back()->send(first_bytes);
        };
        const std::string download =
            nlohmann::json{{"role", "workspace"},
                           {"protocol", 1},
                           {"request", {{"op", "download"}, {"path", (work_.path() / "big").string()}}}}
                .dump() +
            "\n";
        // A complete hello is followed by a request whose string and line never end, so the daemon
        // receives 1 MiB that it cannot yet parse as a line.
        const std::string half_line =
            "{\"role\":\"control\",\"protocol\":1}\n{\"type\":\"prompt\",\"text\":\"" + std::string(1 << 20, 'a');
        // Four connections per round make 400 in all, besides the stuck session below.
        for (int i = 0; i < kStalledPerKind; ++i) {
            connect("{\"role\":\"control\",\"protocol\":1}\n");
            // These join the quiet session itself, so the output of each measured key is also
            // meant for 100 clients that do not read.
            connect(attach_hello("QUIET", nullptr, true).dump() + "\n");
            connect(half_line);
            connect(download);
        }
        auto stuck = std::make_unique<AttachClient>(daemon_.socket(), attach_hello("STUCK", sh_create(work_.path())));
        // With exec the shell is replaced by sleep, so nothing is left to read the terminal's
        // input.
        stuck->type("stty raw -echo; exec sleep 100000\r");
        const std::string input =
            protocol::AttachFrame{protocol::AttachFrame::Input{std::string(1 << 20, 'x')}}.encode();
        for (int i = 0; i < 64; ++i) {
            // Sending without waiting keeps the benchmark from blocking on the very stall it sets
            // up. It stops when the socket takes no more, or after 64 frames of a little over 1
            // MiB.
            const ssize_t sent = ::send(stuck->fd(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent <= 0) break;
        }
        stuck_ = std::move(stuck);
    }

    // One key's round trip through the quiet session.
    std::optional<Clock::duration> echo(int n) {
        // The final dot keeps marks apart, as k1 would otherwise be found inside k12. No return is
        // sent, so the marks gather on one input line; k0. to k199. come to 890 characters.
        const std::string mark = "k" + std::to_string(n) + ".";
        const auto typed = Clock::now();
        quiet_->type(mark);
        if (!quiet_->output_until(mark, std::chrono::seconds(30))) return std::nullopt;
        return Clock::now() - typed;
    }

    AttachClient& quiet() { return *quiet_; }
    std::filesystem::path socket() const { return daemon_.socket(); }

    // A session "BIG" showing the longest replay there is; none when it did not come up.
    std::unique_ptr<AttachClient> coloured_session() {
        files_test::write_file(work_.path() / "coloured.txt", coloured_screen_text());
        auto big = std::make_unique<AttachClient>(
            daemon_.socket(), attach_hello("BIG", sh_create(work_.path()), false, false, 1000, 500));
        // The shell joins the two halves, so SHOWN appears once the file has been printed and not
        // in the echo of the command.
        big->type("cat coloured.txt; echo SH''OWN\r");
        if (!big->output_until("SHOWN", std::chrono::seconds(120))) return nullptr;
        return big;
    }

private:
    // Declared first and so destroyed last, after the clients have closed their connections.
    Daemon daemon_{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work_;
    std::unique_ptr<AttachClient> quiet_;
    std::unique_ptr<AttachClient> stuck_;
    std::vector<std::unique_ptr<Client>> stalled_;
    bool ready_ = false;
};

// Echoes of the quiet session while the others stall, and the daemon's memory before and now;
// false when an echo did not come.
bool report_memory_and_echo(benchmark::State& state, StalledDaemon& daemon, long before) {
    std::vector<double> echoes;
    for (int i = 0; i < 200; ++i) {
        auto took = daemon.echo(i);
        if (!took) {
            state.SkipWithError("no echo while the others stall");
            return false;
        }
        echoes.push_back(micros(*took));
    }
    std::sort(echoes.begin(), echoes.end());
    state.SetIterationTime(1);
    state.counters["resident_KiB_before"] = static_cast<double>(before);
    // Read after the 200 echoes, by which time the daemon has been busy with the stalled clients
    // for a while.
    state.counters["resident_KiB_stalled"] = static_cast<double>(resident_kib(daemon.pid()));
    state.counters["echo_p50_us"] = echoes[echoes.size() / 2];
    // With 200 sorted samples the median is index 100 and this one is index 198.
    state.counters["echo_p99_us"] = echoes[echoes.size() * 99 / 100];
    return true;
}

void BM_StalledClientsMemoryAndEcho(benchmark::State& state) {
    for (auto _ : state) {
        StalledDaemon daemon;
        if (!daemon.ready()) return state.SkipWithError("the quiet session did not come up");
        const long before = resident_kib(daemon.pid());
        daemon.stall_every_kind();
        if (!report_memory_and_echo(state, daemon, before)) return;
    }
}
BENCHMARK(BM_StalledClientsMemoryAndEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Watchers that never read the replay of the largest coloured screen with a full history.
void BM_StalledReplays(benchmark::State& state) {
    for (auto _ : state) {
        StalledDaemon daemon;
        if (!daemon.ready()) return state.SkipWithError("the quiet session did not come up");
        auto big = daemon.coloured_session();
        if (!big) return state.SkipWithError("the coloured screen did not come up");
        // The session and its large screen already exist here, so the growth comes from the
        // watchers and the echoes.
        const long before = resident_kib(daemon.pid());
        // Declared after the daemon, so the watchers close before it stops.
        std::vector<std::unique_ptr<Client>> watchers;
        for (int i = 0; i < kStalledPerKind; ++i) {
            watchers.push_back(std::make_unique<Client>(daemon.socket()));
            watchers.back()->send(attach_hello("BIG", nullptr, true, false, 1000, 500).dump() + "\n");
        }
        if (!report_memory_and_echo(state, daemon, before)) return;
    }
}
BENCHMARK(BM_StalledReplays)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ResizeStorm(benchmark::State& state) {
    for (auto _ : state) {
        StalledDaemon daemon;
        if (!daemon.ready()) return state.SkipWithError("the quiet session did not come up");
        // The 3000 lines give the session a history before its size starts to change.
        daemon.quiet().type(
            "i=0; while [ $i -lt 3000 ]; do echo line $i of a history; i=$((i+1)); done; echo FI''LLED\r");
        if (!daemon.quiet().output_until("FILLED", std::chrono::seconds(60))) return state.SkipWithError("no history");
        std::string storm;
        // Columns run from 40 to 159 and rows from 10 to 49: 40 by 10, then 41 by 11, and 80 by 10
        // at i = 40. Each size differs from the one before, so no resize is a repeat.
        for (int i = 0; i < 2000; ++i)
            storm += protocol::AttachFrame{protocol::AttachFrame::Resize{static_cast<std::uint16_t>(40 + i % 120),
                                                                         static_cast<std::uint16_t>(10 + i % 40), 0, 0}}
                         .encode();
        const auto start = Clock::now();
        daemon.quiet().send_raw(storm);
        // The mark travels on the same connection behind the resizes, so its echo shows that the
        // daemon has read past them. The time covers the storm and this echo together.
        if (!daemon.echo(0)) return state.SkipWithError("no echo after the storm");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_ResizeStorm)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConfineAPathList(benchmark::State& state) {
    files_test::TempDir dir;
    std::vector<std::string> roots;
    for (int i = 0; i < 20; ++i) {
        roots.push_back((dir / ("project" + std::to_string(i))).string());
        std::filesystem::create_directories(roots.back() + "/src");
    }
    std::vector<std::string> paths;
    // Neighbouring paths lie in different projects, with 5,000 in each: file 21 goes to project1.
    // The folders exist on disk but the files do not.
    for (int i = 0; i < 100'000; ++i) paths.push_back(roots[i % 20] + "/src/file" + std::to_string(i) + ".cpp");
    for (auto _ : state) {
        // Built inside the loop, so preparing the 20 roots is timed together with the checks.
        const server::files::Confinement confinement(roots);
        std::size_t inside = 0;
        for (const auto& path : paths) inside += confinement.confine(path).has_value();
        // Keeps the compiler from dropping the loop whose count is otherwise unused.
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(paths.size()) * state.iterations());
}
BENCHMARK(BM_ConfineAPathList)->Unit(benchmark::kMillisecond);

}  // namespace
