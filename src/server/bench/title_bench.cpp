// A session's output after a huge window title, against the same output without one: the
// title is cut and decoded only when it changes, so both should take about as long.

#include "server/tests/session_clients.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tolvad_test;

constexpr int kLines = 200000;

// The time from typing the command until its client has all of its output.
void BM_SessionOutputAfterTitle(benchmark::State& state) {
    const std::size_t title_bytes = static_cast<std::size_t>(state.range(0)) << 20;
    Daemon daemon({"TOLVA_SHELL=/bin/sh"});
    TempDir work;
    ControlClient control(daemon.socket());
    int run = 0;
    for (auto _ : state) {
        const std::string session = "T" + std::to_string(run++);
        {
            // The title goes through a client of its own, so that the one timed below does not
            // collect it.
            AttachClient shell(daemon.socket(), attach_hello(session, sh_create(work.path())));
            if (!shell.attached()) return state.SkipWithError("no session");
            shell.type("printf '\\033]0;'; head -c " + std::to_string(title_bytes) +
                       " /dev/zero | tr '\\0' t; printf '\\007'\r");
            if (title_bytes != 0 && control.next("title", std::chrono::seconds(120)).is_null())
                return state.SkipWithError("no title");
        }
        // The daemon may still be handing the title's bytes to the first client: only the
        // output below is timed.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        AttachClient shell(daemon.socket(), attach_hello(session));
        if (!shell.attached()) return state.SkipWithError("no attach");
        const auto start = std::chrono::steady_clock::now();
        shell.type("seq 1 " + std::to_string(kLines) + "; echo fin''ished\r");
        if (!shell.output_until("finished\r\n", std::chrono::minutes(5))) return state.SkipWithError("no end");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_SessionOutputAfterTitle)->Arg(0)->Arg(48)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
