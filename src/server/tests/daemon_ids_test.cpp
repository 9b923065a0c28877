// The ids clients give a real daemon, locally and from a paired device: a request's members and
// a hello's session id are bounded, a prompt's answer goes to its requester alone, and a client
// that names a session that ended lately is answered as its role is.
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"

#include <gtest/gtest.h>

using namespace tolvad_test;

namespace {

constexpr const char* refused_id = "会话 id 太长或有不许用的字符";

class DaemonIds : public ::testing::Test, protected LinkedDaemon {
protected:
    DaemonIds() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}) {}

    // The Mac's control connection, read up to now.
    void drain_mac() {
        request(R"({"type":"network_status"})");
        ASSERT_TRUE(next_event("network"));
    }
    // The Mac's next event of any type.
    json next_mac_event() {
        auto line = control_->line();
        return line ? json::parse(*line) : json();
    }

    TempDir work;
};

// A request with a member past its bound is refused where it is read, locally and from a
// device: one that names its id within the bound gets its kind's answer with "too-large" and
// that id, one whose id is past the bound gets none; the requester's next answer is that of
// its next request, and the Mac's connection, beside them, reads no answer meant for another.
TEST_F(DaemonIds, RequestsWithMembersPastTheirBoundAreRefusedWithTheirId) {
    auto phone = paired_device("IDS");
    const auto phone_control = open_control(*phone);
    ControlClient local(daemon_.socket());
    const std::string long_id(64 << 10, 'i');
    const std::string long_path(4097, 'p');
    const json unanswered[] = {
        {{"type", "prompt"}, {"id", long_id}, {"session", "NONE"}, {"text", "x"}},
        {{"type", "keys"}, {"id", long_id}, {"session", "NONE"}, {"keys", {"a"}}},
        {{"type", "read_screen"}, {"id", long_id}, {"session", "NONE"}},
        {{"type", "close"}, {"session", long_id}},
    };
    struct Refused {
        json request;
        std::string answer;  // its type
    };
    const Refused refused[] = {
        {{{"type", "prompt"}, {"id", "P"}, {"session", long_id}, {"text", "x"}}, "prompted"},
        {{{"type", "prompt"}, {"id", "P"}, {"session", "NONE"}, {"text", std::string((1 << 20) + 1, 'x')}}, "prompted"},
        {{{"type", "keys"}, {"id", "K"}, {"session", "NONE"}, {"keys", json(std::vector<std::string>(4097, "a"))}},
         "keyed"},
        {{{"type", "read_screen"}, {"id", "S"}, {"session", long_id}}, "screen"},
        {{{"type", "transcript_open"}, {"id", "T"}, {"session", "NONE"}, {"agent", "claude"}, {"path", long_path}},
         "transcript_error"},
        {{{"type", "transcript_image"}, {"id", "I"}, {"session", "NONE"}, {"path", long_path}, {"at", 0}, {"index", 0}},
         "transcript_image"},
        {{{"type", "drop"}, {"id", "D"}, {"session", "NONE"}, {"name", "a"}, {"data", std::string(27962032, 'A')}},
         "dropped"},
        {{{"type", "complete"}, {"id", "C"}, {"session", "NONE"}, {"kind", "file"}, {"query", long_path}},
         "completions"},
        {{{"type", "create"}, {"id", "N"}, {"project", "P"}, {"directory", long_path}}, "create_result"},
    };
    std::string requests;
    for (const auto& request : unanswered) requests += request.dump() + "\n";
    for (const auto& [request, answer] : refused) requests += request.dump() + "\n";
    requests += json{{"type", "prompt"}, {"id", "SHORT"}, {"session", "NONE"}, {"text", "x"}}.dump() + "\n";
    drain_mac();

    // The answers a connection reads, by id, in order, up to the one for "SHORT".
    auto expect_refusals = [&](auto next_answer) {
        for (const auto& [request, type] : refused) {
            SCOPED_TRACE(request.dump().substr(0, 120));
            const json answer = next_answer();
            EXPECT_EQ(answer.value("type", ""), type) << answer.dump().substr(0, 200);
            EXPECT_EQ(answer.value("id", ""), request.at("id"));
            EXPECT_EQ(answer.value("error", ""), "too-large");
        }
        const json last = next_answer();
        EXPECT_EQ(last.value("id", ""), "SHORT") << last.dump().substr(0, 200);
        EXPECT_EQ(last.value("error", ""), "no-session");
    };
    const std::set<std::string> answers = {"prompted",         "keyed",   "screen",      "transcript_error",
                                           "transcript_image", "dropped", "completions", "create_result"};

    local.send_raw(requests);
    expect_refusals([&] { return local.next_of(answers); });

    phone->send(phone_control, requests);
    expect_refusals([&] {
        while (auto line = phone->line(phone_control, Testing::patience)) {
            json event = json::parse(*line);
            if (answers.contains(event.value("type", ""))) return event;
        }
        return json();
    });

    // Every answer above is out: the first event the Mac reads now is the layout it sets.
    request(R"({"type":"layout","projects":[{"id":"P","name":"p","path":"/p","sessions":[]}]})");
    const json mac = next_mac_event();
    EXPECT_EQ(mac.value("type", ""), "layout") << mac.dump().substr(0, 200);
}

