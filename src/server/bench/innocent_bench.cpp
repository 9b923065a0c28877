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
#include <cstdlib>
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
        return ready_shell(daemon_.socket(), work_.path(), id, cols, rows);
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
        { std::ofstream(daemon.work() / "wide.txt") << coloured_screen_text(); }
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
BENCHMARK(BM_ResizeStormBesideANewConnectionEchoesAndAHookMessage)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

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
            prompts += nlohmann::json{{"type", "prompt"},
                                      {"id", "p" + std::to_string(i)},
                                      {"session", "STUCK"},
                                      {"text", text},
                                      {"submit", false}}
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
                if (::poll(&wanted, 1, 100) > 0)
                    ::send(flooded->fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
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
        if (const auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value))
            taken += output->bytes.size();
    }
    return true;
}

// A busy 1000 by 500 coloured session whose own client reads all of it, beside a quiet session:
// a watcher that attaches and reads 32 MB and the quiet one's echo, measured quiet at the start
// and again beside whatever a row adds.
class BusyLargeScreen {
public:
    explicit BusyLargeScreen(Flooded& daemon) : daemon_(daemon) {
        std::ofstream(daemon.work() / "wide.txt") << coloured_screen_text();
        quiet_ = daemon.shell("QUIET");
        big_ = daemon.shell("BIG", 1000, 500);
        if (!ready()) return;
        big_->type("while [ ! -e stop ]; do cat wide.txt; done; echo FIN''ISHED\r");
        base_reading_ = std::thread([this] { base_read_all_ = reads_until(*big_, "FINISHED"); });
        reader_quiet_ = attach_and_read();
        echo_quiet_ = timed([&] { return echoes(*quiet_, "QUIET"); });
    }
    ~BusyLargeScreen() {
        if (base_reading_.joinable()) finish();
    }
    bool ready() const { return quiet_ && big_; }
    std::optional<double> attach_and_read() {
        return timed([&] {
            AttachClient reader(daemon_.socket(), watch_hello());
            return reader.attached() && reads_bytes(reader, 32u << 20);
        });
    }
    static nlohmann::json watch_hello() { return attach_hello("BIG", nullptr, true, false, 1000, 500); }
    // The reader's slowest time beside the row's clients, the echo and the daemon's memory; the
    // session's loop is ended and whether its own client read all of it told.
    void report_beside(benchmark::State& state, const std::string& reader, double slowest) {
        const auto echo_beside = timed([&] { return echoes(*quiet_, "BESIDE"); });
        state.counters["resident_MiB"] = daemon_.resident_mib();
        finish();
        report(state, reader, reader_quiet_, slowest);
        report(state, "echo", echo_quiet_, echo_beside);
        state.counters["own_client_dropped"] = !base_read_all_;
    }

private:
    void finish() {
        std::ofstream(daemon_.work() / "stop") << "";
        base_reading_.join();
    }
    Flooded& daemon_;
    std::unique_ptr<AttachClient> quiet_, big_;
    std::atomic<bool> base_read_all_ = false;
    std::thread base_reading_;
    std::optional<double> reader_quiet_, echo_quiet_;
};

// Eight attaches of a reader beside a row's clients: the slowest, and how many were dropped.
std::pair<double, int> attaches_beside(BusyLargeScreen& scene) {
    double slowest = 0;
    int dropped = 0;
    for (int i = 0; i < 8; ++i) {
        const auto took = scene.attach_and_read();
        dropped += !took;
        slowest = std::max(slowest, took.value_or(0));
    }
    return {slowest, dropped};
}

