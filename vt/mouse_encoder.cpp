/*
 * Turns mouse events into the escape sequences a program reads. The terminal's modes are first
 * condensed into options; encode_mouse() then drops the events the tracking level leaves out,
 * builds one number from button, motion and modifiers, and writes it with the position in the
 * chosen format. encode_focus() checks no mode, so its caller decides whether a report is wanted.
 */
#include "vt/mouse_encoder.h"

#include "vt/key_encoder.h"
#include "vt/terminal.h"
#include "vt/utf8.h"

namespace vt {
namespace {

// A mode for which the terminal has no value counts as off.
bool on(const Terminal& terminal, std::uint16_t mode) { return terminal.mode(mode).value_or(false); }

int button_code(MouseButton button) {
    switch (button) {
    case MouseButton::LEFT: return 0;
    case MouseButton::MIDDLE: return 1;
    case MouseButton::RIGHT: return 2;
    case MouseButton::NONE: return 3;
    case MouseButton::WHEEL_UP: return 64;
    case MouseButton::WHEEL_DOWN: return 65;
    case MouseButton::WHEEL_LEFT: return 66;
    case MouseButton::WHEEL_RIGHT: return 67;
    }
    return 3;
}

bool is_wheel(MouseButton button) { return button_code(button) >= 64; }

}  // namespace

MouseEncoderOptions mouse_options_from_terminal(const Terminal& terminal) {
    using O = MouseEncoderOptions;
    O options;
    // Several modes can be on at once, so the widest tracking is tested first and wins.
    if (on(terminal, 1003))
        options.tracking = O::Tracking::ANY;
    else if (on(terminal, 1002))
        options.tracking = O::Tracking::BUTTON;
    else if (on(terminal, 1000))
        options.tracking = O::Tracking::NORMAL;
    // Here too the order decides: SGR goes before urxvt, and urxvt before UTF-8.
    if (on(terminal, 1006))
        options.format = O::Format::SGR;
    else if (on(terminal, 1015))
        options.format = O::Format::URXVT;
    else if (on(terminal, 1005))
        options.format = O::Format::UTF8;
    return options;
}

std::string encode_mouse(const MouseEvent& event, const MouseEncoderOptions& options) {
    using T = MouseEncoderOptions::Tracking;
    using F = MouseEncoderOptions::Format;
    if (options.tracking == T::NONE) return {};
    if (event.action == MouseAction::MOTION) {
        if (options.tracking == T::NORMAL || (options.tracking == T::BUTTON && !event.button_held)) return {};
    }
    // Wheels have no release.
    if (event.action == MouseAction::RELEASE && is_wheel(event.button)) return {};

    int code = button_code(event.button);
    // Only SGR tells which button was released; the others report "release" as 3.
    if (event.action == MouseAction::RELEASE && options.format != F::SGR) code = 3;
    // Each addend has a bit of its own, so the sums never carry into one another: a left drag with
    // Ctrl is 0 + 32 + 16 = 48.
    if (event.action == MouseAction::MOTION) code += 32;
    if (event.mods & MOD_SHIFT) code += 4;
    if (event.mods & MOD_ALT) code += 8;
    if (event.mods & MOD_CTRL) code += 16;
    // Events count cells from 0, reports from 1.
    const int x = event.col + 1, y = event.row + 1;

    switch (options.format) {
    case F::SGR:
        return "\x1b[<" + std::to_string(code) + ";" + std::to_string(x) + ";" + std::to_string(y) +
               (event.action == MouseAction::RELEASE ? "m" : "M");
    case F::URXVT: return "\x1b[" + std::to_string(code + 32) + ";" + std::to_string(x) + ";" + std::to_string(y) + "M";
    case F::UTF8: {
        // 2015 + 32 is 2047, the last code point that UTF-8 holds in two bytes.
        if (x > 2015 || y > 2015) return {};
        std::string out = "\x1b[M";
        out.push_back(static_cast<char>(code + 32));
        append_utf8(out, static_cast<char32_t>(x + 32));
        append_utf8(out, static_cast<char32_t>(y + 32));
        return out;
    }
    case F::X10: break;
    }
    // 223 + 32 is 255, the most a byte holds; a cell further out gets no report instead of a
    // wrapped position.
    if (x > 223 || y > 223) return {};
    std::string out = "\x1b[M";
    out.push_back(static_cast<char>(code + 32));
    out.push_back(static_cast<char>(x + 32));
    out.push_back(static_cast<char>(y + 32));
    return out;
}

std::string encode_focus(bool focused) { return focused ? "\x1b[I" : "\x1b[O"; }

}  // namespace vt
