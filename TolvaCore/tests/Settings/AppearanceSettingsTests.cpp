/*
 * Pins down how appearance settings are read from JSON, written back and changed. Reading is
 * lenient: a member of the wrong type falls back to its default alone, a number out of range is
 * clamped, and just a document that is no object fails. The mode and the dark and light themes are
 * derived from the chosen theme when the document leaves them out. The later tests cover picking
 * themes, background opacity under glass and font changes, where one setter has to keep several
 * fields in step.
 */
#include "TolvaCore/Settings/AppearanceSettings.h"

#include <gtest/gtest.h>

namespace {

// A failed decode is recorded as a test failure and default settings are returned, so the caller
// can go on without checking for a value.
AppearanceSettings read(const char* text) {
    auto settings = AppearanceSettings::decode(QByteArray(text));
    EXPECT_TRUE(settings) << text;
    return settings.value_or(AppearanceSettings());
}

}  // namespace

// This ties the defaults used for missing members to those of a fresh object. If the two drifted
// apart, an empty file would change the look of the app.
TEST(AppearanceSettings, AnEmptyDocumentReadsAsTheFreshSettings) {
    const AppearanceSettings settings = read("{}");
    EXPECT_EQ(settings, AppearanceSettings());
    EXPECT_EQ(settings.theme, "Default Dark");
    EXPECT_EQ(settings.appearance, ThemeAppearance::dark);
    EXPECT_EQ(settings.darkTheme, "Default Dark");
    EXPECT_EQ(settings.lightTheme, "Default Light");
    // These stay unset instead of holding a default, so "not chosen" can be told apart from a
    // choice that happens to equal the default.
    EXPECT_FALSE(settings.fontFamily || settings.fontSize || settings.fontStyle || settings.boldFontStyle ||
                 settings.fallbackFontFamily);
    EXPECT_TRUE(settings.fontSmoothing);
    EXPECT_FALSE(settings.ligatures);
    EXPECT_TRUE(settings.fontFeatures.isEmpty());
    EXPECT_EQ(settings.codeLineSpacing, 1.2);
    EXPECT_EQ(settings.windowMaterial, WindowMaterial::glass);
    EXPECT_TRUE(settings.translucentPanes);
    EXPECT_EQ(settings.glassTransparency, 0.4);
}

// A valid appearance in the document wins; otherwise the theme decides the mode. The theme also
// fills the dark or light slot it belongs to, and the other slot gets its default. "Tokyo Night"
// alone therefore gives dark mode with "Default Light" as the light theme.
TEST(AppearanceSettings, DerivesTheModeAndThemesFromTheTheme) {
    struct Case {
        const char* document;
        ThemeAppearance appearance;
        const char* theme;
        const char* dark;
        const char* light;
    };
    // Some names are replaced on reading: "Mono Light" becomes "GitHub Light" and "Classic Dark"
    // becomes "Tokyo Night", and the dark and light slots are mapped in the same way. The last
    // case shows that reading does not reconcile the fields: the mode is light while the current
    // theme stays "Default Dark".
    const Case cases[] = {
        {R"({"theme": "Default Light"})", ThemeAppearance::light, "Default Light", "Default Dark", "Default Light"},
        {R"({"theme": "Gruvbox Light"})", ThemeAppearance::light, "Gruvbox Light", "Default Dark", "Gruvbox Light"},
        {R"({"theme": "Tokyo Night"})", ThemeAppearance::dark, "Tokyo Night", "Tokyo Night", "Default Light"},
        // A theme file of the user counts as dark, even when its name says light.
        {R"({"theme": "My Light"})", ThemeAppearance::dark, "My Light", "My Light", "Default Light"},
        {R"({"theme": "Mono Light"})", ThemeAppearance::light, "GitHub Light", "Default Dark", "GitHub Light"},
        {R"({"theme": "Classic Dark", "darkTheme": "Tolva Dark", "lightTheme": "Sunflower Light"})",
         ThemeAppearance::dark, "Tokyo Night", "Gruvbox Dark", "Gruvbox Light"},
        {R"({"theme": 7})", ThemeAppearance::dark, "Default Dark", "Default Dark", "Default Light"},
        {R"({"theme": null, "appearance": "system"})", ThemeAppearance::system, "Default Dark", "Default Dark",
         "Default Light"},
        {R"({"theme": "Default Light", "appearance": "Light"})", ThemeAppearance::light, "Default Light",
         "Default Dark", "Default Light"},
        {R"({"theme": "Default Dark", "appearance": "light", "lightTheme": 3})", ThemeAppearance::light, "Default Dark",
         "Default Dark", "Default Light"},
    };
    for (const Case& c : cases) {
        const AppearanceSettings settings = read(c.document);
        EXPECT_EQ(settings.appearance, c.appearance) << c.document;
        EXPECT_EQ(settings.theme, c.theme) << c.document;
        EXPECT_EQ(settings.darkTheme, c.dark) << c.document;
        EXPECT_EQ(settings.lightTheme, c.light) << c.document;
    }
}

