// Every request kind a real daemon knows, sent by a hostile client locally and from a paired
// device with each member at its bound and many copies at once, each copy its own request of
// a session that reads nothing: the daemon stays within its budget, and beside the flood
// another session echoes and a fresh connection opens. And the
// screens of a large session asked for again and again by connections that read slowly.
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"

#include "server/control/answers.h"
#include "server/protocol/bounds.h"
#include "server/protocol/control_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

using namespace tolvad_test;

namespace {

namespace schema = protocol::schema;
using protocol::ControlRequest;

// A record with every string and list member at its bound (a list's first element at its
// own bounds, the others empty), numbers and flags as they start.
template <class T>
T at_bound();

template <class X>
void fill(X&, const schema::Bound&) {}
void fill(std::string& text, const schema::Bound& bound) { text.assign(bound.bytes, 'A'); }
void fill(std::vector<std::string>& list, const schema::Bound& bound) {
    list.assign(bound.items, std::string(bound.bytes, 'A'));
}
template <protocol::RecordType R>
void fill(R& record, const schema::Bound&) {
    record = at_bound<R>();
}
template <protocol::RecordType R>
void fill(std::vector<R>& list, const schema::Bound& bound) {
    list.assign(bound.items, R{});
    if (!list.empty()) list.front() = at_bound<R>();
}
template <class X>
void fill(std::optional<X>& member, const schema::Bound& bound) {
    member.emplace();
    fill(*member, bound);
}

template <class T>
T at_bound() {
    T value{};
    std::apply([&](const auto&... field) { (fill(value.*field.member, field.bound), ...); }, T::fields());
    return value;
}

struct Kind {
    std::string type;
    std::string line;  // with its line feed
};

// Every alternative of the protocol's request, at its bounds.
std::vector<Kind> every_kind_at_bound() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<Kind>{
            Kind{std::string(ControlRequest::tags[I]),
                 ControlRequest{ControlRequest::Value(std::in_place_index<I>,
                                                      at_bound<std::variant_alternative_t<I, ControlRequest::Value>>())}
                         .serialize() +
                     "\n"}...};
    }(std::make_index_sequence<std::variant_size_v<ControlRequest::Value>>{});
}

// Copies of a kind sent at once: past the tasks a connection may have in flight, and no more
// than a few times the largest answer room for the longest lines.
std::size_t copies_of(const Kind& kind) {
    const std::size_t most = 3 * server::ConnectionAnswers::in_flight_limit;
    return std::clamp<std::size_t>((96u << 20) / kind.line.size(), 2, most);
}

// The copies of a kind, each with an id of its own at the id's bound, so that none replaces
// another, and naming `session` (but a close, which would end it for the kinds after).
std::string flood_of(const Kind& kind, const std::string& session) {
    json request = json::parse(kind.line);
    if (kind.type != "close" && request.contains("session")) request["session"] = session;
    std::string flood;
    for (std::size_t copy = copies_of(kind); copy > 0; --copy) {
        if (request.contains("id")) {
            const std::string number = std::to_string(copy);
            request["id"] = std::string(protocol::bounds::id.bytes - number.size(), 'A') + number;
        }
        flood += request.dump() + "\n";
    }
    return flood;
}

// A request always answered, in order after those before it.
std::string mark(const std::string& id) {
    return json{{"type", "keys"}, {"id", id}, {"session", "NONE"}, {"keys", json::array()}}.dump() + "\n";
}

// What the daemon may grow by under a flood: its output budget, what it holds of the longest
// request (its line, the value read from it and the request: three times 28 MiB) and slack
// for the allocator.
constexpr long flood_margin_kib = (64 + 3 * 28 + 128) * 1024;

class ControlRequests : public ::testing::Test, protected LinkedDaemon {
protected:
    ControlRequests() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}) {}

    std::unique_ptr<AttachClient> shell(const std::string& id, int cols = 80, int rows = 24) {
        auto client = std::make_unique<AttachClient>(
            daemon_.socket(), attach_hello(id, sh_create(work.path()), false, false, cols, rows));
        EXPECT_TRUE(client->attached()) << client->reply.dump();
        return client;
    }
    static void echoes(AttachClient& client, const std::string& word) {
        client.type("echo " + word + "-$((6*7))\r");
        EXPECT_TRUE(client.output_until(word + "-42")) << word;
    }
    void opens_fresh() {
        ControlClient opening(daemon_.socket());
        ASSERT_FALSE(opening.opening.empty());
        EXPECT_EQ(opening.opening.back().value("type", ""), "devices_pending");
    }

    TempDir work;
};

