/*
 * Checks that a code theme joins the applied terminal colours with the appearance settings: font
 * size, line spacing and, through the theme's name, the code scheme.
 */
#include "TolvaCore/Theme/CodeTheme.h"

#include <gtest/gtest.h>

TEST(CodeTheme, BuiltFromTheAppliedColoursAndTheSettings) {
    const TerminalTheme colors = *TerminalTheme::builtIn(QStringLiteral("Gruvbox Dark"));
    AppearanceSettings settings;
    settings.theme = QStringLiteral("Gruvbox Dark");
    const CodeTheme theme = CodeTheme::make(colors, settings);
    EXPECT_EQ(theme.fontSize, 13);
    EXPECT_EQ(theme.lineSpacing, 1.2);
    EXPECT_EQ(theme.codeScheme, ThemeStyle::named(QStringLiteral("Gruvbox Dark"))->code);
    EXPECT_EQ(theme.codeColors(), CodeColors::make(QStringLiteral("Gruvbox Dark"), colors));
    EXPECT_EQ(theme, CodeTheme::make(colors, settings));

    AppearanceSettings spaced = settings;
    spaced.codeLineSpacing = 1.5;
    // Line spacing is part of equality, so a change to it alone makes a different theme.
    EXPECT_NE(CodeTheme::make(colors, spaced), theme);
    // A theme of the user's has no interface style and so no code colours of its own.
    AppearanceSettings mine = settings;
    mine.theme = QStringLiteral("Mine");
    mine.fontSize = 15;
    const CodeTheme plain = CodeTheme::make(colors, mine);
    EXPECT_FALSE(plain.codeScheme);
    EXPECT_EQ(plain.fontSize, 15);
    // The foreground comes from the colours passed in, so it stays the same although the settings
    // now name another theme.
    EXPECT_EQ(plain.foreground, theme.foreground);
}