TEST(AppearanceSettings, ReadsEachFieldByItsOwnRule) {
    // A font size is clamped to 9 to 24, so 40 reads as 24 and 5 as 9. Text that looks like a
    // number is not converted but leaves the size unset.
    EXPECT_EQ(read(R"({"fontSize": 40})").fontSize, 24);
    EXPECT_EQ(read(R"({"fontSize": 5})").fontSize, 9);
    EXPECT_EQ(read(R"({"fontSize": 14.5})").fontSize, 14.5);
    EXPECT_EQ(read(R"({"fontSize": "14"})").fontSize, std::nullopt);
    EXPECT_EQ(read(R"({"codeLineSpacing": 0.5})").codeLineSpacing, 1);
    EXPECT_EQ(read(R"({"codeLineSpacing": 3})").codeLineSpacing, 2);
    // A boolean must not pass for the number 1. If it did, the spacing would read as 1 instead of
    // the default 1.2.
    EXPECT_EQ(read(R"({"codeLineSpacing": true})").codeLineSpacing, 1.2);
    EXPECT_EQ(read(R"({"glassTransparency": -1})").glassTransparency, 0);
    EXPECT_EQ(read(R"({"glassTransparency": 2})").glassTransparency, 1);
    EXPECT_EQ(read(R"({"windowMaterial": "metal"})").windowMaterial, WindowMaterial::glass);
    EXPECT_EQ(read(R"({"windowMaterial": "solid"})").windowMaterial, WindowMaterial::solid);
    EXPECT_FALSE(read(R"({"ligatures": "yes"})").ligatures);
    EXPECT_TRUE(read(R"({"ligatures": true})").ligatures);
    // A value of another type gives the default of that field, which is true here and false for
    // ligatures, so "no" does not turn smoothing off.
    EXPECT_TRUE(read(R"({"fontSmoothing": "no"})").fontSmoothing);
    EXPECT_FALSE(read(R"({"fontSmoothing": false})").fontSmoothing);
    EXPECT_FALSE(read(R"({"translucentPanes": false})").translucentPanes);
    EXPECT_EQ(read(R"({"fontFeatures": ["ss01", "zero"]})").fontFeatures, QStringList({"ss01", "zero"}));
    // One entry that is no string discards the whole list, unlike a bad member, which leaves its
    // neighbours alone.
    EXPECT_TRUE(read(R"({"fontFeatures": ["ss01", 2]})").fontFeatures.isEmpty());
    EXPECT_EQ(read(R"({"fontFamily": "Iosevka", "fontStyle": "Light", "boldFontStyle": 1})").fontStyle, "Light");
    EXPECT_EQ(read(R"({"fontFamily": "Iosevka", "boldFontStyle": 1})").boldFontStyle, std::nullopt);
    // Unknown members such as "extra" are passed over and don't make the document fail.
    EXPECT_EQ(read(R"({"fallbackFontFamily": "Noto Sans Mono", "extra": [1]})").fallbackFontFamily, "Noto Sans Mono");
    // One bad member leaves the others alone.
    const AppearanceSettings mixed = read(R"({"fontSize": "x", "fontFamily": "Iosevka", "ligatures": true})");
    EXPECT_EQ(mixed.fontFamily, "Iosevka");
    EXPECT_TRUE(mixed.ligatures);
}

// Arrays, bare values, null, broken JSON and no bytes at all give no settings, so a caller can
// tell an unusable file from an object whose members are merely missing.
TEST(AppearanceSettings, FailsOnlyForDocumentsThatAreNoObject) {
    for (const char* text : {"[]", "[{}]", "\"theme\"", "3", "null", "{", "not json", ""})
        EXPECT_FALSE(AppearanceSettings::decode(QByteArray(text))) << text;
}

