#pragma once

// What the daemon says to the back end over the back-end WebSocket (the back end's own
// messages are `protocol::Incoming`), and the address rules of that link and of relay data
// connections.

#include "base/error.h"
#include "server/hooks/agent_notification.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server::relay {

// "https://H" becomes "wss://H/relay/<segment>", "http://H" "ws://H/relay/<segment>".
base::Result<std::string> backend_socket_url(std::string_view backend_url, std::string_view segment);

// The relay address of an "open" message, when the daemon may connect to it.
base::Result<std::string> check_relay_url(std::string_view backend_url, std::string_view relay_url);

inline constexpr std::string_view ping_message = R"({"type":"ping"})";

// The hello: where phones can reach the daemon directly; `port` is none with the link off.
std::string hello_text(const std::vector<std::string>& addresses, std::optional<std::uint16_t> port);

// The object sent as an "event" for one agent notification, without its "type".
nlohmann::json notification_payload(const hooks::AgentNotification& notification);

// The wait before the next attempt after `attempt` earlier ones: 1, 2, 5, 10, 30, then 60 s.
std::chrono::seconds backoff_delay(std::uint32_t attempt);

}  // namespace server::relay
