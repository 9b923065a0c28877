// A real tolvad with its direct link switched on, reached by the shared initiator over
// loopback TCP: pairing, reconnecting, streams, and the refusals of the handshake.

#include "base/base64.h"
#include "server/core/descriptor_room.h"
#include "server/network/byte_pipe.h"
#include "server/network/link_connection.h"
#include "server/runtime/output_budget.h"
#include "server/tests/files_fixture.h"
#include "server/tests/network_linked_daemon.h"
#include "server/tests/session_clients.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace tolvad_test;
using machine_link::Bytes;
using machine_link::KeyPair;
using machine_link::LinkFailure;
using machine_link::Pairing;

namespace {

Bytes unbase64(const std::string& text) {
    const auto bytes = base::base64_decode(text).value_or("");
    return Bytes(bytes.begin(), bytes.end());
}

class DaemonLinkTest : public ::testing::Test, protected LinkedDaemon {
protected:
    // Waits until the status lists this many open links (those in their handshake included).
    bool wait_for_links(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            request(R"({"type":"network_status"})");
            auto status = next_event("network");
            if (!status) return false;
            if (status->dump().find("\"connected\"") == std::string::npos) return false;
            if (connected_count(*status) == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static std::size_t connected_count(const nlohmann::json& event) {
        if (event.contains("connected")) return event["connected"].size();
        for (const auto& member : event) {
            if (member.is_object() && member.contains("connected")) return member["connected"].size();
        }
        return 0;
    }

    // A device paired with a fresh offer once the layout holds one project with session "S1".
    std::unique_ptr<LinkClient> paired_beside_one_session(const std::string& offer_id) {
        request(
            R"({"type":"layout","projects":[{"id":"P","name":"p","path":"/p","sessions":[{"id":"S1","name":"one"}]}]})");
        if (!next_event("layout")) throw std::runtime_error("no layout");
        return paired_device(offer_id);
    }

    nlohmann::json stored_devices() {
        std::ifstream file(daemon_.dir() / "network.json");
        return nlohmann::json::parse(file).at("devices");
    }
};

}  // namespace

TEST_F(DaemonLinkTest, PairsOnceThenReconnectsAndServesStreams) {
    const auto phone = KeyPair::generate();
    const Bytes secret(32, 0x5A);
    offer("OFFER-1", secret);

    std::string device;
    {
        LinkClient pairing(port_, options(phone, Pairing{"OFFER-1", secret}));
        ASSERT_TRUE(pairing.handshake());
        device = pairing.link().welcome()->device;
        EXPECT_EQ(device.size(), 36u);
        EXPECT_FALSE(pairing.link().welcome()->hostname.empty());
        // The first ping commits the pairing.
        auto paired = next_event("device_paired");
        ASSERT_TRUE(paired);
        EXPECT_NE(paired->dump().find(device), std::string::npos);
    }
    auto devices = stored_devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].at("id"), device);
    EXPECT_EQ(devices[0].at("name"), "Test Phone");
    EXPECT_EQ(unbase64(devices[0].at("public_key")), Bytes(phone.public_key.begin(), phone.public_key.end()));

    // The offer was used up: a second pairing with it is refused.
    {
        LinkClient again(port_, options(KeyPair::generate(), Pairing{"OFFER-1", secret}));
        EXPECT_FALSE(again.handshake());
        EXPECT_EQ(again.link().failure(), LinkFailure::refused);
    }

    // Two handshakes with one offer at once: only one of them pairs.
    const Bytes other_secret(32, 0x6B);
    offer("OFFER-2", other_secret);
    {
        LinkClient first(port_, options(KeyPair::generate(), Pairing{"OFFER-2", other_secret}));
        LinkClient second(port_, options(KeyPair::generate(), Pairing{"OFFER-2", other_secret}));
        ASSERT_TRUE(first.handshake());
        ASSERT_TRUE(next_event("device_paired"));
        if (second.handshake()) {
            EXPECT_TRUE(second.transport_closed());
        }
    }
    EXPECT_EQ(stored_devices().size(), 2u);

    LinkClient link(port_, options(phone));
    ASSERT_TRUE(link.handshake());
    EXPECT_EQ(link.link().welcome()->device, device);

