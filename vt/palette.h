#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vt/terminal.h"

namespace vt {

// The 256 indexed colours as programs change them (OSC 4) and reset them (OSC 104),
// starting from xterm's.
class Palette {
public:
    static Color initial(std::uint8_t index);

    Color get(std::uint8_t index) const { return changed_[index] ? (*colors_)[index] : initial(index); }
    bool changed(std::uint8_t index) const { return changed_[index]; }
    void set(std::uint8_t index, Color color);
    void reset(std::uint8_t index);
    void reset_all();

private:
    // Only what a program changed is kept, once it changes something: most never do, and
    // every session and surface has a palette.
    std::unique_ptr<std::array<Color, 256>> colors_;
    std::bitset<256> changed_;
};

// An X11 colour specification: "rgb:r/g/b" with one to four hex digits a part, or
// "#rgb" with one to four hex digits a colour. Colour names are not known.
std::optional<Color> parse_color_spec(std::string_view spec);
// "rgb:rrrr/gggg/bbbb", as xterm answers a query.
std::string color_spec(const Color& color);

}  // namespace vt
