// The ids clients give a real daemon, locally and from a paired device: a request's ids and a
// hello's session id are bounded, a prompt's answer goes to its requester alone, and a client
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

// Every request carrying an id or a session id past the bound is refused on its connection,
// locally and from a device; the requester's next answer is that of its next request, and the
// Mac's connection, beside them, reads no answer meant for another.
TEST_F(DaemonIds, RequestsWithIdsPastTheBoundAreRefusedAndAnswersReachOnlyTheirRequester) {
    auto phone = paired_device("IDS");
    const auto phone_control = open_control(*phone);
    ControlClient local(daemon_.socket());
    const std::string long_id(64 << 10, 'i');
    const json refused[] = {
        {{"type", "prompt"}, {"id", long_id}, {"session", "NONE"}, {"text", "x"}},
        {{"type", "prompt"}, {"id", "p"}, {"session", long_id}, {"text", "x"}},
        {{"type", "keys"}, {"id", long_id}, {"session", "NONE"}, {"keys", {"a"}}},
        {{"type", "read_screen"}, {"id", long_id}, {"session", "NONE"}},
        {{"type", "close"}, {"session", long_id}},
    };
    std::string requests;
    for (const auto& request : refused) requests += request.dump() + "\n";
    const std::string answered =
        json{{"type", "prompt"}, {"id", "SHORT"}, {"session", "NONE"}, {"text", "x"}}.dump() + "\n" +
        json{{"type", "keys"}, {"id", "KEYS"}, {"session", "NONE"}, {"keys", {"a"}}}.dump() + "\n";
    drain_mac();

    local.send_raw(requests + answered);
    const json prompted = local.next("prompted");
    EXPECT_EQ(prompted.value("id", ""), "SHORT") << prompted.dump().substr(0, 200);
    EXPECT_EQ(prompted.value("error", ""), "no-session");
    EXPECT_EQ(local.next("keyed").value("id", ""), "KEYS");

    phone->send(phone_control, requests + answered);
    std::vector<json> phone_answers;
    while (phone_answers.size() < 2) {
        auto line = phone->line(phone_control, Testing::patience);
        ASSERT_TRUE(line);
        const json event = json::parse(*line);
        const std::string type = event.value("type", "");
        if (type == "prompted" || type == "keyed" || type == "screen") phone_answers.push_back(event);
    }
    EXPECT_EQ(phone_answers[0].value("id", ""), "SHORT");
    EXPECT_EQ(phone_answers[1].value("id", ""), "KEYS");

    // Every answer above is out: the first event the Mac reads now is the layout it sets.
    request(R"({"type":"layout","projects":[{"id":"P","name":"p","path":"/p","sessions":[]}]})");
    const json mac = next_mac_event();
    EXPECT_EQ(mac.value("type", ""), "layout") << mac.dump().substr(0, 200);
}

// A hello whose session id is too long or holds characters outside the ids' alphabet is refused
// for every role, before anything is made of it; a session under the daemon's own kind of id
// opens beside them, and an opening lists only it.
TEST_F(DaemonIds, HellosWithSessionIdsPastTheBoundAreRefusedForEveryRole) {
    const std::string uuid = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    AttachClient good(daemon_.socket(), attach_hello(uuid, sh_create(work.path())));
    ASSERT_TRUE(good.attached()) << good.reply.dump();
    const std::string ids[] = {std::string(129, 'A'), std::string(1 << 20, 'A'), "a b", "../up", "x\"y", ""};
    for (const auto& id : ids) {
        SCOPED_TRACE(id.substr(0, 20));
        for (const bool watch : {false, true}) {
            AttachClient client(daemon_.socket(), attach_hello(id, watch ? json() : sh_create(work.path()), watch));
            EXPECT_EQ(client.reply, json({{"type", "error"}, {"message", refused_id}}));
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
