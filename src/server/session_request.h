#pragma once

// What the server asks of a session task, on the session's unbounded request channel.

#include "server/runtime/channels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace server {

// Hang up the session's processes.
struct CloseSession {};

// Give the size back to the terminal's own clients.
struct RestoreSize {};

// Type a prompt; the session answers with `publish_prompted`.
struct PromptSession {
    std::string request_id;
    std::string text;
    bool submit = false;
    std::optional<std::int32_t> expect;  // the foreground process the prompt is meant for
};

// One key of a "keys" request: its name and the bytes it types.
struct NamedKey {
    std::string name;
    std::string bytes;
};

// Type keys; the answer is an error text, or none when every key was typed.
struct TypeKeys {
    std::vector<NamedKey> keys;
    std::optional<std::string> screen;
    std::optional<std::int32_t> expect;
    runtime::OneshotSender<std::optional<std::string>> answer;
};

// Read the screen as text.
struct ReadScreen {
    runtime::OneshotSender<std::string> answer;
};

using SessionRequest = std::variant<CloseSession, RestoreSize, PromptSession, TypeKeys, ReadScreen>;

}  // namespace server
