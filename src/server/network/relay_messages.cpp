#include "server/network/relay_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace server::relay {

using nlohmann::json;

Result<std::string> backend_socket_url(std::string_view backend_url, std::string_view segment) {
    while (backend_url.ends_with('/')) backend_url.remove_suffix(1);
    std::string base;
    if (backend_url.starts_with("https://")) {
        base = "wss://" + std::string(backend_url.substr(8));
    } else if (backend_url.starts_with("http://")) {
        base = "ws://" + std::string(backend_url.substr(7));
    } else {
        return fail("后端的地址要是 http(s)://");
    }
    return base + "/relay/" + std::string(segment);
}

Result<std::string> check_relay_url(std::string_view backend_url, std::string_view relay_url) {
    if (relay_url.size() > 2048) return fail("中继的地址太长");
    if (relay_url.starts_with("wss://")) return std::string(relay_url);
    if (relay_url.starts_with("ws://")) {
        if (backend_url.starts_with("https://")) return fail("后端是 https 的，中继也要是 wss://");
        return std::string(relay_url);
    }
    return fail("中继的地址要是 ws(s)://");
}

std::string hello_text(const std::vector<std::string>& addresses, std::optional<std::uint16_t> port) {
    // nlohmann's object keeps its members sorted by name, as the back end expects.
    json hello{{"addresses", addresses}, {"type", "hello"}, {"version", "0.1.0"}};
    hello["port"] = port ? json(*port) : json(nullptr);
    return hello.dump();
}

namespace {

std::optional<std::string> text_member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<IncomingDevice> read_device(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = text_member(value, "id"), name = text_member(value, "name"), key = text_member(value, "public_key");
    if (!id || !name || !key) return std::nullopt;
    IncomingDevice device{*id, *name, *key, std::nullopt};
    if (auto platform = value.find("platform"); platform != value.end() && !platform->is_null()) {
        if (!platform->is_string()) return std::nullopt;
        device.platform = platform->get<std::string>();
    }
    return device;
}

}  // namespace

std::optional<Incoming> parse_incoming(std::string_view text) {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    auto type = text_member(value, "type");
    if (!type) return std::nullopt;
    if (*type == "devices") {
        auto list = value.find("devices");
        if (list == value.end() || !list->is_array()) return std::nullopt;
        Devices devices;
        for (const auto& entry : *list) {
            auto device = read_device(entry);
            if (!device) return std::nullopt;
            devices.devices.push_back(std::move(*device));
        }
        return devices;
    }
    if (*type == "open") {
        auto url = text_member(value, "url");
        if (!url) return std::nullopt;
        return Open{*url};
    }
    if (*type == "pong") return Pong{};
    return OtherMessage{};
}

std::chrono::seconds backoff_delay(std::uint32_t attempt) {
    static constexpr std::array<int, 6> steps{1, 2, 5, 10, 30, 60};
    return std::chrono::seconds(steps[std::min<std::size_t>(attempt, steps.size() - 1)]);
}

}  // namespace server::relay
