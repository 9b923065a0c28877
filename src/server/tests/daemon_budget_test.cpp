// What a real daemon holds for clients that do not take it: silent watchers past the daemon's
// output budget are shed, floods of keys and prompts are answered "busy", hook messages past
// their bound wait their turn, and a control connection that takes nothing is ended;
// meanwhile the daemon keeps serving.
#include "handoff_daemon.h"
#include "session_clients.h"

#include "base/base64.h"
#include "server/control/answers.h"
#include "server/hooks/hook_message.h"
#include "server/protocol/buffered_value.h"
#include "server/runtime/output_budget.h"
#include "server/session/session.h"
#include "server/session/threads.h"
#include "server/core/process_info.h"
#include "server/daemon/state.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <set>
#include <thread>

using namespace tolvad_test;

namespace {

using Output = protocol::AttachFrame::Output;

// Reads `client`'s output until it shows `mark`, adding what it takes to `read` when given;
// false when the output ends first.
bool reads_through(AttachClient& client, const std::string& mark, std::chrono::milliseconds limit = 120s,
                   std::atomic<std::size_t>* read = nullptr) {
    std::string tail;
    while (auto frame = client.frame(limit)) {
        const auto* output = std::get_if<Output>(&frame->value);
        if (!output) continue;
        if (read) *read += output->bytes.size();
        tail += output->bytes;
        if (tail.find(mark) != std::string::npos) return true;
        if (tail.size() > mark.size()) tail.erase(0, tail.size() - mark.size());
    }
    return false;
}

// Sends `bytes` until all are gone or the daemon stops taking them: no room for a good
// while means it stopped reading. How much went out.
std::size_t send_until_refused(int fd, const std::string& bytes, int patience_ms = 3000) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) return sent;
        pollfd wanted{fd, POLLOUT, 0};
        if (::poll(&wanted, 1, patience_ms) <= 0) return sent;
    }
    return sent;
}

// Whether the daemon ends the connection within `limit`, without it being read.
bool ended_unread(int fd, std::chrono::milliseconds limit) {
    pollfd ended{fd, POLLRDHUP, 0};
    return ::poll(&ended, 1, static_cast<int>(limit.count())) > 0 && (ended.revents & (POLLRDHUP | POLLHUP));
}

// The most descriptors the daemon `pid` may hold while hook connections crowd it: those it holds
// now, as many connections as may be open and as many again closed or accepted but not yet let
// go of by their tasks, and a few files of its own it has open only for a moment (a process's
// record in /proc, a state file being written).
std::size_t hook_crowd_descriptor_bound(pid_t pid) {
    constexpr std::size_t momentary_files = 4;
    return open_descriptor_count(pid) + 2 * server::HookConnections::limit + momentary_files;
}

class Budgets : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;

    std::unique_ptr<AttachClient> shell(const std::string& id, int cols = 80, int rows = 24) {
        auto client = ready_shell(daemon.socket(), work.path(), id, cols, rows);
        EXPECT_TRUE(client) << "session " << id;
        return client;
    }

    std::unique_ptr<AttachClient> watcher(const std::string& id, int cols = 80, int rows = 24) {
        auto client =
            std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, nullptr, true, false, cols, rows));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        return client;
    }

    static void answers(AttachClient& client, const std::string& mark) {
        client.type("echo " + mark + "-$((6*7))\r");
        EXPECT_TRUE(reads_through(client, mark + "-42")) << mark;
    }

    // Sends one hook message for `session`, and waits until the daemon is done with the connection.
    void send_hook(const std::string& session, const json& message) {
        Client hook(daemon.hooks());
        hook.send(json{{"agent", "claude"}, {"session", session}}.dump() + "\n" +
                  json{{"hook_event_name", "Notification"}, {"message", message}}.dump());
        ::shutdown(hook.fd(), SHUT_WR);
        EXPECT_TRUE(hook.closed_silently(20s));
    }
};

