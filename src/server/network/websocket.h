#pragma once

// The daemon's WebSocket client for the back end and its relay: "ws://" or "wss://", extra
// request headers, text and binary messages. TLS trusts only the roots it is given (the
// built-in set unless a test injects its own), never the system's store.

#include "base/error.h"
#include "server/runtime/runtime.h"

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::network {

// Root certificates in PEM form.
struct TrustedRoots {
    std::string pem;

    // The public web's roots, built into the program.
    static const TrustedRoots& built_in();
};

struct WebSocketMessage {
    enum class Kind { text, binary, closed, end, error };
    Kind kind = Kind::end;
    std::string data;  // the message, or the error's text
};

class WebSocket {
public:
    virtual ~WebSocket() = default;

    virtual runtime::Task<base::Result<>> send_text(std::string_view text) = 0;
    virtual runtime::Task<base::Result<>> send_binary(std::span<const std::uint8_t> bytes) = 0;
    // The next text or binary message; pings are answered inside.
    virtual runtime::Task<WebSocketMessage> receive() = 0;
    // Sends a close message.
    virtual runtime::Task<void> close() = 0;
    // The socket must only be used on this strand.
    virtual runtime::Executor strand() const = 0;
};

struct WebSocketRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    const TrustedRoots* roots = &TrustedRoots::built_in();
    std::chrono::steady_clock::duration limit = std::chrono::seconds(15);
    std::string timeout_error;  // the error when the limit passes
};

// A header value may not carry control characters other than TAB.
bool valid_header_value(std::string_view value);

// Resolves, connects, does TLS for "wss" and the WebSocket handshake, within the limit. The
// socket belongs to the calling task's strand: use it there, or from tasks spawned onto it.
runtime::Task<base::Result<std::unique_ptr<WebSocket>>> connect_websocket(WebSocketRequest request);

}  // namespace server::network