TEST_F(ControlRequests, EveryKindAtItsBoundsManyTimesOverLeavesTheDaemonWithinItsBudget) {
    auto innocent = shell("INNOCENT");
    echoes(*innocent, "BEFORE");
    auto target = shell("TARGET");
    echoes(*target, "STILL");
    target->type("exec sleep 1000000\r");
    auto phone = paired_device("FLOOD");
    const auto phone_control = open_control(*phone);
    ControlClient local(daemon_.socket());
    const long before = resident_kib(daemon_.process().pid());
    PeakMemory peak(daemon_.process().pid());

    // The device first: the local pass switches the direct link off.
    for (const bool from_device : {true, false}) {
        for (const auto& kind : every_kind_at_bound()) {
            // Ending the daemon is what a local shutdown asks for.
            if (!from_device && kind.type == "shutdown") continue;
            SCOPED_TRACE((from_device ? "device " : "local ") + kind.type);
            std::string flood = flood_of(kind, "TARGET");
            const std::string id = "MARK-" + kind.type;
            flood += mark(id);
            bool marked = false;
            if (from_device) {
                phone->send(phone_control, flood);
                while (!marked) {
                    auto line = phone->line(phone_control, Testing::patience);
                    ASSERT_TRUE(line) << "the device's stream ended";
                    marked = json::parse(*line).value("id", "") == id;
                }
            } else {
                std::thread sending([&] { local.send_raw(flood); });
                while (!marked) {
                    const json answer = local.next("keyed");
                    if (answer.is_null()) break;
                    marked = answer.value("id", "") == id;
                }
                sending.join();
                ASSERT_TRUE(marked) << "the local connection ended";
            }
            echoes(*innocent, "BESIDE-" + kind.type);
        }
        opens_fresh();
    }
    EXPECT_LT(peak.kib() - before, flood_margin_kib) << "grew by " << (peak.kib() - before) / 1024 << " MiB";
    echoes(*innocent, "AFTER");
}

// The screen of one large session asked for twice over by many local connections and device
// streams at once: every request is answered with the screen, none "busy" (the second waits
// for the first), and the session echoes beside them.
TEST_F(ControlRequests, ManyReadersOfOneScreenEachAskingTwiceAreAllAnsweredWithIt) {
    auto big = shell("BIG", 1000, 500);
    {
        std::ofstream screen(work.path() / "screen.txt");
        for (int line = 0; line < 500; ++line) screen << std::string(999, 'w') << "\n";
    }
    big->type("cat screen.txt; echo SHO''WN\r");
    ASSERT_TRUE(big->output_until("SHOWN"));
    const auto twice = [](const std::string& prefix) {
        std::string requests;
        for (const std::string& id : {prefix + "first", prefix + "second"})
            requests += json{{"type", "read_screen"}, {"id", id}, {"session", "BIG"}}.dump() + "\n";
        return requests;
    };
    constexpr int connections = 16, streams = 8;
    std::vector<std::unique_ptr<ControlClient>> readers;
    for (int c = 0; c < connections; ++c) {
        readers.push_back(std::make_unique<ControlClient>(daemon_.socket()));
        readers.back()->send_raw(twice(std::to_string(c) + "-"));
    }
    auto phone = paired_device("SCREENS");
    std::vector<std::uint32_t> phone_streams;
    for (int s = 0; s < streams; ++s) {
        phone_streams.push_back(open_control(*phone));
        phone->send(phone_streams.back(), twice("d" + std::to_string(s) + "-"));
    }
    echoes(*big, "BESIDE");

    const auto shown = [](const json& answer) {
        return answer.value("text", "").find(std::string(999, 'w')) != std::string::npos;
    };
    // Both of a reader's answers, in either order.
    const auto both_shown = [&](const std::string& prefix, const std::function<json()>& next) {
        std::set<std::string> ids;
        for (int answer = 0; answer < 2; ++answer) {
            const json screen = next();
            ids.insert(screen.value("id", ""));
            EXPECT_TRUE(shown(screen)) << prefix << screen.value("error", " no screen");
        }
        EXPECT_EQ(ids, (std::set<std::string>{prefix + "first", prefix + "second"}));
    };
    for (int c = 0; c < connections; ++c)
        both_shown(std::to_string(c) + "-", [&] { return readers[c]->next("screen"); });
    for (int s = 0; s < streams; ++s)
        both_shown("d" + std::to_string(s) + "-", [&] {
            while (auto line = phone->line(phone_streams[s], Testing::patience))
                if (json answer = json::parse(*line); answer.value("type", "") == "screen") return answer;
            return json();
        });
    echoes(*big, "AFTER");
}