// Silent watchers of sessions that each print less than one client may fall behind, but
// more than the daemon holds for all of them together.
TEST_F(Budgets, SilentWatchersPastTheDaemonsBudgetAreShedWhileReadersGetEverything) {
    constexpr int sessions = 12;
    constexpr std::size_t printed = 7'000'000;
    static_assert(printed < server::session::client_output_budget);
    static_assert(sessions * printed > server::runtime::output_budget_limit + (12u << 20));
    std::vector<std::unique_ptr<AttachClient>> readers, silent;
    for (int i = 0; i < sessions; ++i) {
        const std::string id = "BUSY" + std::to_string(i);
        readers.push_back(shell(id));
        silent.push_back(watcher(id));
    }
    for (auto& reader : readers)
        reader->type("head -c " + std::to_string(printed) + " /dev/zero | tr '\\0' x; echo; echo DO''NE\r");
    // Read side by side: a reader left waiting falls behind like a silent one.
    std::vector<std::thread> reading;
    std::atomic<int> done = 0;
    for (auto& reader : readers)
        reading.emplace_back([&, client = reader.get()] { done += reads_through(*client, "DONE"); });
    for (auto& thread : reading) thread.join();
    EXPECT_EQ(done, sessions);

    int shed = 0;
    for (auto& watching : silent) shed += !reads_through(*watching, "DONE");
    EXPECT_GE(shed, 1);
    answers(*readers.front(), "STILL-SERVING");
}

// Watchers of a large screen that keeps changing, each holding a capture of its own.
TEST_F(Budgets, WatchersHoldingLargeScreenCapturesPastTheBudgetAreShed) {
    std::string screen;
    for (int row = 0; row < 500; ++row) screen += std::string(1000, static_cast<char>('a' + row % 26)) + "\r\n";
    std::ofstream(work.path() / "screen.txt") << screen;
    auto big = shell("BIG", 1000, 500);
    big->type("cat screen.txt; while read line && [ \"$line\" != end ]; do printf 'count %s.' \"$line\"; done\r");
    big->type("first\r");
    ASSERT_TRUE(reads_through(*big, "count first."));
    std::vector<std::unique_ptr<AttachClient>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(watcher("BIG", 1000, 500));
        // The screen changes after each one attached, so that the next gets a capture of its own.
        const std::string line = "after" + std::to_string(i);
        big->type(line + "\r");
        ASSERT_TRUE(reads_through(*big, "count " + line + "."));
    }
    big->type("end\r");
    answers(*big, "FINISHED");

    int shed = 0;
    for (auto& watching : silent) shed += !reads_through(*watching, "FINISHED-42");
    EXPECT_GE(shed, 1);
}

// Watchers of a busy large screen that stop in the middle of their replay: each holds a capture
// of its own and then loses its queue. Past the budget they are the ones shed, not the readers
// beside them: a watcher that attaches reads its replay and well past it, again and again, the
// session's own client reads everything, another session echoes and a fresh connection opens.
TEST_F(Budgets, WatchersStoppedInTheirReplayAreShedBeforeTheReadersBesideThem) {
    std::ofstream(work.path() / "wide.txt") << coloured_screen_text();
    auto quiet = shell("QUIET");
    auto big = shell("BIG", 1000, 500);
    const long before = resident_kib(daemon.process().pid());
    big->type("while [ ! -e stop ]; do cat wide.txt; done; echo FIN''ISHED\r");
    std::atomic<std::size_t> base_read = 0;
    std::atomic<bool> base_read_all = false;
    std::thread base_reading([&] { base_read_all = reads_through(*big, "FINISHED", 120s, &base_read); });
    // The session writes on by this much: the screen has changed throughout.
    auto session_writes_on = [&](std::size_t bytes) {
        const std::size_t from = base_read;
        EXPECT_TRUE(Testing::until([&] { return base_read >= from + bytes || base_read_all; }));
    };

    session_writes_on(1u << 20);
    std::vector<std::unique_ptr<AttachClient>> stopped;
    for (int i = 0; i < 12; ++i) {
        stopped.push_back(watcher("BIG", 1000, 500));
        session_writes_on(1u << 20);
    }
    // Each of them past its own bound, its queue lost.
    session_writes_on(3 * server::session::client_output_budget);

    long peak = resident_kib(daemon.process().pid());
    for (int attach = 0; attach < 4; ++attach) {
        auto reader = watcher("BIG", 1000, 500);
        std::size_t taken = 0;
        while (taken < (32u << 20)) {
            auto frame = reader->frame(120s);
            if (!frame) break;
            if (const auto* output = std::get_if<Output>(&frame->value)) taken += output->bytes.size();
        }
        EXPECT_GE(taken, 32u << 20) << "attach " << attach << " was dropped";
        peak = std::max(peak, resident_kib(daemon.process().pid()));
    }
    answers(*quiet, "BESIDE-THE-STOPPED");
    ControlClient opening(daemon.socket());
    EXPECT_EQ(opening.opening.back().value("type", ""), "devices_pending");
    EXPECT_TRUE(Testing::until([&] {
        return std::ranges::any_of(stopped, [](auto& client) { return ended_unread(client->fd(), 0ms); });
    })) << "no stopped watcher was shed";

    std::ofstream(work.path() / "stop") << "";
    base_reading.join();
    EXPECT_TRUE(base_read_all) << "the session's own client was dropped after " << base_read << " bytes";
    // The budget, and the session's history and screens with room for the allocator.
    EXPECT_LT(peak - before, (server::runtime::output_budget_limit >> 10) + (96 << 10));
}

