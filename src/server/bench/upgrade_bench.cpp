// Upgrading a running daemon: the time from the "upgrade" request to the first control hello
// the new build answers and, beside it, to the screen of every session it rebuilt while
// serving; and the daemon's resident growth meanwhile over its size before,
// with sessions that keep writing, large coloured screens, `yes`, and many small sessions.
// The hand-off holds about one session's record at a time: the growth stays near a few
// times the largest screen's replay (about 15 MB for a coloured 1000 by 500 one), whatever
// the number of sessions.

#include "server/core/digest.h"
#include "server/tests/handoff_daemon.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace tolvad_test;

struct Kind {
    const char* name;
    int sessions;
    std::string shell;  // the script's body after "#!/bin/sh"
    int cols = 80, rows = 24;
    std::string then{};  // typed once it is ready
};

struct Fixture {
    Daemon daemon;
    std::filesystem::path builds[2] = {newer_build(daemon.dir().parent_path()), tolvad_program};
    std::optional<std::string> build_ids[2] = {server::handoff::sha256_file(builds[0]),
                                               server::handoff::sha256_file(builds[1])};
    std::vector<std::unique_ptr<AttachClient>> sessions;

    explicit Fixture(const Kind& kind) {
        const auto dir = daemon.dir().parent_path();
        const auto shell = dir / "shell.sh";
        std::ofstream(dir / "coloured.txt", std::ios::binary) << coloured_screen_text();
        write_program(shell, "#!/bin/sh\n" + kind.shell);
        for (int i = 0; i < kind.sessions; ++i) {
            auto hello =
                attach_hello(std::string(kind.name) + "-" + std::to_string(i),
                             sh_create(dir, {{"TOLVA_SHELL", shell.string()}}), false, false, kind.cols, kind.rows);
            sessions.push_back(std::make_unique<AttachClient>(daemon.socket(), hello));
            if (!sessions.back()->output_until("ready"))
                throw std::runtime_error("no session: " + sessions.back()->reply.dump() + " " +
                                         sessions.back()->output.substr(0, 200));
            if (!kind.then.empty()) sessions.back()->type(kind.then);
        }
    }
};

// The build the welcome of a fresh control connection names, once one answers.
std::optional<std::string> answered_build(const std::filesystem::path& socket) {
    for (;;) {
        Client client(socket);
        if (!client.connected()) continue;
        client.send(control_hello);
        if (auto line = client.line()) {
            const json welcome = json::parse(*line);
            return welcome.contains("build") ? std::optional(welcome.at("build").get<std::string>()) : std::nullopt;
        }
    }
}

void upgrade_with(benchmark::State& state, Fixture& fixture) {
    int next = 0;
    double peak_growth = 0, every_session = 0;
    for (auto _ : state) {
        const pid_t pid = fixture.daemon.process().pid();
        const std::size_t resident = status_kib(pid, "VmRSS");
        PeakWatch watch(pid);
        const std::size_t adopted = adoptions(fixture.daemon);
        Controller controller(fixture.daemon.socket());
        const auto start = std::chrono::steady_clock::now();
        controller.request_upgrade(fixture.builds[next]);
        if (!controller.handed_over()) {
            state.SkipWithError(("no hand-off: " + controller.upgrade_failure().value_or("the daemon went")).c_str());
            break;
        }
        if (answered_build(fixture.daemon.socket()) != fixture.build_ids[next]) {
            state.SkipWithError("another build answered");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        Controller after(fixture.daemon.socket());
        if (after.sessions.size() != fixture.sessions.size()) {
            state.SkipWithError("sessions were lost");
            break;
        }
        // The new build serves while it rebuilds the sessions; each answers once it runs.
        const auto silent = std::find_if(after.sessions.begin(), after.sessions.end(),
                                         [&](const std::string& id) { return !after.screen(id); });
        if (silent != after.sessions.end()) {
            state.SkipWithError(("no screen from " + *silent).c_str());
            break;
        }
        every_session =
            std::max(every_session, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The next upgrade is refused until every session handed over is rebuilt.
        if (!Testing::until([&] { return adoptions(fixture.daemon) > adopted; })) {
            state.SkipWithError("the sessions were not rebuilt");
            break;
        }
        const std::size_t peak = watch.stop();
        peak_growth = std::max(peak_growth, static_cast<double>(peak - std::min(peak, resident)) / 1024);
        next = 1 - next;
    }
    state.counters["peak_growth_MiB"] = peak_growth;
    state.counters["every_session_answers_s"] = every_session;
}

const std::string echo_loop = "echo ready\nwhile read line; do echo \"got $line\"; done\n";

const bool registered = [] {
    const struct {
        const char* name;
        int iterations;
        Kind kind;
    } benchmarks[] = {
        {"BM_UpgradeWithBusySessions", 20, {"BUSY", 50, "echo ready\nwhile :; do seq 1 50; sleep 0.1; done\n"}},
        {"BM_UpgradeWithColouredScreens", 2, {"COLOURED", 48, "cat coloured.txt\n" + echo_loop, 1000, 500}},
        {"BM_UpgradeWithYes", 4, {"YES", 15, "echo ready\nread go\nexec yes\n", 80, 24, "go\r"}},
        {"BM_UpgradeWithSmallSessions", 4, {"SMALL", 300, echo_loop}},
    };
    for (const auto& [name, iterations, kind] : benchmarks)
        benchmark::RegisterBenchmark(name,
                                     [kind](benchmark::State& state) {
                                         Fixture fixture(kind);
                                         upgrade_with(state, fixture);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(iterations);
    return true;
}();

}  // namespace
