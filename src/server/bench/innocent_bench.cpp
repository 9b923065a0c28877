// Each flood beside a party that did nothing wrong: how long the innocent one waits, quiet and
// beside the flood, with the daemon's resident memory at the flood's height; and what an idle
// session with one attached client costs in resident memory.

#include "server/runtime/output_budget.h"
#include "server/tests/handoff_daemon.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace tolvad_test;
using Clock = std::chrono::steady_clock;

double millis(Clock::duration took) { return std::chrono::duration<double, std::milli>(took).count(); }

// How long `wait` took; none when it failed.
template <typename Wait>
std::optional<double> timed(Wait wait) {
    const auto start = Clock::now();
    if (!wait()) return std::nullopt;
    return millis(Clock::now() - start);
}

class Flooded {
public:
    Flooded() = default;
    pid_t pid() { return daemon_.process().pid(); }
    const std::filesystem::path& work() const { return work_.path(); }
    std::filesystem::path socket() const { return daemon_.socket(); }
    std::filesystem::path hooks() const { return daemon_.hooks(); }
    double resident_mib() { return static_cast<double>(resident_kib(pid())) / 1024.0; }

    // A /bin/sh session, attached, at its prompt; none when it did not come up.
    std::unique_ptr<AttachClient> shell(const std::string& id, int cols = 80, int rows = 24) {
        auto client = std::make_unique<AttachClient>(
            daemon_.socket(), attach_hello(id, sh_create(work_.path()), false, false, cols, rows));
        client->type("echo READY-$((6*7))\r");
        if (!client->attached() || !client->output_until("READY-42")) return nullptr;
        return client;
    }

private:
    Daemon daemon_{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work_;
};

// One echo through `client`, within a generous bound.
bool echoes(AttachClient& client, const std::string& mark) {
    client.type("echo " + mark + "-$((6*7))\r");
    return client.output_until(mark + "-42", std::chrono::seconds(60));
}

// A control connection that reaches the end of its opening.
bool opens(const std::filesystem::path& socket) {
    Client opening(socket);
    opening.send("{\"role\":\"control\",\"protocol\":1}\n");
    while (auto line = opening.line(std::chrono::seconds(60)))
        if (line->find("\"type\":\"replayed\"") != std::string::npos) return true;
    return false;
}

void report(benchmark::State& state, const std::string& name, std::optional<double> quiet,
            std::optional<double> flooded) {
    state.counters[name + "_quiet_ms"] = quiet.value_or(-1);
    state.counters[name + "_flooded_ms"] = flooded.value_or(-1);
}

// Reads `client`'s output until it shows `mark`, taking at most `rate` bytes a second when given.
bool reads_until(AttachClient& client, const std::string& mark, std::optional<std::size_t> rate = std::nullopt) {
    std::string tail;
    const auto start = Clock::now();
    std::size_t taken = 0;
    while (auto frame = client.frame(std::chrono::seconds(120))) {
        const auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value);
        if (!output) continue;
        taken += output->bytes.size();
        tail += output->bytes;
        if (tail.find(mark) != std::string::npos) return true;
        if (tail.size() > mark.size()) tail.erase(0, tail.size() - mark.size());
        if (rate) std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * taken / *rate));
    }
    return false;
}

