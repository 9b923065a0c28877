#pragma once

// Keys of the "keys" request, their simple mode-independent bytes, and the decoding of
// typed bytes back into that form (to tell when the user answered an agent's question).

#include "base/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt {
class Terminal;
}

namespace server::session {

struct Key {
    enum class Kind { Enter, Escape, Tab, ShiftTab, Up, Down, Left, Right, Space, Backspace, Char, Ctrl };
    Kind kind = Kind::Enter;
    char character = 0;  // Char: an ASCII letter or digit; Ctrl: a lower-case letter
    bool operator==(const Key&) const = default;
};

// One key name of a "keys" request; an unknown name fails the whole request ("bad-key").
std::optional<Key> parse_key_name(std::string_view name);

// The simple bytes of a key: Enter, Escape, Space and characters; none for the others.
std::optional<std::string> key_bytes(const Key& key);

// Typed bytes to the simple form: one byte, or a plain CSI-u key press.
std::optional<std::string> decode_key(std::string_view bytes);

// Whether the simple bytes answer a question of the named agent.
bool is_prompt_answer_key(std::string_view agent, std::string_view bytes);

// The bytes the key sends to the program, following the terminal's keyboard modes.
std::string encode_key(const vt::Terminal& terminal, const Key& key);

}  // namespace server::session
