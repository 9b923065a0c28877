/*
 * Reads and writes hex colours and computes the measures by which colours are compared. Luminance,
 * taken from linear channels, feeds the contrast ratio and readability, while brightness weighs
 * the stored channels and decides isDark, so the two scales are not interchangeable. Blending also
 * works on the stored channels.
 */
#include "TolvaCore/Theme/ThemeColor.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace {

int hexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// Undoes the sRGB curve, which is a straight line near black and a power above it: channel 128
// gives about 0.216, not 0.5.
double linearChannel(std::uint8_t channel) {
    const double s = channel / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

std::uint8_t mix(std::uint8_t top, std::uint8_t base, double opacity) {
    // Clamping comes before the cast, since an opacity outside 0 to 1 can leave the 8-bit range.
    // 255 over 0 at 0.5 is 127.5, stored as 128.
    return std::uint8_t(std::clamp(std::round(opacity * top + (1 - opacity) * base), 0.0, 255.0));
}

}  // namespace

std::optional<ThemeColor> ThemeColor::fromHex(QStringView text) {
    if (text.startsWith(u'#')) text = text.mid(1);
    // Only ASCII digits pass, so counting UTF-16 units counts characters.
    QString digits;
    if (text.size() == 3) {
        // Each digit is doubled, so "fa0" becomes "ffaa00".
        for (QChar c : text) digits.append(c).append(c);
    } else if (text.size() == 6) {
        digits = text.toString();
    } else {
        return std::nullopt;
    }
    std::uint8_t channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(digits[2 * i]);
        const int low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = std::uint8_t(high * 16 + low);
    }
    return ThemeColor{channels[0], channels[1], channels[2]};
}

QString ThemeColor::hexString() const {
    return QStringLiteral("#%1%2%3")
        .arg(red, 2, 16, QLatin1Char('0'))
        .arg(green, 2, 16, QLatin1Char('0'))
        .arg(blue, 2, 16, QLatin1Char('0'));
}

double ThemeColor::luminance() const {
    return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) + 0.0722 * linearChannel(blue);
}

double ThemeColor::brightness() const { return (0.299 * red + 0.587 * green + 0.114 * blue) / 255.0; }

double ThemeColor::contrastRatio(const ThemeColor& a, const ThemeColor& b) {
    const double la = a.luminance();
    const double lb = b.luminance();
    // The 0.05 keeps black from dividing by zero and sets the top ratio, white on black: 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool ThemeColor::isReadable(const ThemeColor& text, const ThemeColor& background) {
    return contrastRatio(text, background) >= 3;
}

ThemeColor ThemeColor::blended(const ThemeColor& base, double opacity) const {
    return {mix(red, base.red, opacity), mix(green, base.green, opacity), mix(blue, base.blue, opacity)};
}

std::size_t qHash(const ThemeColor& color, std::size_t seed) {
    return qHashMulti(seed, color.red, color.green, color.blue);
}