// Watchers of a busy large screen that flip between reading and not, each stopping for less
// than a second at a time (how long is the flippers' own pattern, not what is looked at). Past
// the budget they are the ones shed, never a watcher beside them that reads all the time but
// slower than the session writes, and so goes from one catch-up screen to the next with its
// losses counted, nor the session's own client.
TEST_F(Budgets, WatchersFlippingBetweenReadingAndNotAreShedBeforeAReaderBesideThem) {
    std::ofstream(work.path() / "wide.txt") << coloured_screen_text();
    auto big = shell("BIG", 1000, 500);
    big->type("while [ ! -e stop ]; do cat wide.txt; done; echo FIN''ISHED\r");
    std::atomic<std::size_t> base_read = 0;
    std::atomic<bool> base_read_all = false;
    std::thread base_reading([&] { base_read_all = reads_through(*big, "FINISHED", 120s, &base_read); });

    std::atomic<bool> calm = false;
    constexpr int flippers = 10;
    std::atomic<int> flippers_shed = 0, flipped = 0;
    std::vector<std::thread> flipping;
    for (int i = 0; i < flippers; ++i)
        flipping.emplace_back([&, i] {
            auto flipper = watcher("BIG", 1000, 500);
            for (bool first = true; !calm; first = false) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400 + 20 * i));
                for (const auto until = std::chrono::steady_clock::now() + 300ms;
                     !calm && std::chrono::steady_clock::now() < until;)
                    if (!flipper->frame(120s)) return void(++flippers_shed);
                flipped += first;
            }
        });
    // The reader comes once every flipper has stopped and read on.
    EXPECT_TRUE(Testing::until([&] { return flipped + flippers_shed >= flippers; }));

    auto reader = watcher("BIG", 1000, 500);
    int catch_ups = 0;
    std::size_t read = 0;
    bool cut_off = false;
    // A machine busy enough to hold the reader itself between two reads for as long as a stop
    // makes it one that stopped, like the flippers: only a reader that never did must stay. It
    // can be held inside a read as well, waiting for a processor while its socket fills, and a
    // daemon whose threads wait for a processor half the time cannot tell it from one that stops.
    const ProcessorWaits daemon_waits(daemon.process().pid(), 2 * server::runtime::stopped_after);
    std::chrono::steady_clock::duration longest_away{};
    std::chrono::nanoseconds longest_held{};
    while (catch_ups < 8 && !cut_off) {
        const auto waited = waited_for_a_processor();
        auto frame = reader->frame(120s);
        longest_held = std::max(longest_held, waited_for_a_processor() - waited);
        const auto taken = std::chrono::steady_clock::now();
        cut_off = !frame;
        const auto* output = frame ? std::get_if<Output>(&frame->value) : nullptr;
        if (output) {
            read += output->bytes.size();
            catch_ups += output->bytes.starts_with("\x1b"
                                                   "c");  // a fresh terminal, then the screen
            std::this_thread::sleep_for(10ms);
        }
        longest_away = std::max(longest_away, std::chrono::steady_clock::now() - taken);
    }
    calm = true;
    for (auto& thread : flipping) thread.join();
    const auto daemon_held = daemon_waits.most();
    const bool stopped_itself = longest_away >= server::runtime::stopped_after ||
                                longest_held >= server::runtime::stopped_after ||
                                daemon_held >= server::runtime::stopped_after;
    auto in_ms = [](auto duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration); };
    EXPECT_TRUE(!cut_off || stopped_itself)
        << "the reader was cut off after " << read << " bytes and " << catch_ups << " catch-ups, " << flippers_shed
        << " flippers shed; away at most " << in_ms(longest_away) << ", held at most " << in_ms(longest_held)
        << ", the daemon held at most " << in_ms(daemon_held);
    if (!stopped_itself) {
        EXPECT_GE(flippers_shed, 1) << "after " << catch_ups << " catch-ups of the reader, the daemon held at most "
                                    << in_ms(daemon_held);
    }
    answers(*shell("QUIET"), "BESIDE-THE-FLIPPERS");
    std::ofstream(work.path() / "stop") << "";
    base_reading.join();
    EXPECT_TRUE(base_read_all) << "the session's own client was dropped after " << base_read << " bytes";
}