// A hello whose session id is too long or holds characters outside the ids' alphabet is refused
// for every role, before anything is made of it (past the hello's own bound the hello is not
// read at all, and the connection closes unanswered); a session under the daemon's own kind of
// id opens beside them, and an opening lists only it.
TEST_F(DaemonIds, HellosWithSessionIdsPastTheBoundAreRefusedForEveryRole) {
    const std::string uuid = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    AttachClient good(daemon_.socket(), attach_hello(uuid, sh_create(work.path())));
    ASSERT_TRUE(good.attached()) << good.reply.dump();
    const std::string ids[] = {
        std::string(129, 'A'), std::string(256, 'A'), std::string(1 << 20, 'A'), "a b", "../up", "x\"y", ""};
    for (const auto& id : ids) {
        SCOPED_TRACE(id.substr(0, 20));
        const json refused = id.size() > 256 ? json() : json({{"type", "error"}, {"message", refused_id}});
        for (const bool watch : {false, true}) {
            AttachClient client(daemon_.socket(), attach_hello(id, watch ? json() : sh_create(work.path()), watch));
            EXPECT_EQ(client.reply, refused);
        }
    }
    auto phone = paired_device("HELLOS");
    const auto attach = phone->open_stream(attach_hello(std::string(129, 'A')).dump() + "\n");
    const auto reply = phone->line(attach);
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply), json({{"type", "error"}, {"message", refused_id}}));

    ControlClient opening(daemon_.socket());
    const auto sessions = std::find_if(opening.opening.begin(), opening.opening.end(),
                                       [](const json& event) { return event.value("type", "") == "sessions"; });
    ASSERT_NE(sessions, opening.opening.end());
    ASSERT_EQ(sessions->at("sessions").size(), 1u);
    EXPECT_EQ(sessions->at("sessions")[0].at("id"), uuid);
    good.type("echo STILL-$((6*7))\r");
    EXPECT_TRUE(good.output_until("STILL-42"));
}

// A session that ended lately is told as its end only to its own local client coming back
// without a create record (tested with the sessions); a watcher, local or on a device, is told
// there is no such session, as for any unknown id.
TEST_F(DaemonIds, AWatcherOfASessionThatEndedIsToldThereIsNone) {
    {
        AttachClient shell(daemon_.socket(), attach_hello("ENDED", sh_create(work.path())));
        ASSERT_TRUE(shell.attached());
        shell.type("exit 7\r");
        ASSERT_EQ(shell.exit_status(), 7);
    }
    ASSERT_TRUE(next_event("exited"));
    const json no_session = {{"type", "error"}, {"message", "没有这个会话"}};
    AttachClient watcher(daemon_.socket(), attach_hello("ENDED", nullptr, true));
    EXPECT_EQ(watcher.reply, no_session);
    auto phone = paired_device("ENDED");
    const auto attach = phone->open_stream(attach_hello("ENDED", nullptr, true).dump() + "\n");
    const auto reply = phone->line(attach);
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(*reply), no_session);
    AttachClient back(daemon_.socket(), attach_hello("ENDED"));
    EXPECT_EQ(back.exit_status(), 7);
}

}  // namespace
