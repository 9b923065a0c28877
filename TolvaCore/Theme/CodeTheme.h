#pragma once

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/Settings/FontSettings.h"
#include "TolvaCore/Theme/CodeColors.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TolvaCore/Theme/ThemeStyle.h"

#include <QMap>

#include <optional>

// How every code view draws code: the applied terminal colours, the code colours of the
// interface theme, the code font, its size and the line spacing. Equal themes need no redraw.
struct CodeTheme {
    ThemeColor foreground;
    ThemeColor background;
    bool isDark = true;
    QMap<int, ThemeColor> palette;
    std::optional<CodeScheme> codeScheme;
    FontSettings fontSettings;
    double fontSize = AppearanceSettings::defaultFontSize;
    double lineSpacing = AppearanceSettings::defaultCodeLineSpacing;

    bool operator==(const CodeTheme&) const = default;

    // Never fails: unusable colours fall back as CodeColors does.
    static CodeTheme make(const TerminalTheme& colors, const AppearanceSettings& appearance);
    // The colours syntax colouring needs.
    CodeColors codeColors() const;
};
