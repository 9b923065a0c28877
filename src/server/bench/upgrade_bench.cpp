// Upgrading a running daemon with 50 sessions that keep writing: the time from the "upgrade"
// request to the first control hello the new build answers.

#include "server/core/digest.h"
#include "server/tests/handoff_daemon.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tolvad_test;

constexpr int busy_sessions = 50;

struct Fixture {
    Daemon daemon;
    std::filesystem::path builds[2] = {newer_build(daemon.dir().parent_path()), tolvad_program};
    std::optional<std::string> build_ids[2] = {server::handoff::sha256_file(builds[0]),
                                               server::handoff::sha256_file(builds[1])};
    std::vector<std::unique_ptr<AttachClient>> sessions;

    Fixture() {
        const auto busy = daemon.dir().parent_path() / "busy.sh";
        write_program(busy, "#!/bin/sh\nwhile :; do seq 1 50; sleep 0.1; done\n");
        for (int i = 0; i < busy_sessions; ++i) {
            auto hello = attach_hello("BUSY-" + std::to_string(i), sh_create("/", {{"TOLVA_SHELL", busy.string()}}));
            sessions.push_back(std::make_unique<AttachClient>(daemon.socket(), hello));
            if (!sessions.back()->attached()) throw std::runtime_error("no session");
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

void BM_UpgradeWithBusySessions(benchmark::State& state) {
    static Fixture fixture;
    int next = 0;
    for (auto _ : state) {
        Controller controller(fixture.daemon.socket());
        const auto start = std::chrono::steady_clock::now();
        controller.request_upgrade(fixture.builds[next]);
        if (auto failed = controller.next("upgrade_failed")) {
            state.SkipWithError(failed->at("error").get<std::string>().c_str());
            break;
        }
        if (answered_build(fixture.daemon.socket()) != fixture.build_ids[next]) {
            state.SkipWithError("another build answered");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next = 1 - next;
    }
}
BENCHMARK(BM_UpgradeWithBusySessions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
