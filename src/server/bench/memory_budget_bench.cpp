// The daemon's resident size under floods of what it holds for clients that do not take it:
// silent watchers of a busy session, watchers of a busy large screen, silent control
// connections opening on full event logs, a flood of keys requests and of prompts, and a
// device's link streams that take nothing of a busy session. Each reports the resident size
// before and after, beside the daemon's output budget.
//
// TOLVAD_BENCH_PROGRAM names another tolvad to measure (an earlier build, for comparison).

#include "server/runtime/output_budget.h"
#include "server/session/threads.h"
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace tolvad_test;

std::string program() {
    const char* chosen = std::getenv("TOLVAD_BENCH_PROGRAM");
    return chosen ? chosen : tolvad_program;
}

// A new /bin/sh session at its prompt, attached; none when it did not come up.
std::unique_ptr<AttachClient> start_shell(const std::filesystem::path& socket, const std::filesystem::path& work,
                                          const std::string& id, int cols = 80, int rows = 24) {
    auto client = std::make_unique<AttachClient>(socket, attach_hello(id, sh_create(work), false, false, cols, rows));
    client->type("echo READY-$((6*7))\r");
    if (!client->output_until("READY-42", std::chrono::seconds(60))) return nullptr;
    client->output.clear();
    return client;
}

class FloodedDaemon {
public:
    FloodedDaemon() : daemon_({"TOLVA_SHELL=/bin/sh"}, program()) {}

    pid_t pid() { return daemon_.process().pid(); }
    std::filesystem::path socket() const { return daemon_.socket(); }
    std::filesystem::path hooks() const { return daemon_.hooks(); }
    const std::filesystem::path& work() const { return work_.path(); }

    std::unique_ptr<AttachClient> shell(const std::string& id, int cols = 80, int rows = 24) {
        return start_shell(socket(), work(), id, cols, rows);
    }

private:
    Daemon daemon_;
    TempDir work_;
};

// A daemon with its direct link on, for the links of a paired device.
class LinkedFloodedDaemon : public LinkedDaemon {
public:
    LinkedFloodedDaemon() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}, program()) {}

    pid_t pid() { return daemon_.process().pid(); }
    std::unique_ptr<AttachClient> shell(const std::string& id) {
        return start_shell(daemon_.socket(), work_.path(), id);
    }

private:
    TempDir work_;
};

// Reads `client`'s output until `bytes` more came; false when it stopped coming.
bool read_output(AttachClient& client, std::size_t bytes) {
    for (std::size_t taken = 0; taken < bytes;) {
        auto frame = client.frame(std::chrono::seconds(60));
        if (!frame) return false;
        if (auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value)) taken += output->bytes.size();
    }
    return true;
}

// Sends `bytes` while reading and dropping whatever comes back, so that only the daemon's own
// limits hold the sender back; stops when nothing moves for `patience_ms`.
void send_draining(int fd, const std::string& bytes, int patience_ms = 5000) {
    char sink[65536];
    for (std::size_t at = 0; at < bytes.size();) {
        pollfd both{fd, POLLIN | POLLOUT, 0};
        if (::poll(&both, 1, patience_ms) <= 0) return;
        if (both.revents & POLLIN) {
            if (::read(fd, sink, sizeof sink) <= 0) return;
        }
        if (both.revents & POLLOUT) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN) return;
            if (n > 0) at += static_cast<std::size_t>(n);
        }
        if (both.revents & (POLLERR | POLLHUP)) return;
    }
}

void report(benchmark::State& state, long before, long after) {
    state.SetIterationTime(1);
    state.counters["resident_MiB_before"] = static_cast<double>(before) / 1024;
    state.counters["resident_MiB_after"] = static_cast<double>(after) / 1024;
    state.counters["budget_MiB"] = static_cast<double>(server::runtime::output_budget_limit >> 20);
}

constexpr int kSilentWatchers = 150;

