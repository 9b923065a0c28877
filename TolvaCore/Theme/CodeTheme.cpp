/*
 * Joins the given terminal colours with the code scheme of the theme named in the appearance
 * settings, and hands the colour part back as CodeColors.
 */
#include "TolvaCore/Theme/CodeTheme.h"

CodeTheme CodeTheme::make(const TerminalTheme& colors, const AppearanceSettings& appearance) {
    // Taken without a scheme, because the scheme follows appearance.theme, which may differ from
    // these terminal colours.
    const CodeColors base = CodeColors::make(colors, std::nullopt);
    const std::optional<ThemeStyle> style = ThemeStyle::named(appearance.theme);
    return {
        .foreground = base.foreground,
        .background = base.background,
        .isDark = base.isDark,
        .palette = base.palette,
        .codeScheme = style ? std::optional(style->code) : std::nullopt,
        .fontSettings = appearance.font(),
        .fontSize = appearance.resolvedFontSize(),
        .lineSpacing = appearance.codeLineSpacing,
    };
}

CodeColors CodeTheme::codeColors() const {
    return {
        .foreground = foreground, .background = background, .isDark = isDark, .palette = palette, .scheme = codeScheme};
}
