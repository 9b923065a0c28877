#pragma once

// A real tolvad with its direct link switched on and the Mac's own control connection,
// for tests that reach it as a paired device through the shared initiator.

#include "base/base64.h"
#include "server/tests/daemon_process.h"
#include "server/tests/network_link_client.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvad_test {

class LinkedDaemon {
public:
    explicit LinkedDaemon(std::vector<std::string> daemon_env = {}, const std::string& program = tolvad_program,
                          std::optional<DescriptorLimits> limits = std::nullopt)
        : daemon_(std::move(daemon_env), program, limits), control_(std::make_unique<Client>(daemon_.socket())) {
        control_->send(R"({"role":"control","protocol":1})"
                       "\n");
        if (!next_event("welcome")) throw std::runtime_error("no welcome");
        // A port found free can be taken by another program before the daemon binds it: another
        // one is tried then.
        for (int tried = 0; !listening_on_a_free_port(); ++tried)
            if (tried == 20) throw std::runtime_error("the link did not start");
        std::ifstream file(daemon_.dir() / "network.json");
        const auto key = base::base64_decode(nlohmann::json::parse(file).at("public_key").get<std::string>());
        daemon_key_.assign(key->begin(), key->end());
    }

    // One request line of the Mac's application.
    void request(const std::string& json) { control_->send(json + "\n"); }

    // The next control event of this type, skipping others.
    std::optional<nlohmann::json> next_event(const std::string& type) {
        while (auto line = control_->line()) {
            auto event = nlohmann::json::parse(*line, nullptr, false);
            if (event.is_object() && event.value("type", "") == type) return event;
        }
        return std::nullopt;
    }

    std::string offer(const std::string& id, const machine_link::Bytes& secret, int seconds = 600) {
        request(R"({"type":"pairing_offer","id":")" + id + R"(","secret":")" + base::base64_encode(secret) +
                R"(","seconds":)" + std::to_string(seconds) + "}");
        // Offers are taken in order with other requests; a status round trip orders the test after it.
        request(R"({"type":"network_status"})");
        if (!next_event("network")) throw std::runtime_error("no network status");
        return id;
    }

    machine_link::Initiator::Options options(const machine_link::KeyPair& identity,
                                             std::optional<machine_link::Pairing> pairing = std::nullopt,
                                             const std::string& name = "Test Phone") {
        return {identity.private_key, daemon_key_, name, std::move(pairing), std::chrono::seconds(10)};
    }

    // A device paired with a fresh offer, its link open.
    std::unique_ptr<LinkClient> paired_device(const std::string& offer_id, const std::string& name = "Test Phone") {
        const machine_link::Bytes secret(32, 0x5A);
        offer(offer_id, secret);
        auto link = std::make_unique<LinkClient>(
            port_, options(machine_link::KeyPair::generate(), machine_link::Pairing{offer_id, secret}, name));
        if (!link->handshake()) throw std::runtime_error("the device did not pair");
        return link;
    }

    // `count` open links of one newly paired device; none when one did not open.
    std::vector<std::unique_ptr<LinkClient>> device_links(int count) {
        const auto phone = machine_link::KeyPair::generate();
        const machine_link::Bytes secret(32, 0x5A);
        offer("LINKS", secret);
        std::vector<std::unique_ptr<LinkClient>> links;
        links.push_back(std::make_unique<LinkClient>(port_, options(phone, machine_link::Pairing{"LINKS", secret})));
        // The pairing is stored with the link's first frame: later links come as the known device.
        if (!links.back()->handshake() || !next_event("device_paired")) return {};
        while (static_cast<int>(links.size()) < count) {
            links.push_back(std::make_unique<LinkClient>(port_, options(phone)));
            if (!links.back()->handshake()) return {};
        }
        return links;
    }

    // A control stream of `link`, its opening sequence read.
    static std::uint32_t open_control(LinkClient& link) {
        const auto control = link.open_stream(R"({"role":"control","protocol":1})"
                                              "\n");
        for (auto line = link.line(control); line; line = link.line(control)) {
            if (line->find(R"("type":"devices_pending")") != std::string::npos) break;
        }
        return control;
    }

protected:
    // Switches the link on at a port found free; false when the daemon could not listen there.
    bool listening_on_a_free_port() {
        port_ = free_port();
        request(R"({"type":"network_enable","enabled":true,"port":)" + std::to_string(port_) + R"(,"networks":[]})");
        const auto status = next_event("network");
        if (!status) throw std::runtime_error("the link did not start");
        return status->value("/status/listening"_json_pointer, false);
    }

    Daemon daemon_;
    std::unique_ptr<Client> control_;
    std::uint16_t port_ = 0;
    machine_link::Bytes daemon_key_;
};

}  // namespace tolvad_test
