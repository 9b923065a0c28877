/*
 * Converts voice styles to and from their stored numbers and labels them for display.
 */
#include "TolvaUI/Settings/VoiceStyle.h"

#include "Platform/UserDefaults.h"

namespace VoiceStyles {

std::optional<VoiceStyle> fromRawValue(int rawValue) {
    // The cast below would accept any number, so the range is checked first.
    if (rawValue < 1 || rawValue > 3) return std::nullopt;
    return VoiceStyle(rawValue);
}

int rawValue(VoiceStyle style) { return int(style); }

QString label(VoiceStyle style) {
    switch (style) {
    case VoiceStyle::inline_: return QStringLiteral("1 · 一排");
    case VoiceStyle::card: return QStringLiteral("2 · 大波形");
    case VoiceStyle::orb: return QStringLiteral("3 · 圆");
    }
    return {};
}

VoiceStyle stored(const Platform::UserDefaults& defaults) {
    bool isNumber = false;
    // Text such as "2" also converts; a failed conversion or a number like 7 ends as inline_.
    const int value = defaults.value(storageKey).toInt(&isNumber);
    return (isNumber ? fromRawValue(value) : std::nullopt).value_or(VoiceStyle::inline_);
}

}  // namespace VoiceStyles
