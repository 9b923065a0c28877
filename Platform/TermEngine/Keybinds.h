#pragma once

#include "Platform/TermEngine.h"

#include <optional>
#include <string_view>

namespace te {

// The binding actions a surface runs.
bool is_binding_action(std::string_view name);

// "[performable:]mods+key=action", as "keybind" lines write it; none when malformed or
// when the action is not one of ours.
std::optional<Keybind> parse_keybind(std::string_view text);

// Whether the key press triggers the binding (modifier sides and lock keys ignored).
bool triggers(const Keybind& bind, const KeyInput& key);

}  // namespace te
