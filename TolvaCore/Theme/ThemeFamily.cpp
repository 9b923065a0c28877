/*
 * Turns theme families and appearances into their raw words and back, and a family with a dark or
 * light choice into a built-in theme's name. Words are looked up through the arrays in the header,
 * so a new enum value belongs in its array as well as in the switches here.
 */
#include "TolvaCore/Theme/ThemeFamily.h"

#include "TolvaCore/Json/RawWordCoding.h"

QString rawValue(ThemeFamily family) {
    // With no default label the compiler can warn about a family left out; the empty string after
    // the switch is for values outside the enum.
    switch (family) {
    case ThemeFamily::standard: return QStringLiteral("Default");
    case ThemeFamily::gruvbox: return QStringLiteral("Gruvbox");
    case ThemeFamily::catppuccin: return QStringLiteral("Catppuccin");
    case ThemeFamily::tokyoNight: return QStringLiteral("Tokyo Night");
    case ThemeFamily::github: return QStringLiteral("GitHub");
    }
    return {};
}

std::optional<ThemeFamily> themeFamily(QStringView rawValue) {
    return RawWordCoding::caseNamed(allThemeFamilies, rawValue);
}

std::optional<ThemeFamily> storedThemeFamily(const std::optional<QString>& storedName) {
    if (!storedName) return std::nullopt;
    // Current names are tried first, then the retired ones, so "Mono" gives github. An absent and
    // an unknown name both give nothing, which leaves the fallback to the caller.
    if (const auto family = themeFamily(*storedName)) return family;
    if (*storedName == u"Tolva" || *storedName == u"Sunflower") return ThemeFamily::gruvbox;
    if (*storedName == u"Mono" || *storedName == u"Modern") return ThemeFamily::github;
    if (*storedName == u"Classic") return ThemeFamily::tokyoNight;
    return std::nullopt;
}

// The names follow no single pattern, so they can't be built from rawValue: the dark "Tokyo Night"
// has no suffix.
QString themeName(ThemeFamily family, bool dark) {
    switch (family) {
    case ThemeFamily::standard: return dark ? QStringLiteral("Default Dark") : QStringLiteral("Default Light");
    case ThemeFamily::gruvbox: return dark ? QStringLiteral("Gruvbox Dark") : QStringLiteral("Gruvbox Light");
    case ThemeFamily::catppuccin: return dark ? QStringLiteral("Catppuccin Mocha") : QStringLiteral("Catppuccin Latte");
    case ThemeFamily::tokyoNight: return dark ? QStringLiteral("Tokyo Night") : QStringLiteral("Tokyo Night Light");
    case ThemeFamily::github: return dark ? QStringLiteral("GitHub Dark") : QStringLiteral("GitHub Light");
    }
    return {};
}

QString rawValue(ThemeAppearance appearance) {
    switch (appearance) {
    case ThemeAppearance::system: return QStringLiteral("system");
    case ThemeAppearance::light: return QStringLiteral("light");
    case ThemeAppearance::dark: return QStringLiteral("dark");
    }
    return {};
}

std::optional<ThemeAppearance> themeAppearance(QStringView rawValue) {
    return RawWordCoding::caseNamed(allThemeAppearances, rawValue);
}