    const auto control = link.open_stream(R"({"role":"control","protocol":1})"
                                          "\n");
    EXPECT_EQ(control, 1u);
    auto welcome = link.line(control);
    ASSERT_TRUE(welcome);
    EXPECT_NE(welcome->find(R"("type":"welcome")"), std::string::npos);
    // The greeting ends with the devices waiting for approval.
    for (auto line = link.line(control); line; line = link.line(control)) {
        if (line->find(R"("type":"devices_pending")") != std::string::npos) break;
    }

    // What only the Mac's own application may ask is refused to a device: no answer, and
    // the daemon keeps running.
    link.send(control, R"({"type":"network_status"})"
                       "\n");
    link.send(control, R"({"type":"shutdown"})"
                       "\n");
    EXPECT_FALSE(link.line(control, std::chrono::milliseconds(500)));
    EXPECT_TRUE(daemon_.process().running());

    // A second stream gets its own connection; the link's other streams go on.
    const auto workspace = link.open_stream(R"({"role":"workspace","protocol":1,"request":{"op":"stamp","path":"/"}})"
                                            "\n");
    EXPECT_EQ(workspace, 3u);
    EXPECT_TRUE(link.stream_ended(workspace));
    EXPECT_EQ(link.link().state(), Initiator::State::open);
    link.link().close_stream(control);
}

TEST_F(DaemonLinkTest, RefusesWhatTheHandshakeDoesNotAdmit) {
    const Bytes secret(32, 0x11);
    offer("LIVE", secret);
    offer("STALE", secret, 0);

    struct Case {
        const char* what;
        std::optional<Pairing> pairing;
        LinkFailure expected;
    };
    const std::vector<Case> cases{
        {"unknown key", std::nullopt, LinkFailure::refused},
        {"wrong psk", Pairing{"LIVE", Bytes(32, 0x12)}, LinkFailure::rejected},
        {"stale offer", Pairing{"STALE", secret}, LinkFailure::refused},
        {"unknown offer", Pairing{"NONE", secret}, LinkFailure::refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LinkClient client(port_, options(KeyPair::generate(), c.pairing));
        EXPECT_FALSE(client.handshake());
        EXPECT_EQ(client.link().failure(), c.expected);
    }
    // The wrong psk did not use the offer up.
    LinkClient right(port_, options(KeyPair::generate(), Pairing{"LIVE", secret}));
    EXPECT_TRUE(right.handshake());
}

TEST_F(DaemonLinkTest, ASeventeenthHandshakeTakesTheOldestStalledPlace) {
    const Bytes secret(32, 0x22);
    const std::string offered = offer("BUSY", secret);
    // Four from each of four addresses hold every place without a word.
    std::vector<base::Fd> silent;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 4; ++i) silent.emplace_back(connect_tcp(port_, source));
    ASSERT_TRUE(wait_for_links(16));
    LinkClient seventeenth(port_, options(KeyPair::generate(), Pairing{offered, secret}));
    EXPECT_TRUE(seventeenth.handshake());
    silent.clear();
    // Once they are gone, handshakes are admitted as before.
    LinkClient later(port_, options(KeyPair::generate(), Pairing{offer("LATER", secret), secret}));
    EXPECT_TRUE(later.handshake());
}

TEST_F(DaemonLinkTest, StalledConnectionsFromOneAddressLeaveOthersAbleToConnect) {
    const Bytes secret(32, 0x44);
    offer("STALL", secret);
    std::vector<base::Fd> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.emplace_back(connect_tcp(port_, "127.0.0.2"));
        ::send(stalled.back().get(), "tolva/1 pair\n", 13, MSG_NOSIGNAL);  // the first line, then nothing
    }
    const auto started = std::chrono::steady_clock::now();
    LinkClient device(port_, options(KeyPair::generate(), Pairing{"STALL", secret}));
    EXPECT_TRUE(device.handshake());

    auto closed = [&] {
        return std::count_if(stalled.begin(), stalled.end(), [](const base::Fd& fd) {
            char byte;
            return ::recv(fd.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
        });
    };
    // Past four they were turned away at once; the four kept end well before the handshake limit.
    const auto refusals_seen = std::chrono::steady_clock::now() + 1s;
    while (closed() < 12 && std::chrono::steady_clock::now() < refusals_seen) std::this_thread::sleep_for(10ms);
    if (std::chrono::steady_clock::now() - started < 1500ms) {
        EXPECT_EQ(closed(), 12);
    }
    while (closed() < 16 && std::chrono::steady_clock::now() - started < 20s) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(closed(), 16);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
}