TEST(AppearanceSettings, WritesWhatItReadsBack) {
    // Only the theme and the mode are named here, so the dark and light slots are derived as they
    // are on reading. The rest is set to values that differ from the defaults, because a member
    // lost in writing would otherwise go unnoticed.
    AppearanceSettings settings(
        AppearanceSettings::Choice{.theme = "Catppuccin Latte", .appearance = ThemeAppearance::system});
    settings.fontFamily = "Iosevka";
    settings.fontSize = 15;
    settings.boldFontStyle = "Heavy";
    settings.ligatures = true;
    settings.fontFeatures = {"ss02"};
    settings.codeLineSpacing = 1.5;
    settings.windowMaterial = WindowMaterial::solid;
    settings.glassTransparency = 0.25;
    const nlohmann::json json = settings.encoded();
    EXPECT_EQ(json["appearance"], "system");
    EXPECT_EQ(json["windowMaterial"], "solid");
    // An unset option is left out of the JSON, not written as null.
    EXPECT_FALSE(json.contains("fontStyle"));
    EXPECT_EQ(AppearanceSettings::decode(json), settings);
    EXPECT_EQ(AppearanceSettings::decode(AppearanceSettings().encoded()), AppearanceSettings());
}

TEST(AppearanceSettings, TheInitialiserDerivesAndClampsOnlyTheTransparency) {
    // The initialiser brings a transparency of 3 down to 1 and derives the mode and the light slot
    // from the theme.
    AppearanceSettings settings(AppearanceSettings::Choice{.theme = "GitHub Light", .glassTransparency = 3});
    EXPECT_EQ(settings.appearance, ThemeAppearance::light);
    EXPECT_EQ(settings.darkTheme, "Default Dark");
    EXPECT_EQ(settings.lightTheme, "GitHub Light");
    EXPECT_EQ(settings.glassTransparency, 1);
    // Setting the field directly skips the range that reading applies: 40 stays 40 here, though
    // the same number in a document reads as 24. With no size set, 13 is used.
    settings.fontSize = 40;
    EXPECT_EQ(settings.resolvedFontSize(), 40);
    EXPECT_EQ(AppearanceSettings().resolvedFontSize(), 13);
}

// The outcome depends on whether the mode is fixed. A fixed mode switches to the side of the
// picked theme, and that theme becomes current. In system mode the pick is stored in its slot, and
// the current theme is the slot that fits the system.
TEST(AppearanceSettings, PickingAThemeFollowsTheMode) {
    struct Case {
        ThemeAppearance appearance;
        bool dark;
        bool systemIsDark;
        ThemeAppearance expectedAppearance;
        const char* theme;
        const char* darkTheme;
        const char* lightTheme;
    };
    // In the third case a dark theme is picked while the system is light: "Gruvbox Dark" goes into
    // the dark slot, but "Default Light" stays current. The fourth case differs just in the system
    // being dark, so there the pick shows at once.
    const Case cases[] = {
        {ThemeAppearance::light, true, false, ThemeAppearance::dark, "Gruvbox Dark", "Gruvbox Dark", "Default Light"},
        {ThemeAppearance::dark, false, true, ThemeAppearance::light, "Gruvbox Light", "Default Dark", "Gruvbox Light"},
        {ThemeAppearance::system, true, false, ThemeAppearance::system, "Default Light", "Gruvbox Dark",
         "Default Light"},
        {ThemeAppearance::system, true, true, ThemeAppearance::system, "Gruvbox Dark", "Gruvbox Dark", "Default Light"},
    };
    for (const Case& c : cases) {
        AppearanceSettings settings(AppearanceSettings::Choice{.appearance = c.appearance});
        settings.setTheme(c.dark ? "Gruvbox Dark" : "Gruvbox Light", c.dark, c.systemIsDark);
        EXPECT_EQ(settings.appearance, c.expectedAppearance);
        EXPECT_EQ(settings.theme, c.theme);
        EXPECT_EQ(settings.darkTheme, c.darkTheme);
        EXPECT_EQ(settings.lightTheme, c.lightTheme);
    }
    AppearanceSettings settings(AppearanceSettings::Choice{.appearance = ThemeAppearance::system});
    // With the system mode, syncTheme() copies the slot for the given system look into the current
    // theme. It has to be called when the system changes, since the theme is a stored field and
    // not worked out on reading.
    settings.syncTheme(false);
    EXPECT_EQ(settings.theme, "Default Light");
    EXPECT_FALSE(settings.isDark(false));
    settings.syncTheme(true);
    EXPECT_EQ(settings.theme, "Default Dark");
    EXPECT_EQ(AppearanceSettings::defaultThemeName(false), "Default Light");
}

