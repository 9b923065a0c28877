#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>

// One sRGB colour of three 8-bit channels. Theme colours travel as texts and become
// ThemeColor values only where they are drawn or compared.
struct ThemeColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const ThemeColor&) const = default;

    // "#" (optional) followed by three or six hexadecimal digits; none for anything else.
    static std::optional<ThemeColor> fromHex(QStringView text);
    // "#rrggbb" in lower case.
    QString hexString() const;

    // WCAG relative luminance, 0 to 1.
    double luminance() const;
    // (0.299 R + 0.587 G + 0.114 B) / 255; a colour is dark below 0.5.
    double brightness() const;
    bool isDark() const { return brightness() < 0.5; }
    // 1 to 21, the same either way round; text is readable at 3 or more.
    static double contrastRatio(const ThemeColor& a, const ThemeColor& b);
    static bool isReadable(const ThemeColor& text, const ThemeColor& background);

    // This colour laid over base at the opacity, each channel rounded half away from zero.
    ThemeColor blended(const ThemeColor& base, double opacity) const;
};

std::size_t qHash(const ThemeColor& color, std::size_t seed = 0);