struct KeysFlood {
    const char* name;
    int connections;
    int requests;              // of each connection
    std::size_t screen_bytes;  // of each request's one screen text
};

class KeysFloods : public Budgets, public ::testing::WithParamInterface<KeysFlood> {};

// Requests past the session queue's bound are answered "busy" at once, and every request is
// answered. One connection has no more in flight than its own bound: the queue's fills from
// several.
TEST_P(KeysFloods, PastTheBoundAreAnsweredBusy) {
    const KeysFlood& flood = GetParam();
    auto target = shell("KEYS");
    std::vector<std::unique_ptr<ControlClient>> controls;
    for (int c = 0; c < flood.connections; ++c) {
        controls.push_back(std::make_unique<ControlClient>(daemon.socket()));
        std::string requests;
        for (int i = 0; i < flood.requests; ++i)
            requests += json{{"type", "keys"},
                             {"id", "k" + std::to_string(i)},
                             {"session", "KEYS"},
                             {"keys", json::array({"space", "backspace"})},
                             {"screen", json::array({std::string(flood.screen_bytes, ' ')})}}
                            .dump() +
                        "\n";
        controls.back()->send_raw(requests);
    }
    int busy = 0;
    for (auto& control : controls) {
        for (int i = 0; i < flood.requests; ++i) {
            const json keyed = control->next("keyed", 60s);
            ASSERT_FALSE(keyed.is_null()) << "answered " << i;
            busy += keyed.value("error", "") == "busy";
        }
    }
    EXPECT_GE(busy, 1);
    answers(*target, "KEYS-SERVED");
}

