#pragma once

#include <cstdint>
#include <string>

namespace vt {

class Terminal;

enum class MouseAction : std::uint8_t { PRESS, RELEASE, MOTION };
// Buttons as xterm numbers them; wheel "buttons" report a scroll step.
enum class MouseButton : std::uint8_t { LEFT, MIDDLE, RIGHT, NONE, WHEEL_UP, WHEEL_DOWN, WHEEL_LEFT, WHEEL_RIGHT };

struct MouseEvent {
    MouseAction action = MouseAction::PRESS;
    MouseButton button = MouseButton::LEFT;
    std::uint8_t mods = 0;           // MOD_SHIFT, MOD_ALT, MOD_CTRL of the key encoder
    std::uint16_t col = 0, row = 0;  // cell on the active screen
    bool button_held = false;        // for MOTION: a button is down (a drag)
};

// Which mouse reports the program asked for (modes 1000, 1002, 1003) and in which form
// (1006 SGR, 1015 urxvt, 1005 UTF-8, else X10's bytes).
struct MouseEncoderOptions {
    enum class Tracking : std::uint8_t { NONE, NORMAL, BUTTON, ANY } tracking = Tracking::NONE;
    enum class Format : std::uint8_t { X10, UTF8, SGR, URXVT } format = Format::X10;
};

MouseEncoderOptions mouse_options_from_terminal(const Terminal& terminal);

// The report of the event, empty when the program did not ask for it (or X10's bytes cannot
// hold the position).
std::string encode_mouse(const MouseEvent& event, const MouseEncoderOptions& options);

// Focus in and out reports (mode 1004).
std::string encode_focus(bool focused);

}  // namespace vt
