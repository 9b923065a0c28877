/*
 * Checks how a network status is decoded from JSON and how its reachability follows from the
 * decoded fields. The decoding test starts from one minimal object, which it extends with optional
 * members or breaks in one member at a time. The reachability test fills a status by hand instead,
 * so a failure there points at the derivation and not at the decoder. The last test pins how an
 * address is put in or out of a range by its text.
 */
#include "TolvaCore/Json/JsonCoding.h"
#include "TolvaCore/Link/MachineNetworkStatus.h"

#include <gtest/gtest.h>

using Status = MachineNetworkStatus;

namespace {

// Holds just enough members to decode; lists such as addresses and interfaces are left out so a
// test can see them default to empty. A new object is built per call, so edits in one case don't
// reach the next.
nlohmann::json minimal() {
    return nlohmann::json::parse(R"({"type":"network","enabled":true,"port":7420,"listening":true,
                           "public_key":"PK","hostname":"mac","devices":[]})");
}

}  // namespace

TEST(MachineNetworkStatus, DecodesStrictlyWithEmptyListsForMissingOnes) {
    nlohmann::json full = minimal();
    full["devices"] = nlohmann::json::parse(
        R"([{"id":"d","name":"Phone","paired_at":1700000000.25,"last_seen":null,"platform":"ios"}])");
    full["relay"] = nlohmann::json::parse(R"({"url":"wss://r","connected":false})");
    full["interfaces"] = nlohmann::json::parse(R"([{"address":"10.0.0.2","interface":"en0","kind":"lan"}])");
    full["pending_devices"] = nlohmann::json::parse(R"([{"id":"p","name":"New","public_key":"AAAA"}])");
    const auto status = JsonCoding::decode<Status>(full);
    ASSERT_TRUE(status) << status.error().message.toStdString();
    ASSERT_EQ(status->devices.size(), 1u);
    // The fraction must survive: 1700000000.25 seconds times 1000 is 1700000000250 milliseconds.
    EXPECT_EQ(status->devices[0].pairedAt.toMSecsSinceEpoch(), 1700000000250);
    EXPECT_EQ(status->devices[0].lastSeen, std::nullopt);
    EXPECT_EQ(status->relay, (Status::Relay{"wss://r", false, {}}));
    EXPECT_EQ(status->interfaces, (std::vector<NetworkAddress>{{"10.0.0.2", "en0", "lan"}}));
    EXPECT_EQ(status->pendingDevices.size(), 1u);
    EXPECT_TRUE(JsonCoding::decode<Status>(minimal())->addresses.isEmpty());

    // One bad member fails the whole status. A null list is refused although a missing one can
    // read as empty, 70000 exceeds the largest port 65535, and a single number among the addresses
    // or a device without its pairing time is enough. An optional member such as the error must
    // still have the right type when present.
    const std::pair<const char*, nlohmann::json> breaks[] = {
        {"devices", nullptr},
        {"port", 70000},
        {"enabled", "yes"},
        {"addresses", nlohmann::json::parse(R"(["1.2.3.4", 5])")},
        {"devices", nlohmann::json::parse(R"([{"id":"d","name":"Phone"}])")},
        {"error", 3},
    };
    for (const auto& [key, value] : breaks) {
        nlohmann::json broken = minimal();
        broken[key] = value;
        EXPECT_FALSE(JsonCoding::decode<Status>(broken)) << key;
    }
}

TEST(MachineNetworkStatus, Reachability) {
    const auto status = [](bool enabled, QStringList addresses, QStringList networks,
                           std::vector<NetworkAddress> interfaces, std::optional<QString> error = {}) {
        Status s;
        s.enabled = enabled;
        s.addresses = std::move(addresses);
        s.networks = std::move(networks);
        s.interfaces = std::move(interfaces);
        s.error = std::move(error);
        return s;
    };
    const NetworkAddress en0{"192.168.1.2", "en0", "lan"};
    const NetworkAddress en7{"100.70.1.1", "en7", "tailscale"};
    // Being switched off outranks both a usable address and an error.
    EXPECT_EQ(status(false, {"1.2.3.4"}, {}, {}, "boom").reachability(), Status::Reachability(Status::Off{}));
    // Lists the wanted networks that no interface provides: en0 is neither of kind tailscale nor
    // named en7, so both remain.
    EXPECT_EQ(status(true, {}, {"tailscale", "if:en7"}, {en0}).reachability(),
              Status::Reachability(Status::Disconnected{{"tailscale", "if:en7"}}));
    // An "if:" entry is matched by interface name whatever the kind, so en7 satisfies it, while
    // its kind "other" leaves tailscale missing.
    EXPECT_EQ(
        status(true, {}, {"tailscale", "if:en7"}, {en0, NetworkAddress{"10.1.1.1", "en7", "other"}}).reachability(),
        Status::Reachability(Status::Disconnected{{"tailscale"}}));
    EXPECT_EQ(status(true, {}, {}, {}).reachability(), Status::Reachability(Status::Disconnected{}));
    // The presence of an error decides, not its text: an empty one still counts.
    EXPECT_EQ(status(true, {"1.2.3.4"}, {}, {}, "").reachability(), Status::Reachability(Status::CantListen{""}));
    // Without addresses the error is not reported; the status is disconnected first.
    EXPECT_EQ(status(true, {}, {}, {}, "x").reachability(), Status::Reachability(Status::Disconnected{}));
    // The address differs from that of en7, yet sets the first flag: the address's own range is
    // what counts.
    EXPECT_EQ(status(true, {"100.101.1.2"}, {}, {en7}).reachability(),
              Status::Reachability(Status::Ready{true, false}));
    EXPECT_EQ(status(true, {"192.168.1.2"}, {}, {}).reachability(), Status::Reachability(Status::Ready{false, true}));
    EXPECT_EQ(status(true, {"192.168.1.2", "100.101.1.2"}, {}, {}).reachability(),
              Status::Reachability(Status::Ready{true, true}));
}

TEST(NetworkAddress, TailscaleRangeByText) {
    // The second part is read as a number from 64 to 127, so "064" and "+64" pass. Empty parts are
    // skipped, which leaves "100..64.1.2" with four, and the last two parts need not be numbers.
    for (const char* yes : {"100.64.0.1", "100.127.255.255", "100.064.1.1", "100.+64.1.1", "100..64.1.2", "100.64.x.y"})
        EXPECT_TRUE(NetworkAddress::isTailscale(yes)) << yes;
    // Exactly four parts are needed, and "0100" is refused although its numeric value is 100.
    for (const char* no :
         {"100.63.0.1", "100.128.0.1", "100.256.1.1", "100.64.1", "100.64.1.1.1", "0100.64.1.1", "100.-64.1.1"})
        EXPECT_FALSE(NetworkAddress::isTailscale(no)) << no;
}
