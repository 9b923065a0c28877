#pragma once

#include <QString>

#include <array>
#include <optional>

namespace Platform {
class UserDefaults;
}

// The look of voice input, stored as its number.
enum class VoiceStyle { inline_ = 1, card = 2, orb = 3 };

namespace VoiceStyles {

inline const QString storageKey = QStringLiteral("TolvaVoiceStyle");
inline constexpr std::array<VoiceStyle, 3> all = {VoiceStyle::inline_, VoiceStyle::card, VoiceStyle::orb};

// None for any number but 1, 2 and 3.
std::optional<VoiceStyle> fromRawValue(int rawValue);
int rawValue(VoiceStyle style);
QString label(VoiceStyle style);
// The stored choice; inline where nothing valid is stored.
VoiceStyle stored(const Platform::UserDefaults& defaults);

}  // namespace VoiceStyles