// Silent watchers of a session that prints without end, while its own client reads 256 MiB.
void BM_SilentWatchersOfABusySession(benchmark::State& state) {
    for (auto _ : state) {
        FloodedDaemon daemon;
        auto busy = daemon.shell("BUSY");
        if (!busy) return state.SkipWithError("no session");
        const long before = resident_kib(daemon.pid());
        busy->type("while :; do echo 'a line of output that goes on and on and on and on and on'; done\r");
        std::vector<std::unique_ptr<Client>> watchers;
        for (int i = 0; i < kSilentWatchers; ++i) {
            watchers.push_back(std::make_unique<Client>(daemon.socket()));
            watchers.back()->send(attach_hello("BUSY", nullptr, true).dump() + "\n");
        }
        if (!read_output(*busy, 256u << 20)) return state.SkipWithError("the output stopped");
        report(state, before, resident_kib(daemon.pid()));
    }
}
BENCHMARK(BM_SilentWatchersOfABusySession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Watchers that never read, attached one by one to a 1000 by 500 screen that keeps changing.
void BM_WatchersOfABusyLargeScreen(benchmark::State& state) {
    for (auto _ : state) {
        FloodedDaemon daemon;
        std::ofstream(daemon.work() / "coloured.txt") << coloured_screen_text();
        auto big = daemon.shell("BIG", 1000, 500);
        if (!big) return state.SkipWithError("no session");
        const long before = resident_kib(daemon.pid());
        big->type("while :; do cat coloured.txt; done\r");
        std::vector<std::unique_ptr<Client>> watchers;
        for (int i = 0; i < 40; ++i) {
            watchers.push_back(std::make_unique<Client>(daemon.socket()));
            watchers.back()->send(attach_hello("BIG", nullptr, true, false, 1000, 500).dump() + "\n");
            if (!watchers.back()->line(std::chrono::seconds(60))) return state.SkipWithError("no attach reply");
            if (!read_output(*big, 1u << 20)) return state.SkipWithError("the output stopped");
        }
        report(state, before, resident_kib(daemon.pid()));
    }
}
BENCHMARK(BM_WatchersOfABusyLargeScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Control connections that read their welcome and nothing more, on sessions whose event logs
// are full of hook records.
void BM_SilentControlConnections(benchmark::State& state) {
    for (auto _ : state) {
        FloodedDaemon daemon;
        std::vector<std::unique_ptr<AttachClient>> sessions;
        // The log keeps strings of a hook message up to a length: many of them fill it.
        const json payload = json::array_t(32, std::string(2000, 'p'));
        for (int s = 0; s < 4; ++s) {
            const std::string id = "LOGGED" + std::to_string(s);
            sessions.push_back(daemon.shell(id));
            if (!sessions.back()) return state.SkipWithError("no session");
            // A hook connection ends once its message was delivered.
            for (int i = 0; i < 100; ++i) {
                Client hook(daemon.hooks());
                hook.send(json{{"agent", "claude"}, {"session", id}}.dump() + "\n" +
                          json{{"hook_event_name", "Notification"}, {"message", payload}}.dump());
                ::shutdown(hook.fd(), SHUT_WR);
                hook.closed_silently();
            }
        }
        const long before = resident_kib(daemon.pid());
        std::vector<std::unique_ptr<Client>> silent;
        for (int i = 0; i < 20; ++i) {
            silent.push_back(std::make_unique<Client>(daemon.socket()));
            silent.back()->send("{\"role\":\"control\",\"protocol\":1}\n");
            if (!silent.back()->line()) return state.SkipWithError("no welcome");
        }
        // What the daemon holds for them is in place once a new connection is served.
        ControlClient last(daemon.socket());
        report(state, before, resident_kib(daemon.pid()));
    }
}
BENCHMARK(BM_SilentControlConnections)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One control connection sending `count` requests that `request` makes, as fast as the
// daemon takes them.
template <typename Request>
void flood_requests(benchmark::State& state, FloodedDaemon& daemon, int count, Request request) {
    Client control(daemon.socket());
    control.send("{\"role\":\"control\",\"protocol\":1}\n");
    const long before = resident_kib(daemon.pid());
    std::string requests;
    for (int i = 0; i < count; ++i) requests += request(std::to_string(i)).dump() + "\n";
    send_draining(control.fd(), requests);
    report(state, before, resident_kib(daemon.pid()));
}

// Keys requests, each with a long screen list, to a session.
void BM_KeysFlood(benchmark::State& state) {
    for (auto _ : state) {
        FloodedDaemon daemon;
        auto target = daemon.shell("KEYS");
        if (!target) return state.SkipWithError("no session");
        // Blank expected text is always on screen: every request waits its turn to type.
        const json screen = json::array({std::string(64u << 10, ' ')});
        flood_requests(state, daemon, 8192, [&](const std::string& id) {
            return json{{"type", "keys"},
                        {"id", id},
                        {"session", "KEYS"},
                        {"keys", json::array({"a", "b", "c"})},
                        {"screen", screen}};
        });
    }
}
BENCHMARK(BM_KeysFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Prompts of 1 MiB to a program that never reads them.
void BM_PromptFlood(benchmark::State& state) {
    for (auto _ : state) {
        FloodedDaemon daemon;
        auto target = daemon.shell("PROMPTS");
        if (!target) return state.SkipWithError("no session");
        target->type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
        if (!target->output_until("SLEEPING")) return state.SkipWithError("no sleeper");
        const std::string text(server::session::input_limit, 't');
        flood_requests(state, daemon, 512, [&](const std::string& id) {
            return json{{"type", "prompt"}, {"id", id}, {"session", "PROMPTS"}, {"text", text}, {"submit", false}};
        });
    }
}
BENCHMARK(BM_PromptFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A device's links, each with many streams attached to a session that prints without end,
// while the device takes nothing and the session's own client reads 256 MiB.
void BM_LinkStreamsThatTakeNothing(benchmark::State& state) {
    constexpr int links_of_the_device = 2, streams_per_link = 250;
    for (auto _ : state) {
        LinkedFloodedDaemon daemon;
        auto busy = daemon.shell("BUSY");
        if (!busy) return state.SkipWithError("no session");
        auto links = daemon.device_links(links_of_the_device);
        if (links.size() != links_of_the_device) return state.SkipWithError("the device did not connect");
        const long before = resident_kib(daemon.pid());
        busy->type("while :; do echo 'a line of output that goes on and on and on and on and on'; done\r");
        const std::string hello = attach_hello("BUSY", nullptr, false, true).dump() + "\n";
        for (auto& link : links)
            for (int i = 0; i < streams_per_link; ++i) link->open_stream(hello);
        if (!read_output(*busy, 256u << 20)) return state.SkipWithError("the output stopped");
        report(state, before, resident_kib(daemon.pid()));
    }
}
BENCHMARK(BM_LinkStreamsThatTakeNothing)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
