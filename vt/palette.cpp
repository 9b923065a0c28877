/*
 * Computes the 256 default colours, keeps a program's changes on top of them, and converts colours
 * from and to X11 specifications. A bit in changed_ decides whether an entry of colors_ counts, so
 * the array can stay unallocated until the first real change and may hold stale entries
 * afterwards.
 */
#include "vt/palette.h"

#include <charconv>
#include <cstdio>

namespace vt {
namespace {

constexpr std::array<std::uint32_t, 16> BASE16 = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};

Color rgb(unsigned r, unsigned g, unsigned b) {
    return {Color::Kind::RGB, 0, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
            static_cast<std::uint8_t>(b)};
}

// Hex digits of one colour part as eight bits.
std::optional<unsigned> hex_part(std::string_view digits, bool scale) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Parsing stops at the first character that is no hex digit, so the end is checked too.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    const unsigned max = (1u << (4 * digits.size())) - 1;
    // "rgb:" scales the part to the full range; "#" takes its high bits.
    if (scale) return (value * 255 + max / 2) / max;
    // One digit moves up, so "8" becomes 0x80; longer parts lose their low bits, so "1234" becomes
    // 0x12.
    return digits.size() == 1 ? value << 4 : value >> (4 * (digits.size() - 2));
}

}  // namespace

Color Palette::initial(std::uint8_t index) {
    if (index < 16) return rgb(BASE16[index] >> 16, (BASE16[index] >> 8) & 0xff, BASE16[index] & 0xff);
    if (index < 232) {
        // The cube has six levels a channel: 0, 95, 135, 175, 215, 255. Index 208 is cube 192,
        // steps 5, 2 and 0, hence 255, 135, 0.
        auto level = [](unsigned step) { return step == 0 ? 0u : 55 + 40 * step; };
        const unsigned cube = index - 16u;
        return rgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
    }
    const unsigned gray = 8 + 10 * (index - 232u);
    return rgb(gray, gray, gray);
}

void Palette::set(std::uint8_t index, Color color) {
    // Setting the default colour works like a reset: the bit is cleared and nothing is allocated.
    changed_[index] = !(color == initial(index));
    if (!changed_[index]) return;
    if (!colors_) colors_ = std::make_unique<std::array<Color, 256>>();
    (*colors_)[index] = color;
}

void Palette::reset(std::uint8_t index) { changed_[index] = false; }

void Palette::reset_all() {
    changed_.reset();
    colors_.reset();
}

std::optional<Color> parse_color_spec(std::string_view spec) {
    if (spec.starts_with("rgb:")) {
        spec.remove_prefix(4);
        auto first = spec.find('/');
        // Without a first slash `second` is npos as well, so one check covers both.
        auto second = first == std::string_view::npos ? first : spec.find('/', first + 1);
        if (second == std::string_view::npos) return std::nullopt;
        auto r = hex_part(spec.substr(0, first), true);
        auto g = hex_part(spec.substr(first + 1, second - first - 1), true);
        auto b = hex_part(spec.substr(second + 1), true);
        if (!r || !g || !b) return std::nullopt;
        return rgb(*r, *g, *b);
    }
    if (spec.starts_with('#') && spec.size() > 1 && (spec.size() - 1) % 3 == 0) {
        const std::size_t n = (spec.size() - 1) / 3;
        auto r = hex_part(spec.substr(1, n), false);
        auto g = hex_part(spec.substr(1 + n, n), false);
        auto b = hex_part(spec.substr(1 + 2 * n, n), false);
        if (!r || !g || !b) return std::nullopt;
        return rgb(*r, *g, *b);
    }
    return std::nullopt;
}

std::string color_spec(const Color& color) {
    char spec[24];
    // Times 257 repeats the byte in both halves: 0xcd becomes 0xcdcd.
    std::snprintf(spec, sizeof spec, "rgb:%04x/%04x/%04x", color.r * 257u, color.g * 257u, color.b * 257u);
    return spec;
}

}  // namespace vt