TEST_F(DaemonLinkTest, RenamesAndClosesFromADeviceBecomeEditsForTheMac) {
    request(
        R"({"type":"layout","projects":[{"id":"P","name":"p","path":"/p","sessions":[{"id":"S1","name":"one"},{"id":"S2","name":"two"}]}]})");
    ASSERT_TRUE(next_event("layout"));
    // A rename from the Mac itself records nothing.
    request(R"({"type":"rename","session":"S1","name":"local"})");

    const auto phone = KeyPair::generate();
    const Bytes secret(32, 0x33);
    offer("EDITS", secret);
    LinkClient link(port_, options(phone, Pairing{"EDITS", secret}));
    ASSERT_TRUE(link.handshake());
    const auto control = open_control(link);

    link.send(control, R"({"type":"rename","session":"S1","name":"  from the phone  "})"
                       "\n");
    auto edit = next_event("session_edit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->at("session"), "S1");
    EXPECT_EQ(edit->at("change"), "rename");
    EXPECT_EQ(edit->at("name"), "from the phone");
    auto layout = next_event("layout");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->at("projects")[0].at("sessions")[0].at("name"), "from the phone");

    // The device sees the layout change, never the edit itself.
    auto device_layout = [&] {
        std::optional<std::string> seen;
        for (auto line = link.line(control); line; line = link.line(control)) {
            if (line->find(R"("type":"session_edit")") != std::string::npos) ADD_FAILURE() << *line;
            if (line->find(R"("type":"layout")") != std::string::npos) {
                seen = line;
                break;
            }
        }
        return seen;
    };
    auto seen = device_layout();
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->find("from the phone"), std::string::npos);

    link.send(control, R"({"type":"close","session":"S2"})"
                       "\n");
    auto closed = next_event("session_edit");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->at("change"), "close");
    ASSERT_TRUE(next_event("layout"));
    seen = device_layout();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->find("S2"), std::string::npos);

    // A device may not report an edit as done; the Mac may.
    const auto first_id = edit->at("id").get<std::string>();
    link.send(control, R"({"type":"session_edit_done","id":")" + first_id + "\"}\n");
    EXPECT_FALSE(link.line(control, std::chrono::milliseconds(300)));
    auto stored = [&] {
        std::ifstream file(daemon_.dir() / "edits.json");
        return nlohmann::json::parse(file);
    };
    EXPECT_EQ(stored().size(), 2u);
    request(R"({"type":"session_edit_done","id":")" + first_id + "\"}");
    request(R"({"type":"network_status"})");
    ASSERT_TRUE(next_event("network"));
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].at("session"), "S2");
}

// A device renaming one session as fast as it sends: the Mac's connection is sent the layout a
// few times, not once for each rename, the newest each time, and the last name is the one sent
// last and stored.
TEST_F(DaemonLinkTest, ADevicesFloodOfRenamesIsSentAndStoredAsItsNewestAFewTimes) {
    auto phone = paired_beside_one_session("RENAMES");
    const auto control = open_control(*phone);
    constexpr int renames = 2000;
    std::string flood;
    for (int i = 1; i <= renames; ++i)
        flood += R"({"type":"rename","session":"S1","name":"n)" + std::to_string(i) + "\"}\n";
    phone->send(control, flood);

    const std::string last = "n" + std::to_string(renames);
    int layouts = 0;
    for (std::string named; named != last; ++layouts) {
        const auto layout = next_event("layout");
        ASSERT_TRUE(layout) << "after " << layouts << " layouts";
        named = layout->at("projects")[0].at("sessions")[0].value("name", "");
    }
    EXPECT_LT(layouts, renames / 10);
    const auto stored = nlohmann::json::parse(files_test::read_file(daemon_.dir() / "layout.json"));
    EXPECT_EQ(stored[0].at("sessions")[0].at("name"), last);
    const auto edits = nlohmann::json::parse(files_test::read_file(daemon_.dir() / "edits.json"));
    EXPECT_EQ(edits[0].at("name"), last);
}