static_assert(4 * server::ConnectionAnswers::in_flight_limit > server::session::key_requests_limit);
INSTANTIATE_TEST_SUITE_P(Table, KeysFloods,
                         ::testing::Values(KeysFlood{"MoreRequestsThanTheQueueHolds", 4, 25, 1},
                                           KeysFlood{"MoreScreenTextThanTheQueueHolds", 1, 4,
                                                     server::session::key_screens_limit / 2 + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Prompt text counts against the session's input room: for a program that reads nothing the
// prompts past it are answered "busy", and the connection's reading goes on, so that its
// other requests (a screen of another session, closing the stuck one) are answered.
TEST_F(Budgets, PromptsForAProgramThatDoesNotReadAreAnsweredBusyWhileTheConnectionReadsOn) {
    auto target = shell("STUCK");
    target->type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
    ASSERT_TRUE(target->output_until("SLEEPING"));
    auto quiet = shell("QUIET");
    ControlClient control(daemon.socket());
    constexpr int count = 8;
    std::string prompts;
    const std::string text(server::session::input_limit / 2, 't');
    for (int i = 0; i < count; ++i)
        prompts +=
            json{{"type", "prompt"}, {"id", std::to_string(i)}, {"session", "STUCK"}, {"text", text}, {"submit", false}}
                .dump() +
            "\n";
    EXPECT_EQ(send_until_refused(control.fd(), prompts), prompts.size()) << "the daemon stopped reading";
    int busy = 0, ok = 0;
    for (int i = 0; i < count; ++i) {
        const json prompted = control.next("prompted", 60s);
        ASSERT_FALSE(prompted.is_null()) << "answered " << i;
        busy += prompted.value("error", "") == "busy";
        ok += prompted.value("ok", false);
    }
    EXPECT_GE(busy, 1);
    EXPECT_GE(ok, 1);
    control.request({{"type", "read_screen"}, {"id", "other"}, {"session", "QUIET"}});
    const json screen = control.next("screen", 60s);
    ASSERT_FALSE(screen.is_null());
    EXPECT_NE(screen.value("text", "").find("READY-42"), std::string::npos) << screen.dump();
    control.request({{"type", "close"}, {"session", "STUCK"}});
    EXPECT_FALSE(control.next("exited", 60s).is_null());
    answers(*quiet, "WHILE-PROMPTS-WAIT");
}

// A program with megabytes of arguments is told to every client with them cut, so that the
// application's connection and new openings go on working.
TEST_F(Budgets, AProgramWithMegabytesOfArgumentsLeavesTheConnectionsAndOpeningsWorking) {
    ControlClient application(daemon.socket());
    auto target = shell("LONG");
    // Each argument within the system's bound for one; a larger stack makes room for all.
    std::string words;
    for (int i = 0; i < 60; ++i) words += std::string(100000, static_cast<char>('a' + i % 26)) + " ";
    std::ofstream(work.path() / "words.txt") << words;
    target->type("ulimit -s 65536; sh -c 'echo RUN''NING; sleep 100000; :' x $(cat words.txt)\r");
    ASSERT_TRUE(target->output_until("RUNNING"));
    json process = json::object();
    while (process.value("arguments", json::array()).size() < 4) {
        const json foreground = application.next("foreground", 60s);
        ASSERT_FALSE(foreground.is_null()) << "the application's connection ended";
        if (foreground.value("session", "") == "LONG" && foreground.contains("process") &&
            foreground["process"].is_object())
            process = foreground["process"];
    }
    std::size_t bytes = 0;
    for (const auto& argument : process["arguments"]) bytes += argument.get<std::string>().size();
    EXPECT_LE(bytes, server::session::command_line_limit + std::string_view("…").size());
    EXPECT_TRUE(process["arguments"].back().get<std::string>().ends_with("…"));
    for (int i = 0; i < 6; ++i) {
        ControlClient opening(daemon.socket());
        ASSERT_FALSE(opening.opening.empty());
        EXPECT_EQ(opening.opening.back().value("type", ""), "devices_pending") << i;
    }
    application.request({{"type", "read_screen"}, {"id", "after"}, {"session", "LONG"}});
    EXPECT_FALSE(application.next("screen", 60s).is_null());
}

// A control connection whose peer takes nothing of a long opening is ended after the stall
// limit, and the others are served meanwhile.
TEST_F(Budgets, AControlConnectionThatTakesNothingIsEnded) {
    auto logged = shell("LOGGED");
    // The log keeps strings of a hook message up to a length: many of them fill it.
    const json parts = json::array_t(32, std::string(2000, 'p'));
    for (int i = 0; i < 64; ++i) send_hook("LOGGED", parts);
    Client silent(daemon.socket());
    silent.send("{\"role\":\"control\",\"protocol\":1}\n");
    ControlClient reading(daemon.socket());
    EXPECT_FALSE(reading.opening.empty());
    EXPECT_TRUE(ended_unread(silent.fd(), server::write_stall_limit * 3));
    answers(*logged, "AFTER-THE-SILENT-ONE");
}

// Openings that take nothing hold the records they were given. What the logs let go of
// meanwhile counts in the daemon's budget, so that such openings are shed past it, while an
// attach client that reads gets all of its output.
TEST_F(Budgets, OpeningsHoldingRecordsTheLogsLetGoOfAreShedPastTheBudget) {
    constexpr int sessions = 3, open_at_once = 8, rounds = 16;
    // Each fills a log on its own: a round replaces every record the openings hold.
    constexpr int messages_per_log = 110;
    const json parts = json::array_t(32, std::string(2000, 'p'));
    std::vector<std::unique_ptr<AttachClient>> logged;
    for (int i = 0; i < sessions; ++i) logged.push_back(shell("LOGGED" + std::to_string(i)));
    auto refill = [&] {
        for (int i = 0; i < sessions; ++i)
            for (int n = 0; n < messages_per_log; ++n) send_hook("LOGGED" + std::to_string(i), parts);
    };
    auto reader = shell("READER");
    reader->type("while [ ! -e stop ]; do echo reading; sleep 0.01; done; echo FIN''ISHED\r");
    std::atomic<bool> read_all = false;
    std::thread reading([&] { read_all = reads_through(*reader, "FINISHED"); });

    refill();
    const long before = resident_kib(daemon.process().pid());
    long peak = before;
    std::deque<std::unique_ptr<Client>> openings;
    for (int round = 0; round < rounds; ++round) {
        openings.push_back(std::make_unique<Client>(daemon.socket()));
        openings.back()->send("{\"role\":\"control\",\"protocol\":1}\n");
        // Its welcome comes once it holds the records.
        ASSERT_TRUE(openings.back()->line());
        refill();
        peak = std::max(peak, resident_kib(daemon.process().pid()));
        if (openings.size() > open_at_once) openings.pop_front();
    }
    openings.clear();
    std::ofstream(work.path() / "stop") << "";
    reading.join();
    EXPECT_TRUE(read_all);
    // The budget, the logs themselves and the event ring, with room for the allocator.
    const long bound_kib = (server::runtime::output_budget_limit >> 10) + 3 * (8 << 10) + (32 << 10) + (48 << 10);
    EXPECT_LT(peak - before, bound_kib);
    answers(*logged.front(), "AFTER-THE-OPENINGS");
}

struct HookCrowd {
    const char* name;
    int crowd;         // connections the daemon has before the real messages
    bool crowd_sends;  // each of them a header and then nothing, instead of nothing at all
    int messages;
    bool at_once;  // the messages sent together instead of one after another
};

class HookCrowds : public Budgets, public ::testing::WithParamInterface<HookCrowd> {};

// Connections that send nothing, or stop halfway, never cost a real `tolva-hook` message its
// delivery: a silent one holds no slot, each is dropped at its own deadline, and a message
// past the bound in flight waits for its turn instead of being refused.
TEST_P(HookCrowds, EveryRealMessageArrives) {
    const HookCrowd& crowd = GetParam();
    auto target = shell("HOOKED");
    ControlClient control(daemon.socket());
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < crowd.crowd; ++i) {
        held.push_back(std::make_unique<Client>(daemon.hooks()));
        if (crowd.crowd_sends) held.back()->send(json{{"agent", "claude"}, {"session", "HOOKED"}}.dump() + "\n");
    }
    auto mark = [](int i) { return "REAL-MESSAGE-" + std::to_string(i) + "."; };
    auto message = [&](int i) {
        return json{{"agent", "claude"}, {"session", "HOOKED"}}.dump() + "\n" +
               json{{"hook_event_name", "Notification"}, {"message", mark(i)}}.dump();
    };
    std::vector<std::unique_ptr<Client>> sent;
    for (int i = 0; i < crowd.messages; ++i) {
        sent.push_back(std::make_unique<Client>(daemon.hooks()));
        sent.back()->send(message(i));
        ::shutdown(sent.back()->fd(), SHUT_WR);
        if (!crowd.at_once) {
            EXPECT_TRUE(sent.back()->closed_silently(30s)) << i;
        }
    }
    for (auto& hook : sent) EXPECT_TRUE(hook->closed_silently(30s));
    std::set<int> arrived;
    while (arrived.size() < static_cast<std::size_t>(crowd.messages)) {
        const json hook = control.next("hook", 30s);
        ASSERT_FALSE(hook.is_null()) << arrived.size() << " arrived";
        auto bytes = base::base64_decode(hook.value("data", ""));
        ASSERT_TRUE(bytes);
        for (int i = 0; i < crowd.messages; ++i)
            if (bytes->find(mark(i)) != std::string::npos) arrived.insert(i);
    }
    for (auto& hold : held) EXPECT_TRUE(hold->closed_silently(30s)) << "a crowding connection was kept";
}

INSTANTIATE_TEST_SUITE_P(Table, HookCrowds,
                         ::testing::Values(HookCrowd{"SilentOnesThenMessagesOneAfterAnother", 16, false, 40, false},
                                           HookCrowd{"SilentOnesThenMessagesAtOnce", 16, false, 100, true},
                                           HookCrowd{"ManySilentOnesThenMessagesAtOnce", 64, false, 100, true},
                                           HookCrowd{"StoppedHalfwayThenMessagesOneAfterAnother", 16, true, 40, false},
                                           HookCrowd{"StoppedHalfwayThenMessagesAtOnce", 16, true, 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program that holds 400 hook connections, each having sent one byte and each opened again as
// soon as the daemon closes it, neither piles up the daemon's descriptors nor keeps a real
// `tolva-hook` message from its session: the daemon keeps a bounded number of them, closing
// the oldest stalled ones, and each of eight real messages arrives while the crowd is held.
TEST_F(Budgets, AHeldCrowdOfStalledHookConnectionsKeepsNoRealMessageNorTheDescriptors) {
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";  // tolva-hook sends only for such ids
    auto target = shell(session);
    ControlClient control(daemon.socket());
    const pid_t pid = daemon.process().pid();
    const std::size_t bound = hook_crowd_descriptor_bound(pid);
    StalledHookCrowd crowd(daemon.hooks(), 400);
    // The daemon turns the crowd over: each of them has been closed at least once.
    ASSERT_TRUE(Testing::until([&] { return crowd.reopened() >= 400; }));

    std::size_t most = open_descriptor_count(pid);
    ASSERT_LE(most, bound) << "while the crowd is held";
    for (int i = 0; i < 8; ++i) {
        const std::string mark = "REAL-HOOK-" + std::to_string(i) + ".";
        Process agent({"-c", "printf '%s' \"$EVENT\" | \"$HOOK\" claude"},
                      {"EVENT=" + json{{"hook_event_name", "Notification"}, {"message", mark}}.dump(),
                       "HOOK=" TOLVA_BUILD_DIR "/libexec/tolva/tolva-hook", "TOLVA_SOCKET=" + daemon.hooks().string(),
                       "TOLVA_SESSION_ID=" + session,
                       "CLAUDE_PID=", "CURSOR_VERSION=", "GROK_HOOK_EVENT=", "DEVIN_PROJECT_DIR="},
                      "/bin/sh");
        ASSERT_TRUE(agent.wait());
        bool arrived = false;
        while (!arrived) {
            const json hook = control.next("hook");
            ASSERT_FALSE(hook.is_null()) << mark;
            arrived = base::base64_decode(hook.value("data", "")).value_or("").find(mark) != std::string::npos;
        }
        most = std::max(most, open_descriptor_count(pid));
        ASSERT_LE(most, bound) << "after message " << i;
    }
    answers(*target, "AFTER-THE-CROWD");
}

// Waits on `control` for the hook message of `session` that ends with `mark`; false when the
// connection ends or no such message comes within the patience.
bool hook_arrives(ControlClient& control, const std::string& session, const std::string& mark) {
    for (;;) {
        const json hook = control.next("hook");
        if (hook.is_null()) return false;
        if (hook.value("session", "") != session) continue;
        const auto bytes = base::base64_decode(hook.value("data", ""));
        if (bytes && bytes->find(mark) != std::string::npos) return true;
    }
}

// An agent's event of about `bytes` that ends with `mark`, written to `path`.
std::filesystem::path event_file(const std::filesystem::path& path, std::size_t bytes, const std::string& mark) {
    std::ofstream(path, std::ios::binary)
        << json{{"hook_event_name", "Notification"}, {"filler", std::string(bytes, 'f')}, {"message", mark}}.dump();
    return path;
}

// Complete 60 KiB messages flooding in from three senders for one session neither lose nor
// hold back a real `tolva-hook` message of another session: the flood waits behind itself,
// in no more connections than may be open, each of those it gives up closed.
TEST_F(Budgets, AFloodOfCompleteHookMessagesLosesNoMessageOfAnotherSession) {
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3302";  // tolva-hook sends only for such ids
    auto flooded = shell("FLOODED");
    auto target = shell(session);
    ControlClient control(daemon.socket());
    const pid_t pid = daemon.process().pid();
    const std::size_t bound = hook_crowd_descriptor_bound(pid);
    const HookFlood flood(daemon.hooks(), "FLOODED",
                          json{{"hook_event_name", "Notification"}, {"message", std::string(60 << 10, 'x')}}.dump(), 3);
    // A given-up connection that went on waiting for its session's turn held its descriptor and
    // its message outside the bound; a few thousand messages left hundreds of them.
    std::size_t most = 0;
    ASSERT_TRUE(Testing::until([&] {
        most = std::max(most, open_descriptor_count(pid));
        return most > bound || flood.sent() > 15'000;
    }));
    ASSERT_LE(most, bound) << "after " << flood.sent() << " flooding";
    for (int i = 0; i < 20; ++i) {
        const std::string mark = "REAL-HOOK-" + std::to_string(i) + ".";
        ASSERT_TRUE(run_hook_program(daemon.hooks(), session, event_file(work.path() / "event.json", 100, mark)));
        ASSERT_TRUE(hook_arrives(control, session, mark)) << mark << " after " << flood.sent() << " flooding";
        most = std::max(most, open_descriptor_count(pid));
    }
    EXPECT_LE(most, bound);
    answers(*target, "AFTER-THE-FLOOD");
}

// Senders that stopped halfway through messages past the unslotted bytes, one of them past the
// small ones, give what they hold back to a real `tolva-hook` message that waits for it.
TEST_F(Budgets, LargeHookMessagesPassSendersStalledHalfway) {
    using server::HookWork;
    const std::string session = "3F2504E0-4F89-41D3-9A0C-0305E82C3303";
    auto target = shell(session);
    ControlClient control(daemon.socket());
    const std::string header = json{{"agent", "claude"}, {"session", session}}.dump() + "\n";
    std::vector<std::unique_ptr<Client>> stalled;
    for (std::size_t i = 0; i + 1 < server::HookConnections::limit; ++i) {
        stalled.push_back(std::make_unique<Client>(daemon.hooks()));
        const std::size_t sent =
            i == 0 ? HookWork::small_bytes + HookWork::unslotted_bytes : HookWork::unslotted_bytes * 2;
        stalled.back()->send(header + "{\"hook_event_name\":\"Notification\",\"message\":\"" + std::string(sent, 's'));
    }
    const std::size_t sizes[] = {HookWork::unslotted_bytes * 8, HookWork::small_bytes + (1u << 20)};
    for (const std::size_t size : sizes) {
        const std::string mark = "LARGE-HOOK-" + std::to_string(size) + ".";
        ASSERT_TRUE(run_hook_program(daemon.hooks(), session, event_file(work.path() / "large.json", size, mark)));
        EXPECT_TRUE(hook_arrives(control, session, mark)) << size;
    }
}

// A hook message whose forwarded form would pass the bound of one event is refused; the next
// one arrives.
TEST_F(Budgets, AHookMessagePastTheEventBoundIsRefused) {
    auto target = shell("HOOKED");
    ControlClient control(daemon.socket());
    {
        Client large(daemon.hooks());
        // A payload that does not read is forwarded as it came.
        const std::string header = json{{"agent", "claude"}, {"session", "HOOKED"}}.dump() + "\n";
        large.send(header + std::string(server::event_limit, 'x'));
        ::shutdown(large.fd(), SHUT_WR);
        EXPECT_TRUE(large.closed_silently(20s));
    }
    send_hook("HOOKED", "AFTER-THE-LARGE-ONE");
    for (;;) {
        const json hook = control.next("hook", 30s);
        ASSERT_FALSE(hook.is_null());
        const std::string data = hook.value("data", "");
        EXPECT_LE(data.size(), server::event_limit);
        auto bytes = base::base64_decode(data);
        ASSERT_TRUE(bytes);
        if (bytes->find("AFTER-THE-LARGE-ONE") != std::string::npos) break;
    }
}

// A hook payload of more values than the daemon reads anywhere does not read, and costs no
// parse; one within the limit reads.
TEST(HookMessageLimits, APayloadOfMoreValuesThanTheDaemonReadsIsUnreadable) {
    const std::size_t limit = protocol::ReadLimits{}.max_values;
    auto payload_of = [](std::size_t values) {
        std::string text = "{\"hook_event_name\":\"Stop\",\"v\":[0";
        for (std::size_t i = 1; i < values; ++i) text += ",0";
        return text + "]}";
    };
    const std::string header = "{\"agent\":\"claude\",\"session\":\"S\"}\n";
    const std::string within = header + payload_of(limit / 2);
    const std::string past = header + payload_of(limit + 1);
    EXPECT_TRUE(server::hooks::HookMessage::read(within).payload.is_object());
    const auto read = server::hooks::HookMessage::read(past);
    EXPECT_TRUE(read.payload.is_null());
    EXPECT_EQ(read.agent(), "claude");
}

}  // namespace

namespace {

struct RefusalFlood {
    const char* name;
    json request;        // refused by the session, its id set for each
    const char* answer;  // the event that answers it
    const char* line;    // what the log says of a refusal
};

class RefusalFloods : public Budgets, public ::testing::WithParamInterface<RefusalFlood> {};

}  // namespace

// A client that repeats a refused prompt or keys request at will leaves a few log lines.
TEST_P(RefusalFloods, LeaveAFewLogLines) {
    const RefusalFlood& flood = GetParam();
    auto target = shell("REFUSING");
    ControlClient control(daemon.socket());
    // Rounds within the key queue's bound, so that every request reaches the session.
    constexpr int rounds = 40, per_round = 16;
    for (int round = 0; round < rounds; ++round) {
        std::string requests;
        for (int i = 0; i < per_round; ++i) {
            json request = flood.request;
            request["id"] = std::to_string(round) + "-" + std::to_string(i);
            requests += request.dump() + "\n";
        }
        control.send_raw(requests);
        for (int i = 0; i < per_round; ++i) {
            const json answered = control.next(flood.answer, 60s);
            ASSERT_FALSE(answered.is_null()) << "round " << round;
            ASSERT_NE(answered.value("error", ""), "busy");
        }
    }
    std::ifstream file(daemon.dir() / "tolvad.log");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t said = 0;
    for (std::size_t at = 0; (at = log.find(flood.line, at)) != std::string::npos; ++at) ++said;
    EXPECT_GE(said, 1u);
    EXPECT_LT(said, static_cast<std::size_t>(rounds * per_round) / 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalFloods,
    ::testing::Values(RefusalFlood{"EmptyPrompts", json{{"type", "prompt"}, {"session", "REFUSING"}, {"text", ""}},
                                   "prompted", "不送文字"},
                      RefusalFlood{
                          "KeysForAnotherProgram",
                          json{{"type", "keys"}, {"session", "REFUSING"}, {"keys", json::array({"a"})}, {"expect", 1}},
                          "keyed", "没替用户按键"}),
    [](const auto& info) { return std::string(info.param.name); });
