#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The built-in themes come in families of one dark and one light member.
enum class ThemeFamily { standard, gruvbox, catppuccin, tokyoNight, github };

inline constexpr std::array<ThemeFamily, 5> allThemeFamilies = {
    ThemeFamily::standard, ThemeFamily::gruvbox, ThemeFamily::catppuccin, ThemeFamily::tokyoNight, ThemeFamily::github,
};

QString rawValue(ThemeFamily family);
std::optional<ThemeFamily> themeFamily(QStringView rawValue);
// A stored family name: the raw values and the retired family names.
std::optional<ThemeFamily> storedThemeFamily(const std::optional<QString>& storedName);
QString themeName(ThemeFamily family, bool dark);

// Whether the look follows the system or is fixed.
enum class ThemeAppearance { system, light, dark };

inline constexpr std::array<ThemeAppearance, 3> allThemeAppearances = {
    ThemeAppearance::system,
    ThemeAppearance::light,
    ThemeAppearance::dark,
};

QString rawValue(ThemeAppearance appearance);
std::optional<ThemeAppearance> themeAppearance(QStringView rawValue);
