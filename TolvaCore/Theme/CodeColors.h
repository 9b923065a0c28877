#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaCore/Theme/ThemeStyle.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

// The colours every code view draws with: the terminal theme's foreground, background
// and palette, and the syntax scheme of a built-in theme when there is one.
struct CodeColors {
    ThemeColor foreground;
    ThemeColor background;
    bool isDark = true;
    QMap<int, ThemeColor> palette;
    std::optional<CodeScheme> scheme;

    bool operator==(const CodeColors&) const = default;

    // Unusable theme texts fall back to fixed colours and the default palette.
    static CodeColors make(const std::optional<TerminalTheme>& theme, const std::optional<CodeScheme>& scheme);
    // With the scheme of the built-in theme of that name, if any.
    static CodeColors make(const QString& themeName, const std::optional<TerminalTheme>& theme);

    static const std::array<ThemeColor, 16>& defaultPalette();
    // Captures whose first part is one of these get no colour at all.
    static const QStringList& ignoredCaptures();

    // None only for empty and ignored names; the foreground at worst otherwise.
    std::optional<ThemeColor> color(QStringView capture) const;

    ThemeColor diffColor(bool isAddition) const;
    static double diffTintOpacity(bool isWord, bool isDark);
    // What a changed word on a changed line really shows: the word tint over the line tint.
    ThemeColor diffBackground(bool isAddition) const;
    // The colour when it reads on the diff background, else the foreground.
    ThemeColor readableDiffColor(const ThemeColor& color, bool isAddition) const;
};

using CaptureParts = std::span<const QStringView>;

// The scheme's colour for a capture split into its parts; none where the scheme has no role.
std::optional<ThemeColor> schemeColor(const CodeScheme& scheme, CaptureParts captureParts);

enum class DiffLayout { inlineLayout, sideBySide };

QString rawValue(DiffLayout layout);
// Absent or unknown texts read as inline.
DiffLayout diffLayout(const std::optional<QString>& stored);
inline const QString diffLayoutStorageKey = QStringLiteral("diffLayout");
