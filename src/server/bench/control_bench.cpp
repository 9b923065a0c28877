// Control connections over real unix sockets against an in-process server state.

#include "server/control/control.h"
#include "server/daemon/registry.h"
#include "server/runtime/runtime.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

using namespace server;
namespace asio = runtime::asio;

struct Fixture {
    runtime::Runtime runtime{0, 4};
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tolvad-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ServerState> state;

    explicit Fixture(int sessions) {
        std::filesystem::create_directories(dir);
        auto upgrades = runtime::unbounded_channel<UpgradeRequest>(runtime.executor());
        state = std::make_shared<ServerState>(runtime.executor(), dir, (dir / "hooks.sock").string(), "build",
                                              std::move(upgrades.sender));
        Lock lock(state->registry_mutex);
        for (int i = 0; i < sessions; ++i) {
            SessionEntry entry;
            entry.id = "SESSION-" + std::to_string(i);
            for (std::size_t k = 0; k < EventLog::max_records; ++k)
                entry.hook.log.push(
                    LogRecord{std::nullopt, std::nullopt,
                              protocol::ControlEvent{protocol::ControlEvent::Signal{entry.id, k % 2 == 0, std::nullopt}}
                                  .serialize()});
            state->registry.sessions.emplace(entry.id, std::move(entry));
        }
    }
    ~Fixture() {
        runtime.shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // Starts a control connection on one end of a socket pair; returns the client's end.
    int connect() {
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        UnixSocket socket(runtime.executor());
        socket.assign(asio::local::stream_protocol(), ends[0]);
        auto [reader, writer] = split_socket(std::move(socket));
        runtime::spawn(runtime.executor(),
                       run_control_connection(std::nullopt, std::nullopt, state,
                                              std::make_unique<BufferedReader>(std::move(reader)), std::move(writer)));
        return ends[1];
    }
};

// Reads lines until one contains `marker`, or `count` lines holding it.
void read_until(int fd, std::string_view marker, std::size_t count = 1) {
    std::string pending;
    char chunk[1 << 16];
    std::size_t seen = 0;
    while (seen < count) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            if (std::string_view(pending).substr(start, end - start).find(marker) != std::string_view::npos) ++seen;
        pending.erase(0, start);
    }
}

void BM_ConnectToReplayedWith100FullLogs(benchmark::State& bench) {
    Fixture fixture(100);
    for (auto _ : bench) {
        const int fd = fixture.connect();
        read_until(fd, "\"type\":\"replayed\"");
        ::close(fd);
    }
    bench.counters["replayed_events"] = 100.0 * EventLog::max_records;
}
BENCHMARK(BM_ConnectToReplayedWith100FullLogs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EventsTo50ControlClients(benchmark::State& bench) {
    Fixture fixture(0);
    constexpr int clients = 50;
    constexpr std::size_t events = 4000;  // per round, well inside the channel's room
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        fds.push_back(fixture.connect());
        read_until(fds.back(), "\"type\":\"devices_pending\"");
    }
    for (auto _ : bench) {
        std::vector<std::thread> readers;
        for (int fd : fds) readers.emplace_back([fd] { read_until(fd, "\"type\":\"prompted\"", events); });
        for (std::size_t i = 0; i < events; ++i) {
            Lock lock(fixture.state->registry_mutex);
            fixture.state->events.send(
                protocol::ControlEvent{protocol::ControlEvent::Prompted{"p", false, "no-session"}});
        }
        for (auto& reader : readers) reader.join();
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * events * clients));
    for (int fd : fds) ::close(fd);
}
BENCHMARK(BM_EventsTo50ControlClients)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
