/*
 * Builds the texts that relay_link.cpp sends, checks and rewrites the addresses it connects to,
 * and gives the waits between its attempts. The functions keep no state.
 */
#include "server/network/relay_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace server::relay {

using nlohmann::json;

base::Result<std::string> backend_socket_url(std::string_view backend_url, std::string_view segment) {
    while (backend_url.ends_with('/')) backend_url.remove_suffix(1);
    // Trailing slashes are gone by now, so the path is joined with exactly one. The scheme decides
    // the socket's: https gives wss, http gives ws.
    std::string base;
    if (backend_url.starts_with("https://")) {
        base = "wss://" + std::string(backend_url.substr(8));
    } else if (backend_url.starts_with("http://")) {
        base = "ws://" + std::string(backend_url.substr(7));
    } else {
        return base::fail("后端的地址要是 http(s)://");
    }
    return base + "/relay/" + std::string(segment);
}

// Accepts wss with any back end, but plain ws only when the back end itself is not https, so the
// relay connection is not weaker than the back end's.
base::Result<std::string> check_relay_url(std::string_view backend_url, std::string_view relay_url) {
    if (relay_url.size() > 2048) return base::fail("中继的地址太长");
    if (relay_url.starts_with("wss://")) return std::string(relay_url);
    if (relay_url.starts_with("ws://")) {
        if (backend_url.starts_with("https://")) return base::fail("后端是 https 的，中继也要是 wss://");
        return std::string(relay_url);
    }
    return base::fail("中继的地址要是 ws(s)://");
}

std::string hello_text(const std::vector<std::string>& addresses, std::optional<std::uint16_t> port) {
    // nlohmann's object keeps its members sorted by name, as the back end expects.
    json hello{{"addresses", addresses}, {"type", "hello"}, {"version", "0.1.0"}};
    // Without a port the member is still sent, as null.
    hello["port"] = port ? json(*port) : json(nullptr);
    return hello.dump();
}

// Optional members are left out when unset, and approval appears only when true.
json notification_payload(const hooks::AgentNotification& notification) {
    json payload{{"kind", notification.kind}, {"session", notification.session}, {"agent", notification.agent}};
    if (notification.detail) payload["detail"] = *notification.detail;
    if (notification.directory) payload["directory"] = *notification.directory;
    if (notification.approval) payload["approval"] = true;
    if (notification.at) payload["at"] = *notification.at;
    return payload;
}

// Attempt 0 waits 1 second and attempt 3 waits 10; from 5 on the index stays at the last step, 60.
std::chrono::seconds backoff_delay(std::uint32_t attempt) {
    static constexpr std::array<int, 6> steps{1, 2, 5, 10, 30, 60};
    return std::chrono::seconds(steps[std::min<std::size_t>(attempt, steps.size() - 1)]);
}

}  // namespace server::relay
