/*
 * Turns one line of keybind text into a Keybind and tests key presses against it. parse_keybind()
 * cuts the text into an optional prefix, a trigger and an action, and peels modifiers off the
 * trigger until its last part, the key, is left. That key ends up either as a vt::Key or as a
 * codepoint, and triggers() compares whichever of the two was set.
 */
#include "Platform/TermEngine/Keybinds.h"

#include "vt/utf8.h"

#include <array>
#include <utility>

namespace te {
namespace {

constexpr std::array<std::string_view, 5> ACTIONS = {"copy_to_clipboard", "paste_from_clipboard", "select_all",
                                                     "scroll_to_top", "scroll_to_bottom"};

constexpr std::array<std::pair<std::string_view, vt::Key>, 19> NAMED_KEYS = {{
    {"enter", vt::Key::ENTER},
    {"escape", vt::Key::ESCAPE},
    {"tab", vt::Key::TAB},
    {"space", vt::Key::SPACE},
    {"backspace", vt::Key::BACKSPACE},
    {"arrow_up", vt::Key::ARROW_UP},
    {"arrow_down", vt::Key::ARROW_DOWN},
    {"arrow_left", vt::Key::ARROW_LEFT},
    {"arrow_right", vt::Key::ARROW_RIGHT},
    {"up", vt::Key::ARROW_UP},
    {"down", vt::Key::ARROW_DOWN},
    {"left", vt::Key::ARROW_LEFT},
    {"right", vt::Key::ARROW_RIGHT},
    {"home", vt::Key::HOME},
    {"end", vt::Key::END},
    {"page_up", vt::Key::PAGE_UP},
    {"page_down", vt::Key::PAGE_DOWN},
    {"insert", vt::Key::INSERT},
    {"delete", vt::Key::DELETE},
}};

std::optional<Mods> modifier(std::string_view name) {
    if (name == "shift") return MODS_SHIFT;
    if (name == "ctrl" || name == "control") return MODS_CTRL;
    if (name == "alt" || name == "opt" || name == "option") return MODS_ALT;
    if (name == "super" || name == "cmd" || name == "command") return MODS_SUPER;
    return std::nullopt;
}

// The modifier bits a binding can ask for. triggers() masks a press with them, so other bits in
// its mods cannot keep it from matching.
constexpr Mods SIDELESS = MODS_SHIFT | MODS_CTRL | MODS_ALT | MODS_SUPER;

}  // namespace

bool is_binding_action(std::string_view name) {
    for (auto action : ACTIONS)
        if (action == name) return true;
    return false;
}

std::optional<Keybind> parse_keybind(std::string_view text) {
    Keybind bind;
    if (text.starts_with("performable:")) {
        bind.performable = true;
        text.remove_prefix(12);
    }
    // The last '=' splits, so that "ctrl+==..." names the key '='.
    const auto equals = text.rfind('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    bind.action = std::string(text.substr(equals + 1));
    if (!is_binding_action(bind.action)) return std::nullopt;
    std::string_view trigger = text.substr(0, equals);
    while (true) {
        // The search starts at 1 so that a part may itself be '+': "ctrl++" gives "ctrl", then "+"
        // as the key. After "ctrl+" an empty part is left, which decodes to no character and is
        // rejected.
        const auto plus = trigger.find('+', 1);
        const std::string_view part = trigger.substr(0, plus);
        if (plus == std::string_view::npos) {
            for (const auto& [name, key] : NAMED_KEYS)
                if (name == part) bind.key = key;
            if (bind.key == vt::Key::UNIDENTIFIED) {
                const std::u32string chars = vt::decode_utf8_lossy(part);
                if (chars.size() != 1) return std::nullopt;
                char32_t c = chars.front();
                // Letters are folded to lower case without adding shift, so "ctrl+C" and "ctrl+c"
                // are the same binding. The casts below need A to Z and the digits to be
                // consecutive in vt::Key.
                if (c >= U'A' && c <= U'Z') c += 0x20;
                if (c >= U'a' && c <= U'z')
                    bind.key = static_cast<vt::Key>(static_cast<int>(vt::Key::A) + static_cast<int>(c - U'a'));
                else if (c >= U'0' && c <= U'9')
                    bind.key = static_cast<vt::Key>(static_cast<int>(vt::Key::DIGIT_0) + static_cast<int>(c - U'0'));
                else
                    bind.codepoint = c;
            }
            return bind;
        }
        const auto mod = modifier(part);
        if (!mod) return std::nullopt;
        bind.mods |= *mod;
        trigger.remove_prefix(plus + 1);
    }
}

bool triggers(const Keybind& bind, const KeyInput& key) {
    // The modifiers must match exactly: a binding of ctrl does not fire on ctrl+shift.
    if (key.action == KEY_RELEASE || (key.mods & SIDELESS) != bind.mods) return false;
    if (bind.key != vt::Key::UNIDENTIFIED) return key.keycode == bind.key;
    // The test for 0 keeps a binding without a codepoint from matching a press that has none
    // either.
    return bind.codepoint != 0 && key.unshifted_codepoint == bind.codepoint;
}

}  // namespace te