TEST_F(DaemonLinkTest, AddressesAreAnnouncedWhileTheLinkIsOn) {
    auto announced = next_event("addresses");
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->at("addresses"), nlohmann::json::array());  // no network chosen: loopback only
    EXPECT_EQ(announced->at("port"), port_);

    // The opening sequence names them after the layout.
    auto opening_types = [&] {
        Client other(daemon_.socket());
        other.send(R"({"role":"control","protocol":1})"
                   "\n");
        std::vector<std::string> types;
        while (auto line = other.line()) {
            types.push_back(nlohmann::json::parse(*line).at("type"));
            if (types.back() == "devices_pending") break;
        }
        return types;
    };
    EXPECT_EQ(opening_types(),
              (std::vector<std::string>{"welcome", "sessions", "layout", "addresses", "replayed", "devices_pending"}));

    // Switched off: no event, and no addresses for new connections.
    request(R"({"type":"network_enable","enabled":false})");
    ASSERT_TRUE(next_event("network"));
    request(R"({"type":"network_status"})");
    while (auto line = control_->line()) {
        const auto type = nlohmann::json::parse(*line).at("type");
        EXPECT_NE(type, "addresses");
        if (type == "network") break;
    }
    EXPECT_EQ(opening_types(),
              (std::vector<std::string>{"welcome", "sessions", "layout", "replayed", "devices_pending"}));

    // On again, on another port: announced again.
    const auto other_port = free_port();
    request(R"({"type":"network_enable","enabled":true,"port":)" + std::to_string(other_port) + "}");
    announced = next_event("addresses");
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->at("port"), other_port);
}

// Spread over streams of its own: the limit is the daemon's, not a connection's.
TEST_F(DaemonLinkTest, AFloodOfRefusedRequestsFromADeviceLeavesAFewLogLines) {
    auto link = paired_beside_one_session("REFUSED");
    std::string flood;
    for (int i = 0; i < 2000; ++i)
        flood += R"({"type":"layout","projects":[]})"
                 "\n";
    std::uint32_t control = 0;
    for (int round = 0; round < 10; ++round) {
        control = open_control(*link);
        link->send(control, flood);
    }
    link->send(control, R"({"type":"rename","session":"S1","name":"after"})"
                        "\n");
    ASSERT_TRUE(next_event("session_edit"));
    std::ifstream file(daemon_.dir() / "tolvad.log");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t said = 0;
    for (std::size_t at = 0; (at = log.find("手机连过来的不能设 layout", at)) != std::string::npos; ++at) ++said;
    EXPECT_GE(said, 1u);
    EXPECT_LT(said, 200u);
}

TEST_F(DaemonLinkTest, AFloodOfUnknownRequestsFromADeviceLeavesAFewLogLines) {
    auto link = paired_beside_one_session("FLOOD");
    const auto control = open_control(*link);
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += "{\"type\":\"no-such-request\"}\n";
    for (int round = 0; round < 10; ++round) link->send(control, flood);
    // A request behind the flood shows that the daemon has read all of it.
    link->send(control, R"({"type":"rename","session":"S1","name":"after"})"
                        "\n");
    ASSERT_TRUE(next_event("session_edit"));
    std::ifstream file(daemon_.dir() / "tolvad.log");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t said = 0;
    for (std::size_t at = 0; (at = log.find("认不得的请求", at)) != std::string::npos; ++at) ++said;
    EXPECT_GE(said, 1u);
    EXPECT_LT(said, 200u);
}

// Links a device left open cannot keep it out: past its limit a new link takes the place of
// the device's oldest, and the others go on.
TEST_F(DaemonLinkTest, ADevicesNewLinksTakeThePlaceOfItsOldest) {
    const auto phone = KeyPair::generate();
    const Bytes secret(32, 0x5A);
    offer("OFFER-1", secret);
    {
        LinkClient pairing(port_, options(phone, Pairing{"OFFER-1", secret}));
        ASSERT_TRUE(pairing.handshake());
        ASSERT_TRUE(next_event("device_paired"));
    }
    ASSERT_TRUE(wait_for_links(0));
    constexpr std::size_t past = 2;
    std::vector<std::unique_ptr<LinkClient>> links;
    for (std::size_t i = 0; i < server::network::max_links_per_device + past; ++i) {
        links.push_back(std::make_unique<LinkClient>(port_, options(phone)));
        ASSERT_TRUE(links.back()->handshake()) << i;
    }
    for (std::size_t i = 0; i < past; ++i) EXPECT_TRUE(links[i]->transport_closed()) << i;
    ASSERT_TRUE(wait_for_links(server::network::max_links_per_device));
    for (std::size_t i = past; i < links.size(); ++i) {
        const auto control = links[i]->open_stream(R"({"role":"control","protocol":1})"
                                                   "\n");
        auto welcome = links[i]->line(control);
        ASSERT_TRUE(welcome) << i;
        EXPECT_NE(welcome->find(R"("type":"welcome")"), std::string::npos);
    }
}

