// What a real daemon holds for clients that do not take it: silent watchers past the daemon's
// output budget are shed, floods of keys and prompts are answered "busy" or held at the
// connection, hook messages past their bound are refused, and a control connection that
// takes nothing is ended; meanwhile the daemon keeps serving.
#include "session_clients.h"

#include "base/base64.h"
#include "server/hooks/hook_message.h"
#include "server/protocol/buffered_value.h"
#include "server/runtime/output_budget.h"
#include "server/session/session.h"
#include "server/session/threads.h"
#include "server/core/state.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <thread>

using namespace tolvad_test;

namespace {

using Output = protocol::AttachFrame::Output;

// Reads `client`'s output until it shows `mark`; false when the output ends first.
bool reads_through(AttachClient& client, const std::string& mark, std::chrono::milliseconds limit = 120s) {
    std::string tail;
    while (auto frame = client.frame(limit)) {
        const auto* output = std::get_if<Output>(&frame->value);
        if (!output) continue;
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

class Budgets : public ::testing::Test {
protected:
    Daemon daemon{{"TOLVA_SHELL=/bin/sh"}};
    TempDir work;

    std::unique_ptr<AttachClient> shell(const std::string& id, int cols = 80, int rows = 24) {
        auto client = std::make_unique<AttachClient>(
            daemon.socket(), attach_hello(id, sh_create(work.path()), false, false, cols, rows));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        client->type("echo READY-$((6*7))\r");
        EXPECT_TRUE(client->output_until("READY-42"));
        return client;
    }

    std::unique_ptr<AttachClient> watcher(const std::string& id, int cols = 80, int rows = 24) {
        auto client = std::make_unique<AttachClient>(daemon.socket(), attach_hello(id, nullptr, true, false, cols, rows));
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
    for (auto& reader : readers) reading.emplace_back([&, client = reader.get()] { done += reads_through(*client, "DONE"); });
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
    big->type("cat screen.txt; i=0; while :; do i=$((i+1)); printf 'count %s.' $i; sleep 0.1; done\r");
    ASSERT_TRUE(reads_through(*big, "count 1."));
    std::vector<std::unique_ptr<AttachClient>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(watcher("BIG", 1000, 500));
        // The screen changes before the next one attaches, so that each gets a capture of its own.
        ASSERT_TRUE(reads_through(*big, "."));
    }
    big->type("\x03");
    answers(*big, "FINISHED");

    int shed = 0;
    for (auto& watching : silent) shed += !reads_through(*watching, "FINISHED-42");
    EXPECT_GE(shed, 1);
}

struct KeysFlood {
    const char* name;
    int requests;
    std::size_t screen_bytes;  // of each request's one screen text
};

class KeysFloods : public Budgets, public ::testing::WithParamInterface<KeysFlood> {};

// Requests past the queue's bound are answered "busy" at once, and every request is answered.
TEST_P(KeysFloods, PastTheBoundAreAnsweredBusy) {
    const KeysFlood& flood = GetParam();
    auto target = shell("KEYS");
    ControlClient control(daemon.socket());
    std::string requests;
    for (int i = 0; i < flood.requests; ++i)
        requests += json{{"type", "keys"},
                         {"id", "k" + std::to_string(i)},
                         {"session", "KEYS"},
                         {"keys", json::array({"space", "backspace"})},
                         {"screen", json::array({std::string(flood.screen_bytes, ' ')})}}
                        .dump() +
                    "\n";
    control.send_raw(requests);
    int busy = 0;
    for (int i = 0; i < flood.requests; ++i) {
        const json keyed = control.next("keyed", 60s);
        ASSERT_FALSE(keyed.is_null()) << "answered " << i;
        busy += keyed.value("error", "") == "busy";
    }
    EXPECT_GE(busy, 1);
    answers(*target, "KEYS-SERVED");
}

INSTANTIATE_TEST_SUITE_P(Table, KeysFloods,
                         ::testing::Values(KeysFlood{"MoreRequestsThanTheQueueHolds", 100, 1},
                                           KeysFlood{"MoreScreenTextThanTheQueueHolds", 4,
                                                     server::session::key_screens_limit / 2 + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Prompt text counts against the session's input limit: for a program that reads nothing the
// daemon stops reading the connection instead of holding every prompt.
TEST_F(Budgets, PromptsForAProgramThatDoesNotReadHoldTheConnectionsReading) {
    auto target = shell("STUCK");
    target->type("stty raw -echo; echo SLE''EPING; exec sleep 100000\r");
    ASSERT_TRUE(target->output_until("SLEEPING"));
    Client control(daemon.socket());
    control.send("{\"role\":\"control\",\"protocol\":1}\n");
    std::string prompts;
    const std::string text(server::session::input_limit / 4, 't');
    for (int i = 0; i < 256; ++i)
        prompts += json{{"type", "prompt"}, {"id", std::to_string(i)}, {"session", "STUCK"}, {"text", text},
                        {"submit", false}}
                       .dump() +
                   "\n";
    EXPECT_LT(send_until_refused(control.fd(), prompts), prompts.size() / 4) << "the daemon took every prompt";
    ControlClient other(daemon.socket());
    EXPECT_FALSE(other.opening.empty());
    auto quiet = shell("QUIET");
    answers(*quiet, "WHILE-PROMPTS-WAIT");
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

// Hook connections past the bound in flight are refused: their message is never delivered.
TEST_F(Budgets, HookMessagesPastTheBoundInFlightAreRefused) {
    auto target = shell("HOOKED");
    ControlClient control(daemon.socket());
    // Held connections end at the daemon's read deadline: a round counts only when every one
    // of them was still held after the refused message.
    std::optional<std::string> refused;
    for (int round = 0; round < 5 && !refused; ++round) {
        std::vector<std::unique_ptr<Client>> held;
        for (std::size_t i = 0; i < server::HookWork::max_messages; ++i) {
            held.push_back(std::make_unique<Client>(daemon.hooks()));
            held.back()->send(json{{"agent", "claude"}, {"session", "HOOKED"}}.dump() + "\n");
        }
        const std::string message = "REFUSED-" + std::to_string(round);
        send_hook("HOOKED", message);
        if (std::none_of(held.begin(), held.end(), [](const auto& hold) { return ended_unread(hold->fd(), 0ms); }))
            refused = message;
        for (auto& hold : held) {
            ::shutdown(hold->fd(), SHUT_WR);
            EXPECT_TRUE(hold->closed_silently(20s));
        }
    }
    ASSERT_TRUE(refused);
    send_hook("HOOKED", "TAKEN-MESSAGE");
    for (;;) {
        const json hook = control.next("hook", 30s);
        ASSERT_FALSE(hook.is_null());
        auto bytes = server::base64_decode(hook.value("data", ""));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->find(*refused), std::string::npos);
        if (bytes->find("TAKEN-MESSAGE") != std::string::npos) break;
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
    json request;         // refused by the session, its id set for each
    const char* answer;   // the event that answers it
    const char* line;     // what the log says of a refusal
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
    ::testing::Values(
        RefusalFlood{"EmptyPrompts", json{{"type", "prompt"}, {"session", "REFUSING"}, {"text", ""}}, "prompted",
                     "不送文字"},
        RefusalFlood{"KeysForAnotherProgram",
                     json{{"type", "keys"}, {"session", "REFUSING"}, {"keys", json::array({"a"})}, {"expect", 1}},
                     "keyed", "没替用户按键"}),
    [](const auto& info) { return std::string(info.param.name); });