// 8 MB to a fast attach client, alone and beside a watcher reading 320 KB/s.
void BM_SlowWatcherBesideAFastClient(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto fast = daemon.shell("PRINTS");
        if (!fast) return state.SkipWithError("no session");
        auto print = [&](const std::string& mark) {
            const std::string quoted = mark.substr(0, 2) + "''" + mark.substr(2);
            fast->type("head -c 8000000 /dev/zero | tr '\\0' x; echo " + quoted + "\r");
            return reads_until(*fast, mark);
        };
        const auto quiet = timed([&] { return print("ALONE"); });
        AttachClient slow(daemon.socket(), attach_hello("PRINTS", nullptr, true));
        std::thread watching([&] { reads_until(slow, "BESIDE", 320'000); });
        const auto beside = timed([&] { return print("BESIDE"); });
        state.counters["resident_MiB"] = daemon.resident_mib();
        ::shutdown(slow.fd(), SHUT_RDWR);
        watching.join();
        report(state, "fast_client", quiet, beside);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_SlowWatcherBesideAFastClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Sends one hook message for `session` and waits until the daemon closes the connection.
bool send_hook(const std::filesystem::path& hooks, const std::string& session, const nlohmann::json& message) {
    Client hook(hooks);
    hook.send(nlohmann::json{{"agent", "claude"}, {"session", session}}.dump() + "\n" +
              nlohmann::json{{"hook_event_name", "Notification"}, {"message", message}}.dump());
    ::shutdown(hook.fd(), SHUT_WR);
    return hook.closed_silently(std::chrono::seconds(20));
}

// Openings that read nothing, opened and closed in a loop while every record they hold is
// replaced, beside an attach client that reads.
void BM_OpeningsLoopBesideAReader(benchmark::State& state) {
    constexpr int sessions = 3, open_at_once = 8, rounds = 16, messages_per_log = 110;
    for (auto _ : state) {
        Flooded daemon;
        std::vector<std::unique_ptr<AttachClient>> logged;
        for (int i = 0; i < sessions; ++i) logged.push_back(daemon.shell("L" + std::to_string(i)));
        auto reader = daemon.shell("READER");
        if (!reader) return state.SkipWithError("no session");
        const nlohmann::json parts = nlohmann::json::array_t(32, std::string(2000, 'p'));
        auto refill = [&] {
            for (int i = 0; i < sessions; ++i)
                for (int n = 0; n < messages_per_log; ++n) send_hook(daemon.hooks(), "L" + std::to_string(i), parts);
        };
        refill();
        const double before = daemon.resident_mib();
        const auto quiet = timed([&] { return echoes(*reader, "QUIET"); });
        double peak = before, slowest = 0;
        bool answered = true;
        std::deque<std::unique_ptr<Client>> openings;
        for (int round = 0; round < rounds; ++round) {
            openings.push_back(std::make_unique<Client>(daemon.socket()));
            openings.back()->send("{\"role\":\"control\",\"protocol\":1}\n");
            openings.back()->line();
            refill();
            peak = std::max(peak, daemon.resident_mib());
            const auto echo = timed([&] { return echoes(*reader, "R" + std::to_string(round)); });
            answered = answered && echo;
            slowest = std::max(slowest, echo.value_or(0));
            if (openings.size() > open_at_once) openings.pop_front();
        }
        report(state, "reader_echo", quiet, answered ? std::optional(slowest) : std::nullopt);
        state.counters["resident_MiB_before"] = before;
        state.counters["resident_MiB_peak"] = peak;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_OpeningsLoopBesideAReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The next line of `control` that contains `text`, within `limit`.
bool line_with(Client& control, const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        auto line = control.line(left);
        if (!line) return false;
        if (line->find(text) != std::string::npos) return true;
    }
}

// A control connection past its opening.
std::unique_ptr<Client> control_of(const std::filesystem::path& socket) {
    auto control = std::make_unique<Client>(socket);
    control->send("{\"role\":\"control\",\"protocol\":1}\n");
    line_with(*control, "\"type\":\"devices_pending\"", std::chrono::seconds(60));
    return control;
}

// How long a hook message for `session` takes to come out on `control`, within `limit`.
std::optional<double> hook_delivered(const std::filesystem::path& hooks, Client& control, const std::string& session,
                                     const std::string& mark, std::chrono::seconds limit) {
    return timed([&] { return send_hook(hooks, session, mark) && line_with(control, "\"type\":\"hook\"", limit); });
}

// A storm of resizes on a session with a full history of the widest rows, beside a new
// connection, a session on every worker and a hook message.
void BM_ResizeStormBesideANewConnectionEchoesAndAHookMessage(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        {
            std::ofstream(daemon.work() / "wide.txt") << coloured_screen_text();
        }
        auto stormy = daemon.shell("STORMY", 1000, 500);
        if (!stormy) return state.SkipWithError("no session");
        stormy->type("cat wide.txt wide.txt wide.txt wide.txt; echo FU''LL\r");
        if (!stormy->output_until("FULL", std::chrono::seconds(300))) return state.SkipWithError("no history");
        std::vector<std::unique_ptr<AttachClient>> others;
        for (unsigned i = 0; i <= std::thread::hardware_concurrency(); ++i)
            others.push_back(daemon.shell("O" + std::to_string(i)));
        auto slowest_echo = [&](const std::string& mark) {
            return timed([&] {
                for (std::size_t i = 0; i < others.size(); ++i)
                    if (!others[i] || !echoes(*others[i], mark + std::to_string(i))) return false;
                return true;
            });
        };
        auto control = control_of(daemon.socket());
        auto delivered = [&](const std::string& mark) {
            return hook_delivered(daemon.hooks(), *control, "O0", mark, std::chrono::seconds(60));
        };
        const auto opening_quiet = timed([&] { return opens(daemon.socket()); });
        const auto echo_quiet = slowest_echo("Q");
        const auto hook_quiet = delivered("QUIET");
        std::atomic<bool> calm = false;
        std::thread storm([&] {
            const std::string burst = wide_resizes(64);
            while (!calm) stormy->send_raw(burst);
        });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto opening_storm = timed([&] { return opens(daemon.socket()); });
        const auto echo_storm = slowest_echo("S");
        const auto hook_storm = delivered("STORM");
        state.counters["resident_MiB"] = daemon.resident_mib();
        calm = true;
        storm.join();
        report(state, "opening", opening_quiet, opening_storm);
        report(state, "slowest_echo", echo_quiet, echo_storm);
        report(state, "hook_message", hook_quiet, hook_storm);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_ResizeStormBesideANewConnectionEchoesAndAHookMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Hook connections that send their header and then nothing, beside a hook message.
void BM_SilentHookConnectionsBesideAHookMessage(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto target = daemon.shell("HOOKED");
        if (!target) return state.SkipWithError("no session");
        auto control = control_of(daemon.socket());
        auto delivered = [&](const std::string& mark) {
            return hook_delivered(daemon.hooks(), *control, "HOOKED", mark, std::chrono::seconds(15));
        };
        const auto quiet = delivered("QUIET");
        std::vector<std::unique_ptr<Client>> silent;
        for (int i = 0; i < 64; ++i) {
            silent.push_back(std::make_unique<Client>(daemon.hooks()));
            silent.back()->send(nlohmann::json{{"agent", "claude"}, {"session", "HOOKED"}}.dump() + "\n");
        }
        const auto flooded = delivered("FLOODED");
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "hook_message", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_SilentHookConnectionsBesideAHookMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 900 KiB of prompts to a program that reads nothing, then on the same control connection a
// read_screen of another session.
void BM_PromptsToAProgramThatReadsNothingBesideTheControlConnection(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto quiet_session = daemon.shell("QUIET");
        auto stuck = daemon.shell("STUCK");
        if (!quiet_session || !stuck) return state.SkipWithError("no session");
        stuck->type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
        if (!stuck->output_until("SLEEPING")) return state.SkipWithError("no sleeper");
        auto control = control_of(daemon.socket());
        int asked = 0;
        auto screen_read = [&] {
            const std::string id = "screen-" + std::to_string(asked++);
            return timed([&] {
                control->send(nlohmann::json{{"type", "read_screen"}, {"id", id}, {"session", "QUIET"}}.dump() + "\n");
                return line_with(*control, "\"" + id + "\"", std::chrono::seconds(15));
            });
        };
        const auto quiet = screen_read();
        const std::string text(100 << 10, 't');
        std::string prompts;
        for (int i = 0; i < 9; ++i)
            prompts += nlohmann::json{{"type", "prompt"}, {"id", "p" + std::to_string(i)}, {"session", "STUCK"},
                                      {"text", text}, {"submit", false}}
                           .dump() +
                       "\n";
        for (std::size_t at = 0; at < prompts.size();) {
            const ssize_t n =
                ::send(control->fd(), prompts.data() + at, prompts.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                at += static_cast<std::size_t>(n);
                continue;
            }
            pollfd wanted{control->fd(), POLLOUT, 0};
            if (::poll(&wanted, 1, 3000) <= 0) break;
        }
        const auto flooded = screen_read();
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "read_screen", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_PromptsToAProgramThatReadsNothingBesideTheControlConnection)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Frames that each ask a session for something, from its own client as fast as the daemon
// takes them, beside four silent watchers of it: another session's echo and a new connection's
// opening, quiet and during the flood, with the daemon's resident memory at the flood's height.
void BM_CommandFrameFloodBesideAnEchoAndAnOpening(benchmark::State& state, protocol::AttachFrame frame) {
    for (auto _ : state) {
        Flooded daemon;
        auto quiet = daemon.shell("QUIET");
        auto flooded = daemon.shell("FLOODED");
        if (!quiet || !flooded) return state.SkipWithError("no session");
        std::vector<std::unique_ptr<AttachClient>> silent;
        for (int i = 0; i < 4; ++i)
            silent.push_back(std::make_unique<AttachClient>(daemon.socket(), attach_hello("FLOODED", nullptr, true)));
        const auto echo_quiet = timed([&] { return echoes(*quiet, "QUIET"); });
        const auto opening_quiet = timed([&] { return opens(daemon.socket()); });
        std::string burst;
        for (int i = 0; i < 4096; ++i) {
            if (auto* size = std::get_if<protocol::AttachFrame::Resize>(&frame.value)) size->cols = 100 + i % 2;
            burst += frame.encode();
        }
        std::atomic<bool> calm = false;
        double peak = daemon.resident_mib();
        std::thread flood([&] {
            while (!calm) {
                pollfd wanted{flooded->fd(), POLLOUT, 0};
                if (::poll(&wanted, 1, 100) > 0) ::send(flooded->fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        peak = std::max(peak, daemon.resident_mib());
        const auto echo_flooded = timed([&] { return echoes(*quiet, "FLOODED"); });
        const auto opening_flooded = timed([&] { return opens(daemon.socket()); });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        peak = std::max(peak, daemon.resident_mib());
        calm = true;
        flood.join();
        report(state, "echo", echo_quiet, echo_flooded);
        report(state, "opening", opening_quiet, opening_flooded);
        state.counters["resident_MiB_peak"] = peak;
        state.SetIterationTime(1);
    }
}
BENCHMARK_CAPTURE(BM_CommandFrameFloodBesideAnEchoAndAnOpening, SizeFrames,
                  protocol::AttachFrame{protocol::AttachFrame::Resize{100, 30, 0, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_CommandFrameFloodBesideAnEchoAndAnOpening, EmptyInputFrames,
                  protocol::AttachFrame{protocol::AttachFrame::Input{}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Takes `bytes` of `client`'s output; false when it ended first.
bool reads_bytes(AttachClient& client, std::size_t bytes) {
    std::size_t taken = 0;
    while (taken < bytes) {
        auto frame = client.frame(std::chrono::seconds(120));
        if (!frame) return false;
        if (const auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value)) taken += output->bytes.size();
    }
    return true;
}

// Twelve watchers of a busy 1000 by 500 screen that stop in their replay, beside a watcher
// that attaches and reads 32 MB, the session's own client reading all and another session's
// echo: how long the attaching one takes, quiet and beside them, how many of its attaches
// were dropped, and the daemon's resident memory.
void BM_WatchersStoppedOnALargeScreenBesideAnAttachingReader(benchmark::State& state) {
    constexpr int attaches = 8;
    for (auto _ : state) {
        Flooded daemon;
        {
            std::ofstream(daemon.work() / "wide.txt") << coloured_screen_text();
        }
        auto quiet = daemon.shell("QUIET");
        auto big = daemon.shell("BIG", 1000, 500);
        if (!quiet || !big) return state.SkipWithError("no session");
        big->type("while [ ! -e stop ]; do cat wide.txt; done; echo FIN''ISHED\r");
        std::atomic<bool> base_read_all = false;
        std::thread base_reading([&] { base_read_all = reads_until(*big, "FINISHED"); });
        auto attach_and_read = [&] {
            AttachClient reader(daemon.socket(), attach_hello("BIG", nullptr, true, false, 1000, 500));
            return reader.attached() && reads_bytes(reader, 32u << 20);
        };
        const auto reader_quiet = timed(attach_and_read);
        const auto echo_quiet = timed([&] { return echoes(*quiet, "QUIET"); });
        std::vector<std::unique_ptr<AttachClient>> stopped;
        for (int i = 0; i < 12; ++i) {
            stopped.push_back(std::make_unique<AttachClient>(daemon.socket(), attach_hello("BIG", nullptr, true, false, 1000, 500)));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        int dropped = 0;
        double slowest = 0;
        for (int i = 0; i < attaches; ++i) {
            const auto took = timed(attach_and_read);
            dropped += !took;
            slowest = std::max(slowest, took.value_or(0));
        }
        const auto echo_beside = timed([&] { return echoes(*quiet, "BESIDE"); });
        state.counters["resident_MiB"] = daemon.resident_mib();
        std::ofstream(daemon.work() / "stop") << "";
        base_reading.join();
        report(state, "attaching_reader", reader_quiet, slowest);
        report(state, "echo", echo_quiet, echo_beside);
        state.counters["attaches_dropped"] = dropped;
        state.counters["own_client_dropped"] = !base_read_all;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_WatchersStoppedOnALargeScreenBesideAnAttachingReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The resident growth of 100 idle sessions, each with one attached client, per session.
void BM_IdleSessionWithOneClient(benchmark::State& state) {
    constexpr int sessions = 100;
    for (auto _ : state) {
        Flooded daemon;
        std::vector<std::unique_ptr<AttachClient>> clients;
        clients.push_back(daemon.shell("FIRST"));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long before = resident_kib(daemon.pid());
        for (int i = 0; i < sessions; ++i) {
            clients.push_back(daemon.shell("IDLE" + std::to_string(i)));
            if (!clients.back()) return state.SkipWithError("no session");
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["resident_KiB_per_session"] =
            static_cast<double>(resident_kib(daemon.pid()) - before) / sessions;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_IdleSessionWithOneClient)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ---- Ids past their bounds, stalled hook connections, a forked program's git and an upgrade
// under way, each beside its innocent party.

// Five prompts with 30 MiB ids to a missing session, beside the application's connection:
// how long a layout it sets takes to come back to it.
void BM_LongPromptIdsBesideTheApplication(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto application = control_of(daemon.socket());
        int layouts = 0;
        auto layout_back = [&] {
            const std::string name = "P" + std::to_string(layouts++);
            application->send(nlohmann::json{{"type", "layout"},
                                             {"projects", {{{"id", "P"}, {"name", name}, {"path", "/p"}, {"sessions", nlohmann::json::array()}}}}}
                                  .dump() +
                              "\n");
            return line_with(*application, "\"" + name + "\"", std::chrono::seconds(120));
        };
        const auto quiet = timed(layout_back);
        auto hostile = control_of(daemon.socket());
        std::thread flood([&] {
            const std::string id(30u << 20, 'i');
            for (int i = 0; i < 5; ++i)
                hostile->send(nlohmann::json{{"type", "prompt"}, {"id", id}, {"session", "NONE"}, {"text", "x"}}.dump() + "\n");
        });
        const auto flooded = timed(layout_back);
        flood.join();
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "application_layout", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_LongPromptIdsBesideTheApplication)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Three hellos that would make sessions under 30 MiB ids, beside a fresh opening.
void BM_LongSessionIdsBesideAFreshOpening(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        const auto quiet = timed([&] { return opens(daemon.socket()); });
        std::vector<std::unique_ptr<AttachClient>> long_ones;
        for (int i = 0; i < 3; ++i)
            long_ones.push_back(std::make_unique<AttachClient>(
                daemon.socket(), attach_hello(std::string(30u << 20, 'A' + i), sh_create(daemon.work()))));
        const auto flooded = timed([&] { return opens(daemon.socket()); });
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "opening", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_LongSessionIdsBesideAFreshOpening)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 400 hook connections that each sent one byte, each opened again once the daemon closes it,
// beside a hook message; and the daemon's open descriptors at the crowd's height.
void BM_StalledHookCrowdBesideAHookMessage(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto target = daemon.shell("HOOKED");
        if (!target) return state.SkipWithError("no session");
        auto control = control_of(daemon.socket());
        auto delivered = [&](const std::string& mark) {
            return hook_delivered(daemon.hooks(), *control, "HOOKED", mark, std::chrono::seconds(120));
        };
        const auto quiet = delivered("QUIET");
        std::optional<StalledHookCrowd> crowd;
        crowd.emplace(daemon.hooks(), 400);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto flooded = delivered("CROWDED");
        std::size_t descriptors = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(daemon.pid()) + "/fd"))
            ++descriptors;
        state.counters["descriptors"] = static_cast<double>(descriptors);
        crowd.reset();
        report(state, "hook_message", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_StalledHookCrowdBesideAHookMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A program forked over nine processes, each leaving a 32 MiB git answer unread, beside the
// application's own git (this process holds a control connection).
void BM_ForkedProgramsGitBesideTheApplicationsGit(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        auto application = control_of(daemon.socket());
        const std::string request =
            nlohmann::json{{"role", "workspace"},
                           {"protocol", 1},
                           {"request",
                            {{"op", "git"},
                             {"dir", daemon.work().string()},
                             {"args", {"-c", "alias.big=!head -c 33554432 /dev/zero", "big"}}}}}
                .dump() +
            "\n";
        auto answered = [&] {
            Client git(daemon.socket());
            git.send(request);
            const auto line = git.line(std::chrono::seconds(120));
            return line && line->find("\"length\":33554432") != std::string::npos &&
                   git.bytes(33554432, std::chrono::seconds(120));
        };
        const auto quiet = timed(answered);
        std::vector<pid_t> forked;
        for (int i = 0; i < 9; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                Client git(daemon.socket());
                git.send(request);
                ::pause();
                ::_exit(0);
            }
            forked.push_back(child);
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto flooded = timed(answered);
        for (const pid_t child : forked) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        report(state, "application_git", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_ForkedProgramsGitBesideTheApplicationsGit)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// An upgrade whose new program takes its time to answer the check, beside a fresh opening and
// a second upgrade, which fails at once.
void BM_UpgradeUnderWayBesideAFreshOpening(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        const auto slow = daemon.work() / "slow-check";
        {
            std::ofstream(slow) << "#!/bin/sh\n[ \"$1\" = handoff-check ] || exit 0\ntouch \"$0.started\"\n"
                                   "while [ ! -e \"$0.go\" ]; do sleep 0.01; done\nexit 3\n";
        }
        std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
        const auto quiet = timed([&] { return opens(daemon.socket()); });
        auto upgrading = control_of(daemon.socket());
        upgrading->send(nlohmann::json{{"type", "upgrade"}, {"program", slow.string()}}.dump() + "\n");
        while (!std::filesystem::exists(slow.string() + ".started"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto beside = timed([&] { return opens(daemon.socket()); });
        const auto second = timed([&] {
            auto again = control_of(daemon.socket());
            again->send(R"({"type":"upgrade","program":"/nonexistent"})" "\n");
            return line_with(*again, "\"type\":\"upgrade_failed\"", std::chrono::seconds(60));
        });
        std::ofstream(slow.string() + ".go") << "";
        report(state, "opening", quiet, beside);
        state.counters["second_upgrade_failed_ms"] = second.value_or(-1);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_UpgradeUnderWayBesideAFreshOpening)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// An upgrade of a daemon with many large coloured screens, beside openings made all through it:
// the longest a control opening and a new terminal waited from the request until the new build
// had rebuilt every session.
void BM_UpgradeWithLargeScreensBesideOpenings(benchmark::State& state) {
    for (auto _ : state) {
        Daemon daemon;
        const auto dir = daemon.dir().parent_path();
        const auto newer = newer_build(dir);
        const auto shell = large_screen_shell(dir);
        std::vector<std::unique_ptr<AttachClient>> sessions;
        for (int i = 0; i < 32; ++i) {
            sessions.push_back(std::make_unique<AttachClient>(
                daemon.socket(),
                attach_hello("LARGE-" + std::to_string(i), sh_create(dir, {{"TOLVA_SHELL", shell.string()}}), false,
                             false, 1000, 500)));
            if (!sessions.back()->output_until("ready", std::chrono::seconds(120))) {
                state.SkipWithError("no session");
                return;
            }
        }
        const auto quiet = timed([&] { return opens(daemon.socket()); });
        const std::size_t before = adoptions(daemon);
        std::atomic<bool> over = false;
        double opening_ms = 0, terminal_ms = 0;
        bool answered = true;
        std::thread opener([&] {
            for (int i = 0; !over; ++i) {
                const auto opening = timed([&] { return opens(daemon.socket()); });
                const auto terminal = timed([&] {
                    AttachClient opened(daemon.socket(),
                                        attach_hello("OPENED-" + std::to_string(i), sh_create(dir)));
                    return opened.attached();
                });
                answered = answered && opening && terminal;
                opening_ms = std::max(opening_ms, opening.value_or(0));
                terminal_ms = std::max(terminal_ms, terminal.value_or(0));
            }
        });
        const auto start = Clock::now();
        Controller controller(daemon.socket());
        controller.request_upgrade(newer);
        const bool handed = controller.handed_over(std::chrono::seconds(120)) &&
                            Testing::until([&] { return adoptions(daemon) > before; });
        const double upgrade_ms = millis(Clock::now() - start);
        over = true;
        opener.join();
        if (!handed || !answered) state.SkipWithError(handed ? "an opening was not answered" : "no hand-off");
        state.counters["opening_quiet_ms"] = quiet.value_or(-1);
        state.counters["opening_beside_upgrade_max_ms"] = opening_ms;
        state.counters["terminal_beside_upgrade_max_ms"] = terminal_ms;
        state.counters["upgrade_until_rebuilt_ms"] = upgrade_ms;
        state.SetIterationTime(upgrade_ms / 1000);
    }
}
BENCHMARK(BM_UpgradeWithLargeScreensBesideOpenings)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