namespace {

// The daemon's own limit on open descriptors: soft and hard.
std::pair<std::string, std::string> open_files_limit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with("Max open files")) continue;
        std::istringstream fields(line.substr(std::string_view("Max open files").size()));
        std::string soft, hard;
        fields >> soft >> hard;
        return {soft, hard};
    }
    return {};
}

}  // namespace

TEST(DaemonDescriptors, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit now{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    const rlim_t hard = std::min<rlim_t>(now.rlim_max, 4096);
    Daemon daemon({}, tolvad_program, DescriptorLimits{64, hard});
    const auto expected = std::to_string(hard);
    EXPECT_EQ(open_files_limit(daemon.process().pid()), std::pair(expected, expected));
}

namespace {

// Soft and hard limits alike, which the daemon cannot raise.
DescriptorLimits few_descriptors(rlim_t limit) { return {limit, limit}; }

// A linked daemon started with hardly more descriptors than the local reserve.
class DaemonWithFewDescriptors : public ::testing::Test, protected LinkedDaemon {
protected:
    DaemonWithFewDescriptors()
        : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}, tolvad_program, few_descriptors(server::local_descriptor_reserve + 8)) {
    }
};

}  // namespace

// With too few descriptors left a device's connection is closed before its handshake, while
// the Mac's own application still connects and starts sessions.
TEST_F(DaemonWithFewDescriptors, ConnectionsFromOutsideLeaveTheReserveToLocalOnes) {
    const Bytes secret(32, 0x5A);
    offer("OFFER-1", secret);
    LinkClient pairing(port_, options(KeyPair::generate(), Pairing{"OFFER-1", secret}));
    EXPECT_FALSE(pairing.handshake());
    EXPECT_TRUE(pairing.transport_closed());

    ControlClient local(daemon_.socket());
    EXPECT_FALSE(local.opening.empty());
    TempDir work;
    AttachClient shell(daemon_.socket(), attach_hello("LOCAL", sh_create(work.path())));
    ASSERT_TRUE(shell.attached()) << shell.reply.dump();
    shell.type("echo READY-$((6*7))\r");
    EXPECT_TRUE(shell.output_until("READY-42"));
}

namespace {

// A linked daemon with a project in a repository and a limit on descriptors that leaves
// devices room for a few sessions past the local reserve.
class DeviceOpenings : public ::testing::Test, protected LinkedDaemon {
protected:
    DeviceOpenings() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}, tolvad_program, few_descriptors(400)) {
        files_test::make_repository(project.path());
        const nlohmann::json listed{
            {"id", "P"}, {"name", "p"}, {"path", project.path().string()}, {"sessions", nlohmann::json::array()}};
        request(nlohmann::json{{"type", "layout"}, {"projects", {listed}}}.dump());
        if (!next_event("layout")) throw std::runtime_error("no layout");
    }

    static constexpr int most_sessions = 200;

    // Sessions the device opens in the project until one is refused, at most `most_sessions`.
    static int open_sessions_until_refused(LinkClient& device) {
        const auto control = open_control(device);
        for (int opened = 0; opened < most_sessions; ++opened) {
            const nlohmann::json create{{"type", "create"}, {"id", std::to_string(opened)}, {"project", "P"}};
            device.send(control, create.dump() + "\n");
            std::optional<nlohmann::json> result;
            while (!result) {
                const auto line = device.line(control, 60s);
                if (!line) return -1;
                auto event = nlohmann::json::parse(*line, nullptr, false);
                if (event.value("type", "") == "create_result") result = std::move(event);
            }
            if (!result->contains("session")) return opened;
        }
        return most_sessions;
    }

    nlohmann::json git_request() const {
        const std::vector<std::string> status{"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=all"};
        return {{"op", "git"}, {"dir", project.path().string()}, {"args", status}};
    }
    // A git run of the device's; the daemon's whole answer.
    files_test::Reply device_git(LinkClient& device) const {
        const auto stream = device.open_stream(
            nlohmann::json{{"role", "workspace"}, {"protocol", 1}, {"request", git_request()}}.dump() + "\n");
        EXPECT_TRUE(device.stream_ended(stream, 60s));
        return files_test::split_reply(device.received[stream]);
    }

    TempDir project;
};

class LinkBudget : public ::testing::Test, protected LinkedDaemon {
protected:
    LinkBudget() : LinkedDaemon({"TOLVA_SHELL=/bin/sh"}) {}
    TempDir work;
};

}  // namespace