// A screen text of a 1000 by 500 session is a megabyte: connections that ask for it over and
// over, past what a connection has in flight, and read slowly are answered one screen at a
// time each, the others waiting their turn, and the daemon holds no more than a few of them.
TEST_F(ControlRequests, ScreensAskedForAgainAndAgainAreAnsweredOneAtATimeForEachConnection) {
    auto innocent = shell("INNOCENT");
    auto big = shell("BIG", 1000, 500);
    {
        std::string row;
        for (int col = 0; col < 999; ++col) row += "\u00e9";
        std::ofstream screen(work.path() / "screen.txt");
        for (int line = 0; line < 500; ++line) screen << row << "\n";
    }
    big->type("cat screen.txt; echo SHO''WN\r");
    ASSERT_TRUE(big->output_until("SHOWN"));
    const long before = resident_kib(daemon_.process().pid());
    PeakMemory peak(daemon_.process().pid());

    constexpr int connections = 3;
    constexpr int requests = 3 * server::ConnectionAnswers::in_flight_limit;
    std::vector<std::unique_ptr<ControlClient>> readers;
    for (int c = 0; c < connections; ++c) {
        readers.push_back(std::make_unique<ControlClient>(daemon_.socket()));
        std::string flood;
        for (int i = 0; i < requests; ++i)
            flood +=
                json{{"type", "read_screen"}, {"id", std::to_string(c) + "-" + std::to_string(i)}, {"session", "BIG"}}
                    .dump() +
                "\n";
        readers.back()->send_raw(flood);
    }
    // Nobody reads them yet: the session and another connection are served meanwhile.
    echoes(*innocent, "WHILE-UNREAD");
    opens_fresh();
    auto phone = paired_device("SCREENS");
    const auto phone_control = open_control(*phone);
    std::string device_flood;
    for (int i = 0; i < requests; ++i)
        device_flood +=
            json{{"type", "read_screen"}, {"id", "d-" + std::to_string(i)}, {"session", "BIG"}}.dump() + "\n";
    phone->send(phone_control, device_flood);
    echoes(*innocent, "WHILE-DEVICE");

    // Each request is answered once, with the screen.
    auto answered = [&](const std::string& prefix, const std::function<json()>& next_screen) {
        std::set<std::string> ids;
        for (int i = 0; i < requests; ++i) {
            const json answer = next_screen();
            ASSERT_FALSE(answer.is_null()) << prefix << " answer " << i;
            ids.insert(answer.value("id", ""));
            EXPECT_TRUE(answer.contains("text")) << answer.dump();
        }
        EXPECT_EQ(ids.size(), static_cast<std::size_t>(requests));
    };
    for (int c = 0; c < connections; ++c) answered(std::to_string(c) + "-", [&] { return readers[c]->next("screen"); });
    answered("d-", [&] {
        while (auto line = phone->line(phone_control, Testing::patience)) {
            json answer = json::parse(*line);
            if (answer.value("type", "") == "screen") return answer;
        }
        return json();
    });
    EXPECT_LT(peak.kib() - before, flood_margin_kib) << "grew by " << (peak.kib() - before) / 1024 << " MiB";
    echoes(*innocent, "AFTER");
}

}  // namespace