// Twelve watchers of a busy 1000 by 500 screen that stop in their replay, beside a watcher
// that attaches and reads 32 MB, the session's own client reading all and another session's
// echo: how long the attaching one takes, quiet and beside them, how many of its attaches
// were dropped, and the daemon's resident memory.
void BM_WatchersStoppedOnALargeScreenBesideAnAttachingReader(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        BusyLargeScreen scene(daemon);
        if (!scene.ready()) return state.SkipWithError("no session");
        std::vector<std::unique_ptr<AttachClient>> stopped;
        for (int i = 0; i < 12; ++i) {
            stopped.push_back(std::make_unique<AttachClient>(daemon.socket(), BusyLargeScreen::watch_hello()));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto [slowest, dropped] = attaches_beside(scene);
        scene.report_beside(state, "attaching_reader", slowest);
        state.counters["attaches_dropped"] = dropped;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_WatchersStoppedOnALargeScreenBesideAnAttachingReader)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Ten watchers of a busy 1000 by 500 screen that flip between reading and not, each stopping for
// less than a second, beside a watcher that attaches and reads 32 MB, the session's own client
// reading all and another session's echo: how long the reading one takes, quiet and beside
// them, how many of its attaches were cut off, how many flippers were shed, and the daemon's
// resident memory.
void BM_FlippingWatchersOnALargeScreenBesideAReader(benchmark::State& state) {
    constexpr auto flip = std::chrono::milliseconds(300);
    for (auto _ : state) {
        Flooded daemon;
        BusyLargeScreen scene(daemon);
        if (!scene.ready()) return state.SkipWithError("no session");
        std::atomic<bool> calm = false;
        std::atomic<int> shed = 0;
        std::vector<std::thread> flipping;
        for (int i = 0; i < 10; ++i)
            flipping.emplace_back([&] {
                AttachClient flipper(daemon.socket(), BusyLargeScreen::watch_hello());
                while (!calm) {
                    std::this_thread::sleep_for(flip);
                    for (const auto until = Clock::now() + flip; !calm && Clock::now() < until;)
                        if (!flipper.frame(std::chrono::seconds(120))) return void(++shed);
                }
            });
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto [slowest, cut_off] = attaches_beside(scene);
        calm = true;
        for (auto& thread : flipping) thread.join();
        scene.report_beside(state, "reader", slowest);
        state.counters["reader_cut_off"] = cut_off;
        state.counters["flippers_shed"] = shed.load();
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_FlippingWatchersOnALargeScreenBesideAReader)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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

// How long a real `tolva-hook` message of `bytes` for `session` takes to come out on
// `control`; none when it was lost.
std::optional<double> real_hook_delivered(const std::filesystem::path& hooks, Client& control,
                                          const std::filesystem::path& work, const std::string& session,
                                          std::size_t bytes) {
    const auto event = work / "event.json";
    std::ofstream(event)
        << nlohmann::json{{"hook_event_name", "Notification"}, {"message", std::string(bytes, 'r')}}.dump();
    return timed([&] {
        return run_hook_program(hooks, session, event) &&
               line_with(control, "\"session\":\"" + session + "\"", std::chrono::seconds(5));
    });
}

// Three senders flooding one session with complete 60 KiB messages as fast as the daemon takes
// them, beside 20 real `tolva-hook` messages of another session: the slowest of them, and how
// many were lost.
void BM_CompleteHookFloodBesideRealHookMessages(benchmark::State& state) {
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3305";
    for (auto _ : state) {
        Flooded daemon;
        auto flooded = daemon.shell("FLOODED");
        auto target = daemon.shell(session);
        if (!flooded || !target) return state.SkipWithError("no session");
        auto control = control_of(daemon.socket());
        auto delivered = [&] { return real_hook_delivered(daemon.hooks(), *control, daemon.work(), session, 100); };
        const auto quiet = delivered();
        std::optional<double> slowest = 0;
        int lost = 0;
        {
            const HookFlood flood(
                daemon.hooks(), "FLOODED",
                nlohmann::json{{"hook_event_name", "Notification"}, {"message", std::string(60 << 10, 'x')}}.dump(), 3);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int i = 0; i < 20; ++i) {
                const auto took = delivered();
                if (took)
                    slowest = std::max(*slowest, *took);
                else
                    ++lost;
            }
            state.counters["flood_messages"] = static_cast<double>(flood.sent());
        }
        state.counters["lost"] = lost;
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "hook_message", quiet, slowest);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_CompleteHookFloodBesideRealHookMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Real `tolva-hook` messages of 200 KiB and 3 MiB beside 127 senders that stopped halfway
// through messages that need a slot.
void BM_LargeHookMessagesBesideStalledSenders(benchmark::State& state) {
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3306";
    for (auto _ : state) {
        Flooded daemon;
        auto target = daemon.shell(session);
        auto stalling = daemon.shell("STALLED");
        if (!target || !stalling) return state.SkipWithError("no session");
        auto control = control_of(daemon.socket());
        for (const std::size_t bytes : {std::size_t{200} << 10, std::size_t{3} << 20}) {
            const std::string name = "hook_" + std::to_string(bytes >> 10) + "KiB";
            const auto quiet = real_hook_delivered(daemon.hooks(), *control, daemon.work(), session, bytes);
            std::vector<std::unique_ptr<Client>> stalled;
            for (int i = 0; i < 127; ++i) {
                stalled.push_back(std::make_unique<Client>(daemon.hooks()));
                stalled.back()->send(nlohmann::json{{"agent", "claude"}, {"session", "STALLED"}}.dump() +
                                     "\n{\"message\":\"" + std::string(128 << 10, 's'));
            }
            const auto beside = real_hook_delivered(daemon.hooks(), *control, daemon.work(), session, bytes);
            report(state, name, quiet, beside);
        }
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_LargeHookMessagesBesideStalledSenders)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
            application->send(
                nlohmann::json{{"type", "layout"},
                               {"projects",
                                {{{"id", "P"}, {"name", name}, {"path", "/p"}, {"sessions", nlohmann::json::array()}}}}}
                    .dump() +
                "\n");
            return line_with(*application, "\"" + name + "\"", std::chrono::seconds(120));
        };
        const auto quiet = timed(layout_back);
        auto hostile = control_of(daemon.socket());
        std::thread flood([&] {
            const std::string id(30u << 20, 'i');
            for (int i = 0; i < 5; ++i)
                hostile->send(
                    nlohmann::json{{"type", "prompt"}, {"id", id}, {"session", "NONE"}, {"text", "x"}}.dump() + "\n");
        });
        const auto flooded = timed(layout_back);
        flood.join();
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "application_layout", quiet, flooded);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_LongPromptIdsBesideTheApplication)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Three connections that each ask for the screen of a 1000 by 500 session 3,000 times and for
// a 4 MiB transcript image 400 times, reading none of it, beside another session's echo and a
// fresh opening: how long those take, quiet and beside them, and the daemon's resident memory
// at the flood's height.
void BM_ScreenAndImageFloodBesideAnEchoAndAnOpening(benchmark::State& state) {
    for (auto _ : state) {
        Flooded daemon;
        {
            std::string row;
            for (int col = 0; col < 999; ++col) row += "\u00e9";
            std::ofstream screen(daemon.work() / "screen.txt");
            for (int line = 0; line < 500; ++line) screen << row << "\n";
        }
        const auto transcript = daemon.work() / "transcript.jsonl";
        {
            const nlohmann::json image = {
                {"type", "image"},
                {"source", {{"type", "base64"}, {"media_type", "image/png"}, {"data", std::string(4u << 20, 'A')}}}};
            std::ofstream(transcript) << nlohmann::json{{"type", "user"}, {"message", {{"content", {image}}}}}.dump()
                                      << "\n";
        }
        auto quiet = daemon.shell("QUIET");
        auto big = daemon.shell("BIG", 1000, 500);
        if (!quiet || !big) return state.SkipWithError("no session");
        big->type("cat screen.txt; echo SHO''WN\r");
        if (!big->output_until("SHOWN")) return state.SkipWithError("no screen");
        {
            Client hook(daemon.hooks());
            hook.send(
                nlohmann::json{{"agent", "claude"}, {"session", "BIG"}}.dump() + "\n" +
                nlohmann::json{{"hook_event_name", "SessionStart"}, {"transcript_path", transcript.string()}}.dump());
            ::shutdown(hook.fd(), SHUT_WR);
            hook.closed_silently(std::chrono::seconds(20));
        }
        const auto echo_quiet = timed([&] { return echoes(*quiet, "QUIET"); });
        const auto opening_quiet = timed([&] { return opens(daemon.socket()); });
        std::string flood;
        for (int i = 0; i < 3000; ++i)
            flood +=
                nlohmann::json{{"type", "read_screen"}, {"id", "s" + std::to_string(i)}, {"session", "BIG"}}.dump() +
                "\n";
        for (int i = 0; i < 400; ++i)
            flood += nlohmann::json{{"type", "transcript_image"},
                                    {"id", "i" + std::to_string(i)},
                                    {"session", "BIG"},
                                    {"path", transcript.string()},
                                    {"at", 0},
                                    {"index", 0}}
                         .dump() +
                     "\n";
        // They send while the daemon takes their lines, and never read.
        std::vector<std::unique_ptr<Client>> hostile;
        std::vector<std::thread> sending;
        for (int c = 0; c < 3; ++c) {
            hostile.push_back(control_of(daemon.socket()));
            sending.emplace_back([&flood, client = hostile.back().get()] { client->send(flood); });
        }
        double peak = daemon.resident_mib();
        std::atomic<bool> measuring = true;
        std::thread sampling([&] {
            while (measuring) {
                peak = std::max(peak, daemon.resident_mib());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto echo_beside = timed([&] { return echoes(*quiet, "BESIDE"); });
        const auto opening_beside = timed([&] { return opens(daemon.socket()); });
        std::this_thread::sleep_for(std::chrono::seconds(5));
        measuring = false;
        sampling.join();
        for (auto& client : hostile) ::shutdown(client->fd(), SHUT_RDWR);
        for (auto& thread : sending) thread.join();
        state.counters["resident_MiB"] = peak;
        report(state, "echo", echo_quiet, echo_beside);
        report(state, "opening", opening_quiet, opening_beside);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_ScreenAndImageFloodBesideAnEchoAndAnOpening)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// 64 local connections that each ask twice for the screen of a 1000 by 500 session at once,
// beside that session's own echo: how long the echo takes, quiet and beside them, how many of
// the 128 reads are answered with the screen, and the daemon's resident memory after.
void BM_ManyReadersOfALargeScreenBesideItsEcho(benchmark::State& state) {
    constexpr int readers = 64;
    for (auto _ : state) {
        Flooded daemon;
        {
            std::ofstream screen(daemon.work() / "screen.txt");
            for (int line = 0; line < 500; ++line) screen << std::string(999, 'w') << "\n";
        }
        auto big = daemon.shell("BIG", 1000, 500);
        if (!big) return state.SkipWithError("no session");
        big->type("cat screen.txt; echo SHO''WN\r");
        if (!big->output_until("SHOWN")) return state.SkipWithError("no screen");
        const auto quiet = timed([&] { return echoes(*big, "QUIET"); });
        std::vector<std::unique_ptr<Client>> reading;
        for (int c = 0; c < readers; ++c) reading.push_back(control_of(daemon.socket()));
        for (int c = 0; c < readers; ++c) {
            std::string twice;
            for (const char* id : {"first", "second"})
                twice += nlohmann::json{{"type", "read_screen"}, {"id", id}, {"session", "BIG"}}.dump() + "\n";
            reading[c]->send(twice);
        }
        const auto beside = timed([&] { return echoes(*big, "BESIDE"); });
        int screens = 0;
        for (auto& client : reading)
            for (int answer = 0; answer < 2;)
                if (auto line = client->line(std::chrono::seconds(60)); !line)
                    break;
                else if (line->find("\"type\":\"screen\"") != std::string::npos) {
                    screens += line->find("\"text\"") != std::string::npos;
                    ++answer;
                }
        state.counters["screens_of_128"] = screens;
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "echo", quiet, beside);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_ManyReadersOfALargeScreenBesideItsEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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
        const std::string request = nlohmann::json{{"role", "workspace"},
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
            again->send(R"({"type":"upgrade","program":"/nonexistent"})"
                        "\n");
            return line_with(*again, "\"type\":\"upgrade_failed\"", std::chrono::seconds(60));
        });
        std::ofstream(slow.string() + ".go") << "";
        report(state, "opening", quiet, beside);
        state.counters["second_upgrade_failed_ms"] = second.value_or(-1);
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_UpgradeUnderWayBesideAFreshOpening)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A project of 3,000 files and 2,000 command files of 256 KiB with an agent's session that
// floods its completions, beside another project's session that asks for one "@" completion.
class CompletingProjects {
public:
    CompletingProjects() {
        const auto flooding = work_.path() / "flooding";
        const auto plain = work_.path() / "plain";
        bool made = true;
        for (const auto& repo : {flooding, plain})
            made = made && std::system(("git init -q " + repo.string()).c_str()) == 0;
        std::ofstream(plain / "README.md") << "r";
        for (int i = 0; i < 3000; ++i) std::ofstream(flooding / ("file-" + std::to_string(i))) << "x";
        const auto commands = flooding / ".claude" / "commands";
        std::filesystem::create_directories(commands);
        for (int i = 0; i < 2000; ++i) {
            const auto command = commands / ("c" + std::to_string(i) + ".md");
            std::ofstream(command) << "---\ndescription: command " << i << "\n---\n";
            std::filesystem::resize_file(command, 256 * 1024);
        }
        std::filesystem::create_directories(work_.path() / "home");
        ready_ = made && start_agent_session(daemon_, flooder_, "FLOODING", flooding) &&
                 start_agent_session(daemon_, flooder_, "PLAIN", plain);
    }
    bool ready() const { return ready_; }
    pid_t pid() { return daemon_.process().pid(); }

    // Asks for `count` completions of the flooding project without waiting for them.
    void flood(int count, const std::string& kind, const std::string& query) {
        for (int i = 0; i < count; ++i)
            flooder_.request({{"type", "complete"},
                              {"id", "f" + std::to_string(i)},
                              {"session", "FLOODING"},
                              {"kind", kind},
                              {"query", query},
                              {"agent", "claude"}});
        flooded_ += count;
    }
    // Whether every completion of the flood was answered.
    bool flood_answered() {
        for (; flooded_ > 0; --flooded_)
            if (!flooder_.next("completions", std::chrono::seconds(600)).is_object()) return false;
        return true;
    }
    // Whether the other project's "@" completion was answered.
    bool innocent_answered() {
        innocent_.request(
            {{"type", "complete"}, {"id", "innocent"}, {"session", "PLAIN"}, {"kind", "file"}, {"query", "read"}});
        return innocent_.next("completions", std::chrono::seconds(600)).is_object();
    }

private:
    TempDir work_;
    Daemon daemon_{{"TOLVA_SHELL=/bin/sh", "HOME=" + (work_.path() / "home").string()}};
    ControlClient flooder_{daemon_.socket()};
    ControlClient innocent_{daemon_.socket()};
    bool ready_ = false;
    int flooded_ = 0;
};

// Completions with a query of 1 MiB, or forty "/" completions, beside another project's "@".
void completion_flood(benchmark::State& state, int count, const std::string& kind, const std::string& query) {
    for (auto _ : state) {
        CompletingProjects projects;
        if (!projects.ready()) return state.SkipWithError("no sessions");
        const auto quiet = timed([&] { return projects.innocent_answered(); });
        const auto start = Clock::now();
        projects.flood(count, kind, query);
        const auto beside = timed([&] { return projects.innocent_answered(); });
        state.counters["resident_MiB"] = static_cast<double>(resident_kib(projects.pid())) / 1024.0;
        const bool answered = projects.flood_answered();
        state.counters["flood_answered_ms"] = answered ? millis(Clock::now() - start) : -1;
        report(state, "innocent_completion", quiet, beside);
        state.SetIterationTime(1);
    }
}

void BM_LongQueriesBesideACompletion(benchmark::State& state) {
    completion_flood(state, 4, "file", std::string(1 << 20, 'f'));
}
BENCHMARK(BM_LongQueriesBesideACompletion)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CommandCompletionsBesideACompletion(benchmark::State& state) { completion_flood(state, 40, "command", ""); }
BENCHMARK(BM_CommandCompletionsBesideACompletion)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A 1000 by 500 session that writes `flood` over and over, beside a session on every worker:
// the slowest of their echoes, quiet and beside it, and the daemon's resident memory.
void BM_ScreenFloodBesideEchoesOnEveryWorker(benchmark::State& state, std::string flood) {
    for (auto _ : state) {
        Flooded daemon;
        { std::ofstream(daemon.work() / "flood") << flood; }
        std::vector<std::unique_ptr<AttachClient>> others;
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            others.push_back(daemon.shell("O" + std::to_string(i)));
        auto flooding = daemon.shell("FLOOD", 1000, 500);
        if (!flooding) return state.SkipWithError("no session");
        auto slowest_echo = [&](const std::string& mark) {
            return timed([&] {
                for (std::size_t i = 0; i < others.size(); ++i)
                    if (!others[i] || !echoes(*others[i], mark + std::to_string(i))) return false;
                return true;
            });
        };
        const auto quiet = slowest_echo("Q");
        flooding->type("printf x; while :; do cat flood; done\r");
        if (!flooding->output_until(flood.substr(0, 16), std::chrono::seconds(120)))
            return state.SkipWithError("no flood");
        flooding.reset();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto beside = slowest_echo("F");
        state.counters["resident_MiB"] = daemon.resident_mib();
        report(state, "slowest_echo", quiet, beside);
        state.SetIterationTime(1);
    }
}
// Each repeat fills the screen from its top.
BENCHMARK_CAPTURE(BM_ScreenFloodBesideEchoesOnEveryWorker, Repeats,
                  [] {
                      std::string flood;
                      for (int i = 0; i < 6000; ++i) flood += "\x1b[H\x1b[999999999b";
                      return flood;
                  }())
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
// A distinct link of 2,000 bytes on each cell, on both screens.
BENCHMARK_CAPTURE(BM_ScreenFloodBesideEchoesOnEveryWorker, Links,
                  [] {
                      std::string flood;
                      for (int screen = 0; screen < 2; ++screen) {
                          flood += screen == 0 ? "\x1b[?1049l\x1b[H" : "\x1b[?1049h\x1b[H";
                          for (int i = 0; i < 5000; ++i) {
                              const std::string tail = "/" + std::to_string(screen) + "-" + std::to_string(i);
                              flood +=
                                  "\x1b]8;;http://h.test/" + std::string(2000 - tail.size(), 'p') + tail + "\x1b\\x";
                          }
                      }
                      return flood;
                  }())
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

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
                    AttachClient opened(daemon.socket(), attach_hello("OPENED-" + std::to_string(i), sh_create(dir)));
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