// Two devices open sessions until each is refused, the first by its own share and the second
// by what the first left past the local reserve, and are refused git runs beside them: the
// Mac's own application still connects, opens a session and runs git.
TEST_F(DeviceOpenings, ADevicesSessionsAndGitRunsLeaveTheReserveToLocalOnes) {
    std::vector<std::unique_ptr<LinkClient>> devices;
    for (const std::string name : {"PHONE", "TABLET"}) {
        devices.push_back(paired_device(name, name));
        const int opened = open_sessions_until_refused(*devices.back());
        EXPECT_GT(opened, 0) << name;
        EXPECT_LT(opened, most_sessions) << name;
        EXPECT_EQ(device_git(*devices.back()).json, (nlohmann::json{{"error", "busy"}})) << name;
    }

    ControlClient local(daemon_.socket());
    EXPECT_FALSE(local.opening.empty());
    local.request({{"type", "create"}, {"id", "mac"}, {"project", "P"}});
    EXPECT_TRUE(local.next("create_result").contains("session"));
    AttachClient shell(daemon_.socket(), attach_hello("LOCAL", sh_create(project.path())));
    ASSERT_TRUE(shell.attached()) << shell.reply.dump();
    shell.type("echo READY-$((6*7))\r");
    EXPECT_TRUE(shell.output_until("READY-42"));
    files_test::Connection git(daemon_.socket());
    git.send_request(git_request());
    EXPECT_EQ(files_test::split_reply(git.receive()).json.value("status", -1), 0);
}

// A device's links whose streams watch a busy session and take nothing hold a little in each
// stream and more than the daemon's budget in all: links are ended, and the session's own
// client, which reads, gets every byte.
TEST_F(LinkBudget, LinksThatTakeNothingGoBeforeAReader) {
    AttachClient busy(daemon_.socket(), attach_hello("BUSY", sh_create(work.path())));
    ASSERT_TRUE(busy.attached()) << busy.reply.dump();
    busy.type("echo READY-$((6*7))\r");
    ASSERT_TRUE(busy.output_until("READY-42"));
    auto links = device_links(2);
    ASSERT_EQ(links.size(), 2u);
    busy.type("while :; do echo 'a line of output that goes on and on and on and on'; done\r");
    constexpr int streams_per_link = 250;
    static_assert(2 * streams_per_link * server::network::pipe_capacity > server::runtime::output_budget_limit);
    // The session's own client reads all the time, while the streams open too: it counts what it
    // takes once they are all open. A machine busy enough to hold the reader, or the daemon's
    // threads, from a processor for as long as a stop cannot tell it from a client that stopped.
    std::atomic<bool> streams_open = false;
    std::size_t taken = 0;
    bool ended = false;
    std::chrono::nanoseconds reader_held{};
    const ProcessorWaits daemon_waits(daemon_.process().pid(), 2 * server::runtime::stopped_after);
    std::thread reading([&] {
        while (taken < 2 * server::runtime::output_budget_limit) {
            const auto waited = waited_for_a_processor();
            auto frame = busy.frame(60s);
            reader_held = std::max(reader_held, waited_for_a_processor() - waited);
            if (!frame) return void(ended = true);
            if (const auto* output = std::get_if<protocol::AttachFrame::Output>(&frame->value); output && streams_open)
                taken += output->bytes.size();
        }
    });
    const std::string hello = attach_hello("BUSY", nullptr, false, true).dump() + "\n";
    for (auto& link : links)
        for (int i = 0; i < streams_per_link; ++i) link->open_stream(hello);
    streams_open = true;
    reading.join();
    const auto daemon_held = daemon_waits.most();
    const bool held = reader_held >= server::runtime::stopped_after || daemon_held >= server::runtime::stopped_after;
    auto in_ms = [](auto duration) { return std::chrono::duration_cast<std::chrono::milliseconds>(duration); };
    ASSERT_TRUE(!ended || held) << "the reader's output ended after " << taken << "; it was held at most "
                                << in_ms(reader_held) << ", the daemon at most " << in_ms(daemon_held);
    // The budget ends links until what the others hold fits in it, and one link's streams alone
    // may fit: at least one is ended. The shell stops first, so that a link left open runs dry.
    busy.type("\x03");
    const auto until = std::chrono::steady_clock::now() + 120s;
    const auto one_closed = [&] {
        return std::ranges::any_of(links, [](auto& link) { return link->transport_closed(100ms); });
    };
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < until) closed = one_closed();
    EXPECT_TRUE(closed);
}
