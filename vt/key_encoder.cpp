#include "vt/key_encoder.h"

#include "vt/terminal.h"
#include "vt/utf8.h"

namespace vt {
namespace {

enum class Form : std::uint8_t { TEXT, CURSOR, SS3, TILDE };

struct Functional {
    Form form;
    int number;  // TILDE: the number before '~'
    char final;  // CURSOR and SS3: the final byte
};

Functional functional(Key key) {
    switch (key) {
    case Key::ARROW_UP: return {Form::CURSOR, 1, 'A'};
    case Key::ARROW_DOWN: return {Form::CURSOR, 1, 'B'};
    case Key::ARROW_RIGHT: return {Form::CURSOR, 1, 'C'};
    case Key::ARROW_LEFT: return {Form::CURSOR, 1, 'D'};
    case Key::HOME: return {Form::CURSOR, 1, 'H'};
    case Key::END: return {Form::CURSOR, 1, 'F'};
    case Key::F1: return {Form::SS3, 1, 'P'};
    case Key::F2: return {Form::SS3, 1, 'Q'};
    case Key::F3: return {Form::SS3, 1, 'R'};
    case Key::F4: return {Form::SS3, 1, 'S'};
    case Key::INSERT: return {Form::TILDE, 2, '~'};
    case Key::DELETE: return {Form::TILDE, 3, '~'};
    case Key::PAGE_UP: return {Form::TILDE, 5, '~'};
    case Key::PAGE_DOWN: return {Form::TILDE, 6, '~'};
    case Key::F5: return {Form::TILDE, 15, '~'};
    case Key::F6: return {Form::TILDE, 17, '~'};
    case Key::F7: return {Form::TILDE, 18, '~'};
    case Key::F8: return {Form::TILDE, 19, '~'};
    case Key::F9: return {Form::TILDE, 20, '~'};
    case Key::F10: return {Form::TILDE, 21, '~'};
    case Key::F11: return {Form::TILDE, 23, '~'};
    case Key::F12: return {Form::TILDE, 24, '~'};
    default: return {Form::TEXT, 0, 0};
    }
}

// The modifier parameter of xterm and kitty: 1 plus shift 1, alt 2, ctrl 4, super 8.
int modifier_parameter(std::uint8_t mods) {
    return 1 + ((mods & MOD_SHIFT) ? 1 : 0) + ((mods & MOD_ALT) ? 2 : 0) + ((mods & MOD_CTRL) ? 4 : 0) +
           ((mods & MOD_SUPER) ? 8 : 0);
}

// The key's own code point, without shift: what kitty reports as the key code.
char32_t base_codepoint(const KeyEvent& event) {
    switch (event.key) {
    case Key::ENTER: return 13;
    case Key::ESCAPE: return 27;
    case Key::TAB: return 9;
    case Key::SPACE: return 32;
    case Key::BACKSPACE: return 127;
    default: break;
    }
    if (event.key >= Key::DIGIT_0 && event.key <= Key::DIGIT_9)
        return U'0' + (static_cast<int>(event.key) - static_cast<int>(Key::DIGIT_0));
    if (event.key >= Key::A && event.key <= Key::Z)
        return U'a' + (static_cast<int>(event.key) - static_cast<int>(Key::A));
    if (event.unshifted_codepoint != 0) return event.unshifted_codepoint;
    std::u32string text = decode_utf8_lossy(event.utf8);
    return text.empty() ? 0 : text.front();
}

// The text a text key types, when the event carries none.
std::string key_text(const KeyEvent& event) {
    if (!event.utf8.empty()) return event.utf8;
    char32_t c = base_codepoint(event);
    if (c >= U'a' && c <= U'z' && (event.mods & MOD_SHIFT)) c -= 0x20;
    std::string out;
    if (c >= 0x20 && c != 0x7f) append_utf8(out, c);
    return out;
}

// Ctrl with a character, as terminals have always sent it; 0 when there is no such byte.
int control_byte(char32_t c) {
    if (c >= U'a' && c <= U'z') return static_cast<int>(c - 0x60);
    if (c >= 0x40 && c <= 0x5f) return static_cast<int>(c & 0x1f);
    if (c == U' ' || c == U'2') return 0x100;  // NUL, told apart from "none"
    if (c >= U'3' && c <= U'7') return static_cast<int>(0x1b + (c - U'3'));
    if (c == U'8') return 0x7f;
    if (c == U'/') return 0x1f;
    return 0;
}

std::string csi(int number, int mods, char final, int event) {
    std::string out = "\x1b[";
    if (mods > 1 || event > 1) {
        out += std::to_string(number);
        out += ';';
        out += std::to_string(mods);
        if (event > 1) {
            out += ':';
            out += std::to_string(event);
        }
    } else if (final == '~') {
        out += std::to_string(number);
    }
    out += final;
    return out;
}

}  // namespace

void KeyEncoder::set_options_from_terminal(const Terminal& terminal) {
    options_.cursor_key_application = terminal.mode(1).value_or(false);
    options_.alt_esc_prefix = terminal.mode(1036).value_or(true);
    options_.linefeed_mode = terminal.mode(20, true).value_or(false);
    options_.kitty_flags = terminal.kitty_keyboard_flags();
}

std::expected<std::string, Result> KeyEncoder::encode(const KeyEvent& event) const {
    if (options_.kitty_flags != 0) return kitty(event);
    if (event.action == KeyAction::RELEASE) return std::string();
    return legacy(event);
}

std::string KeyEncoder::legacy(const KeyEvent& event) const {
    const std::uint8_t mods = event.mods;
    Functional f = functional(event.key);
    int parameter = modifier_parameter(mods);
    switch (f.form) {
    case Form::CURSOR:
        if (parameter > 1) return csi(1, parameter, f.final, 1);
        return std::string(options_.cursor_key_application ? "\x1bO" : "\x1b[") + f.final;
    case Form::SS3:
        if (parameter > 1) return csi(1, parameter, f.final, 1);
        return std::string("\x1bO") + f.final;
    case Form::TILDE: return csi(f.number, parameter, '~', 1);
    case Form::TEXT: break;
    }

    const std::uint8_t active = mods & ~event.consumed_mods;
    std::string prefix = (active & MOD_ALT) && options_.alt_esc_prefix ? "\x1b" : "";
    switch (event.key) {
    case Key::ENTER: return prefix + (options_.linefeed_mode ? "\r\n" : "\r");
    case Key::TAB: return (mods & MOD_SHIFT) ? "\x1b[Z" : prefix + "\t";
    case Key::BACKSPACE: return prefix + ((active & MOD_CTRL) ? "\x08" : "\x7f");
    case Key::ESCAPE: return prefix + "\x1b";
    default: break;
    }
    if (active & MOD_CTRL) {
        if (int byte = control_byte(base_codepoint(event)))
            return prefix + std::string(1, static_cast<char>(byte & 0xff));
    }
    std::string text = key_text(event);
    return text.empty() ? text : prefix + text;
}

std::string KeyEncoder::kitty(const KeyEvent& event) const {
    const std::uint8_t flags = options_.kitty_flags;
    const bool events = flags & KITTY_REPORT_EVENTS;
    if (event.action == KeyAction::RELEASE && !events) return {};
    const int event_type = !events                              ? 1
                           : event.action == KeyAction::RELEASE ? 3
                           : event.action == KeyAction::REPEAT  ? 2
                                                                : 1;
    const int parameter = modifier_parameter(event.mods);

    Functional f = functional(event.key);
    if (f.form != Form::TEXT) return csi(f.number, parameter, f.final, event_type);

    const bool all = flags & KITTY_REPORT_ALL_AS_ESCAPES;
    const bool modified = event.mods & (MOD_CTRL | MOD_ALT | MOD_SUPER);
    bool escape = all || event.key == Key::ESCAPE || event_type == 3;
    if (!escape && (flags & KITTY_DISAMBIGUATE)) {
        bool control_key = event.key == Key::ENTER || event.key == Key::TAB || event.key == Key::BACKSPACE;
        escape = modified || (control_key && (event.mods & MOD_SHIFT));
    }
    if (!escape) {
        KeyEncoder legacy_encoder;
        legacy_encoder.set_options(
            {options_.cursor_key_application, options_.alt_esc_prefix, options_.linefeed_mode, 0});
        return legacy_encoder.legacy(event);
    }

    char32_t code = base_codepoint(event);
    std::string out = "\x1b[" + std::to_string(static_cast<std::uint32_t>(code));
    if ((flags & KITTY_REPORT_ALTERNATES) && (event.mods & MOD_SHIFT)) {
        std::u32string text = decode_utf8_lossy(event.utf8);
        if (!text.empty() && text.front() != code) {
            out += ':';
            out += std::to_string(static_cast<std::uint32_t>(text.front()));
        }
    }
    std::string text_part;
    if ((flags & KITTY_REPORT_TEXT) && all && event_type != 3) {
        for (char32_t c : decode_utf8_lossy(event.utf8)) {
            if (c < 0x20 || c == 0x7f) continue;
            text_part += text_part.empty() ? ';' : ':';
            text_part += std::to_string(static_cast<std::uint32_t>(c));
        }
    }
    if (parameter > 1 || event_type > 1 || !text_part.empty()) {
        out += ';';
        out += std::to_string(parameter);
        if (event_type > 1) {
            out += ':';
            out += std::to_string(event_type);
        }
    }
    out += text_part;
    out += 'u';
    return out;
}

}  // namespace vt