// Two copies of one built-in theme are compared, one with an opacity of 0.5 set on it. Under
// glass, backgroundOpacity() reports how opaque the background should be, while terminalTheme()
// returns the theme with its own opacity at 0. With the solid material there is no opacity to
// report and the theme passes through unchanged.
TEST(AppearanceSettings, BackgroundOpacityAndTerminalTheme) {
    TerminalTheme own = *TerminalTheme::builtIn("Default Dark");
    own.backgroundOpacity = 0.5;
    const TerminalTheme plain = *TerminalTheme::builtIn("Default Dark");

    AppearanceSettings solid;
    solid.windowMaterial = WindowMaterial::solid;
    EXPECT_EQ(solid.backgroundOpacity(own), std::nullopt);
    EXPECT_EQ(solid.terminalTheme(own), own);

    AppearanceSettings glass;
    EXPECT_EQ(glass.backgroundOpacity(std::nullopt), std::nullopt);
    EXPECT_EQ(glass.backgroundOpacity(own), 0.5);
    EXPECT_EQ(glass.backgroundOpacity(plain), 0.9);
    EXPECT_EQ(glass.terminalTheme(plain)->backgroundOpacity, 0);
    EXPECT_EQ(glass.terminalTheme(std::nullopt), std::nullopt);

    // With translucent panes off the plain theme is left as it is, but one that sets its own
    // opacity is still cleared to 0. The theme's own choice therefore counts even when the panes
    // are opaque.
    glass.translucentPanes = false;
    EXPECT_EQ(glass.backgroundOpacity(plain), std::nullopt);
    EXPECT_EQ(glass.terminalTheme(plain), plain);
    EXPECT_EQ(glass.terminalTheme(own)->backgroundOpacity, 0);
}

// Opacity falls in a straight line as transparency grows, from 0.94 to 0.6 in dark mode and from
// 0.88 to 0.5 in light mode. For 0.4 in dark mode that is 0.94 - 0.4 * 0.34 = 0.804. Values
// outside 0 to 1 are clamped first, so 7 counts as 1 and -3 as 0, and NaN counts as 0 too.
TEST(AppearanceSettings, GlassOpacity) {
    const std::tuple<double, bool, double> cases[] = {
        {0.4, true, 0.804}, {0.4, false, 0.728}, {1, true, 0.6}, {1, false, 0.5},
        {0, true, 0.94},    {-3, false, 0.88},   {7, true, 0.6}, {std::nan(""), true, 0.94},
    };
    for (const auto& [transparency, dark, opacity] : cases)
        EXPECT_NEAR(AppearanceSettings::glassOpacity(transparency, dark), opacity, 1e-12) << transparency;
}

TEST(AppearanceSettings, FontFamilyAndReset) {
    AppearanceSettings settings;
    settings.fontFamily = "Iosevka";
    settings.fontStyle = "Light";
    settings.boldFontStyle = "Heavy";
    settings.fontFeatures = {"ss01"};
    // Setting the same family again must keep the styles and features. A real change clears them,
    // because style names and feature tags belong to one font and may not exist in the next.
    settings.setFontFamily("Iosevka");
    EXPECT_EQ(settings.fontStyle, "Light");
    EXPECT_EQ(settings.fontFeatures, QStringList({"ss01"}));
    settings.setFontFamily(std::nullopt);
    EXPECT_EQ(settings.fontStyle, std::nullopt);
    EXPECT_EQ(settings.boldFontStyle, std::nullopt);
    EXPECT_TRUE(settings.fontFeatures.isEmpty());

    settings.fontSize = 16;
    settings.ligatures = true;
    settings.codeLineSpacing = 1.5;
    settings.theme = "Tokyo Night";
    EXPECT_TRUE(settings.hasCustomFont());
    // The line spacing of 1.5 is not part of the font value, yet it counts as a custom font and is
    // put back to 1.2 by the reset. The theme is not touched.
    EXPECT_EQ(settings.font(),
              (FontSettings{std::nullopt, 16, std::nullopt, std::nullopt, true, std::nullopt, true, {}}));
    settings.resetFont();
    EXPECT_FALSE(settings.hasCustomFont());
    EXPECT_EQ(settings.codeLineSpacing, 1.2);
    EXPECT_EQ(settings.theme, "Tokyo Night");
    // A changed line spacing is enough on its own to count as custom.
    settings.codeLineSpacing = 1.1;
    EXPECT_TRUE(settings.hasCustomFont());
}

// Case is ignored, but the name is returned as the font spells it. A plain bold beats a heavier
// one listed earlier, "extra bold" serves when there is no plain bold, and "Bold Italic" is passed
// over.
TEST(FontSettings, PreferredBoldStyle) {
    EXPECT_EQ(FontSettings::preferredBoldStyle({"Regular", "extra bold", "Bold Italic"}), "extra bold");
    EXPECT_EQ(FontSettings::preferredBoldStyle({"Regular", "Medium"}), std::nullopt);
    EXPECT_EQ(FontSettings::preferredBoldStyle({}), std::nullopt);
    EXPECT_EQ(FontSettings::preferredBoldStyle({"ExtraBold", "BOLD"}), "BOLD");
    EXPECT_EQ(FontSettings::ligatureFeatures(), QStringList({"liga", "calt", "dlig"}));
}
