#include "vt/modes.h"

#include <array>

namespace vt {
namespace {

constexpr std::array<ModeInfo, 25> MODES{{
    {1, false, false},     // cursor keys in application mode
    {5, false, false},     // reverse video
    {6, false, false},     // origin mode
    {7, false, true},      // auto-wrap
    {25, false, true},     // cursor visible
    {47, false, false},    // alternate screen
    {66, false, false},    // keypad in application mode
    {69, false, false},    // left and right margins may be set
    {1000, false, false},  // mouse: clicks
    {1002, false, false},  // mouse: drags
    {1003, false, false},  // mouse: all motion
    {1004, false, false},  // focus reports
    {1005, false, false},  // mouse: UTF-8 coordinates
    {1006, false, false},  // mouse: SGR coordinates
    {1015, false, false},  // mouse: urxvt coordinates
    {1016, false, false},  // mouse: SGR pixel coordinates
    {1036, false, true},   // Alt sends ESC
    {1047, false, false},  // alternate screen, cleared on leaving
    {1049, false, false},  // alternate screen with saved cursor
    {2004, false, false},  // bracketed paste
    {2026, false, false},  // synchronized output
    {2027, false, false},  // grapheme clusters
    {2031, false, false},  // colour scheme reports
    {4, true, false},      // insert
    {20, true, false},     // line feed is new line
}};

}  // namespace

std::span<const ModeInfo> Modes::known() { return MODES; }

std::optional<std::size_t> Modes::index(std::uint16_t number, bool ansi) {
    for (std::size_t i = 0; i < MODES.size(); ++i)
        if (MODES[i].number == number && MODES[i].ansi == ansi) return i;
    return std::nullopt;
}

std::optional<bool> Modes::get(std::uint16_t number, bool ansi) const {
    auto i = index(number, ansi);
    if (!i) return std::nullopt;
    return (bits_ >> *i) & 1;
}

void Modes::set(std::uint16_t number, bool ansi, bool value) {
    auto i = index(number, ansi);
    if (!i) return;
    if (value)
        bits_ |= std::uint64_t{1} << *i;
    else
        bits_ &= ~(std::uint64_t{1} << *i);
}

void Modes::reset() {
    bits_ = 0;
    for (const ModeInfo& mode : MODES)
        if (mode.initial) set(mode.number, mode.ansi, true);
}

void Modes::soft_reset() {
    set(1, false, false);
    set(6, false, false);
    set(7, false, true);
    set(25, false, true);
    set(66, false, false);
    set(4, true, false);
}

}  // namespace vt
