#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "vt/result.h"

namespace vt {

class Terminal;

// Physical keys, named after their place on a US keyboard.
enum class Key : std::uint8_t {
    UNIDENTIFIED,  // a key that only produces text
    ENTER,
    ESCAPE,
    TAB,
    SPACE,
    BACKSPACE,
    ARROW_UP,
    ARROW_DOWN,
    ARROW_LEFT,
    ARROW_RIGHT,
    HOME,
    END,
    PAGE_UP,
    PAGE_DOWN,
    INSERT,
    DELETE,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    DIGIT_0,
    DIGIT_1,
    DIGIT_2,
    DIGIT_3,
    DIGIT_4,
    DIGIT_5,
    DIGIT_6,
    DIGIT_7,
    DIGIT_8,
    DIGIT_9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
};

// Modifier bits.
enum : std::uint8_t { MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_SUPER = 8 };

enum class KeyAction : std::uint8_t { PRESS, RELEASE, REPEAT };

struct KeyEvent {
    KeyAction action = KeyAction::PRESS;
    Key key = Key::UNIDENTIFIED;
    std::uint8_t mods = 0;
    std::uint8_t consumed_mods = 0;  // modifiers already used up to produce `utf8`
    std::string utf8;                // the text the key produces, if any
    char32_t unshifted_codepoint = 0;
};

// Kitty keyboard protocol flags.
enum : std::uint8_t {
    KITTY_DISAMBIGUATE = 1,
    KITTY_REPORT_EVENTS = 2,
    KITTY_REPORT_ALTERNATES = 4,
    KITTY_REPORT_ALL_AS_ESCAPES = 8,
    KITTY_REPORT_TEXT = 16,
};

struct KeyEncoderOptions {
    bool cursor_key_application = false;  // DEC mode 1
    bool alt_esc_prefix = true;           // DEC mode 1036
    bool linefeed_mode = false;           // ANSI mode 20: Enter sends CR LF
    std::uint8_t kitty_flags = 0;
};

// Turns key events into the bytes a program expects, by the legacy xterm rules or
// the kitty keyboard protocol, as the terminal's keyboard modes ask.
class KeyEncoder {
public:
    void set_options(const KeyEncoderOptions& options) { options_ = options; }
    void set_options_from_terminal(const Terminal& terminal);
    const KeyEncoderOptions& options() const { return options_; }

    // The bytes of the event; empty when the key sends nothing (a release, say).
    std::expected<std::string, Result> encode(const KeyEvent& event) const;

private:
    std::string legacy(const KeyEvent& event) const;
    std::string kitty(const KeyEvent& event) const;

    KeyEncoderOptions options_;
};

}  // namespace vt
