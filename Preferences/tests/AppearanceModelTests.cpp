/*
 * Checks how AppearanceModel settles its settings, when it saves them, and when it sends a theme
 * or font on. Settings enter through the store, `setSettings`, `selectTheme` or the fake portal;
 * the outcome is read from the model, the store's save count and the fixture's recorded signals.
 * Themes are applied after a delay on the fake clock, so a test has to advance it before counting
 * applications, while fonts arrive within the call. Other tests cover theme look-up, listing and
 * the rule that tells dark from light.
 */
#include "Preferences/tests/AppearanceFixture.h"

#include <QFile>

using namespace std::chrono_literals;

namespace {

AppearanceSettings fixed(ThemeAppearance appearance, const QString& theme, const QString& dark, const QString& light) {
    AppearanceSettings settings;
    settings.appearance = appearance;
    settings.theme = theme;
    settings.darkTheme = dark;
    settings.lightTheme = light;
    return settings;
}

// Neither theme is built in: a test has to write its file, with a background to match the name,
// before making the model.
const QString darkX = QStringLiteral("Night X");
const QString lightL = QStringLiteral("Paper L");

}  // namespace

TEST(AppearanceModel, ConstructionFilesAMisfiledThemeUnderItsModeAndSavesNothing) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(darkX, QStringLiteral("#101010")));
    // The stored state is wrong twice: light mode uses a dark theme, and the light slot holds it
    // too. Background #101010 makes Night X dark, so the mode turns dark, the dark slot goes from
    // Gruvbox Dark to Night X, and the light slot falls back to its default.
    auto& model = fixture.make(fixed(ThemeAppearance::light, darkX, QStringLiteral("Gruvbox Dark"), darkX));
    EXPECT_EQ(model.settings().appearance, ThemeAppearance::dark);
    EXPECT_EQ(model.settings().theme, darkX);
    EXPECT_EQ(model.settings().darkTheme, darkX);
    EXPECT_EQ(model.settings().lightTheme, AppearanceSettings::defaultLightTheme);
    // The correction stays in memory. The clock then moves a second because a delayed application
    // would not show before that.
    EXPECT_EQ(fixture.store->saves, 0);
    fixture.clock.advance(1s);
    EXPECT_TRUE(fixture.applied.isEmpty());
}

TEST(AppearanceModel, SettingsChangesTable) {
    struct Case {
        const char* what;
        AppearanceSettings stored;
        bool systemIsDark;
        std::function<void(AppearanceSettings&)> change;
        ThemeAppearance appearance;
        QString theme;
        QString dark;
        QString light;
        // Both counts cover one `setSettings` call and the second after it.
        int saves;
        int applications;
    };
    // In the second row, dark mode brings in the dark slot's theme, Paper L. Its background
    // #f0f0f0 is light, so the mode returns to light and the light slot takes Paper L as well,
    // while the dark slot keeps it. In the third, the system is dark, so the picked light theme
    // goes to the light slot and the theme in use stays Default Dark, leaving nothing to apply.
    const QList<Case> cases = {
        {"equal settings: nothing", fixed(ThemeAppearance::dark, "Default Dark", "Default Dark", "Default Light"),
         false, [](AppearanceSettings&) {}, ThemeAppearance::dark, "Default Dark", "Default Dark", "Default Light", 0,
         0},
        {"dark mode with a light dark theme: three rounds, one save",
         fixed(ThemeAppearance::light, "Default Light", lightL, "Default Light"), false,
         [](AppearanceSettings& s) { s.appearance = ThemeAppearance::dark; }, ThemeAppearance::light, lightL, lightL,
         lightL, 1, 1},
        {"system dark, a light theme picked: filed as light, nothing applied",
         fixed(ThemeAppearance::system, "Default Dark", "Default Dark", "Default Light"), true,
         [](AppearanceSettings& s) { s.theme = lightL; }, ThemeAppearance::system, "Default Dark", "Default Dark",
         lightL, 1, 0},
        {"glass transparency alone: saved, not applied",
         fixed(ThemeAppearance::dark, "Default Dark", "Default Dark", "Default Light"), false,
         [](AppearanceSettings& s) { s.glassTransparency = 0.8; }, ThemeAppearance::dark, "Default Dark",
         "Default Dark", "Default Light", 1, 0},
        {"a font family: saved, not applied",
         fixed(ThemeAppearance::dark, "Default Dark", "Default Dark", "Default Light"), false,
         [](AppearanceSettings& s) { s.setFontFamily(QStringLiteral("DejaVu Sans Mono")); }, ThemeAppearance::dark,
         "Default Dark", "Default Dark", "Default Light", 1, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        AppearanceFixture fixture;
        fixture.writeTheme(makeTheme(lightL, QStringLiteral("#f0f0f0")));
        auto& model = fixture.make(test.stored, test.systemIsDark);
        // Starting from the model's own settings, not the stored ones, keeps the row's change as
        // the sole difference.
        AppearanceSettings changed = model.settings();
        test.change(changed);
        model.setSettings(changed);
        fixture.clock.advance(1s);
        EXPECT_EQ(model.settings().appearance, test.appearance);
        EXPECT_EQ(model.settings().theme, test.theme);
        EXPECT_EQ(model.settings().darkTheme, test.dark);
        EXPECT_EQ(model.settings().lightTheme, test.light);
        EXPECT_EQ(fixture.store->saves, test.saves);
        EXPECT_EQ(fixture.applied.size(), test.applications);
    }
}

TEST(AppearanceModel, FontChangesReachTheTerminalAtOnce) {
    AppearanceFixture fixture;
    auto& model = fixture.make();
    AppearanceSettings changed = model.settings();
    changed.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
    model.setSettings(changed);
    // The clock has not moved, so the font did not wait as a theme does.
    ASSERT_EQ(fixture.fonts.size(), 1);
    EXPECT_EQ(fixture.fonts.first().family, QStringLiteral("DejaVu Sans Mono"));
    // Line spacing for code is no part of the terminal's font, so the count stays at 1.
    changed.codeLineSpacing = 1.5;
    model.setSettings(changed);
    EXPECT_EQ(fixture.fonts.size(), 1);
}

TEST(AppearanceModel, ThemeApplicationsCoalesceWithinThirtyMilliseconds) {
    AppearanceFixture fixture;
    auto& model = fixture.make();
    model.selectTheme(QStringLiteral("Gruvbox Dark"));
    fixture.clock.advance(10ms);
    model.selectTheme(QStringLiteral("Tokyo Night"));
    // 10 ms and 19 ms make 29 ms since the first selection, one short of the delay. The next
    // millisecond fires it, so the second selection did not restart the wait; a restart would have
    // put it at 40 ms. The theme sent is the one current when the delay ends.
    fixture.clock.advance(19ms);
    EXPECT_TRUE(fixture.applied.isEmpty());
    fixture.clock.advance(1ms);
    ASSERT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(fixture.applied.first()->name, QStringLiteral("Tokyo Night"));

    // A draft set and cleared within the delay: one application, of the saved theme.
    model.setDraft(makeTheme(QStringLiteral("Preview"), QStringLiteral("#202020")));
    fixture.clock.advance(5ms);
    model.setDraft(std::nullopt);
    // Clearing the draft does not withdraw the request it made, so Tokyo Night is sent again and
    // the count goes from 1 to 2.
    fixture.clock.advance(1s);
    ASSERT_EQ(fixture.applied.size(), 2);
    EXPECT_EQ(fixture.applied.last()->name, QStringLiteral("Tokyo Night"));
}

TEST(AppearanceModel, TerminalBackgroundIsTransparentOnlyUnderTranslucentGlass) {
    AppearanceFixture fixture;
    auto& model = fixture.make();
    // The test rests on these two defaults, so it stops here if they change.
    ASSERT_EQ(model.settings().windowMaterial, WindowMaterial::glass);
    ASSERT_TRUE(model.settings().translucentPanes);
    EXPECT_EQ(model.terminalTheme()->backgroundOpacity, 0.0);
    AppearanceSettings solid = model.settings();
    solid.windowMaterial = WindowMaterial::solid;
    model.setSettings(solid);
    // A solid window leaves the opacity unset; it does not write 1.0.
    EXPECT_EQ(model.terminalTheme()->backgroundOpacity, std::nullopt);
}

TEST(AppearanceModel, WindowThemeFollowsTheEngineColoursOnly) {
    AppearanceFixture fixture;
    auto& model = fixture.make();
    // The model already has a current theme, but no engine colours have been reported, so there is
    // nothing to derive a window theme from.
    EXPECT_FALSE(model.windowTheme());
    model.setAppliedColors(TerminalTheme::builtIn(QStringLiteral("Gruvbox Light")));
    ASSERT_TRUE(model.windowTheme());
    EXPECT_FALSE(model.windowTheme()->isDark);
    const auto before = *model.windowTheme();
    AppearanceSettings changed = model.settings();
    // The engine colours stay the same here, yet the window theme differs: it is derived from the
    // settings as well.
    changed.glassTransparency = 0.9;
    model.setSettings(changed);
    EXPECT_NE(*model.windowTheme(), before);
    EXPECT_EQ(model.codeTheme(), CodeTheme::make(*model.appliedColors(), model.settings()));
}

TEST(AppearanceModel, DarknessRuleAndUnknownNames) {
    // With no theme, or a theme without a background, the answer is dark.
    EXPECT_TRUE(AppearanceModel::isDarkTheme(std::nullopt));
    EXPECT_TRUE(AppearanceModel::isDarkTheme(makeTheme(QStringLiteral("none"), {})));
    // The boundary lies between 0x7f and 0x80: grey 127 is still dark and grey 128 is light.
    EXPECT_TRUE(AppearanceModel::isDarkTheme(makeTheme(QStringLiteral("127"), QStringLiteral("#7f7f7f"))));
    EXPECT_FALSE(AppearanceModel::isDarkTheme(makeTheme(QStringLiteral("128"), QStringLiteral("#808080"))));

    AppearanceFixture fixture;
    auto& model = fixture.make(fixed(ThemeAppearance::dark, "Gone", "Gone", "Default Light"));
    // The unknown name stays in the settings; the fallback to the default dark theme happens in
    // the look-up.
    EXPECT_EQ(model.settings().theme, QStringLiteral("Gone"));
    EXPECT_EQ(model.currentTheme()->name, AppearanceSettings::defaultDarkTheme);
}

TEST(AppearanceModel, StoredSettingsOfAnyBytesGiveTheDefaults) {
    // An array, a bare number, and an object with an unknown word and a value of the wrong type.
    for (const nlohmann::json& stored : {nlohmann::json::array({1, 2}), nlohmann::json(42),
                                         nlohmann::json::object({{"appearance", "sideways"}, {"theme", 7}})}) {
        SCOPED_TRACE(stored.dump());
        Platform::FakeMainExecutor clock;
        Platform::FakeDesktopSettings desktop;
        QTemporaryDir home;
        // Built by hand because the fixture's `make` accepts just AppearanceSettings, which cannot
        // take these shapes. The clock and desktop are declared first so that they outlive the
        // model.
        AppearanceModel model(
            std::make_shared<CountingStore>(stored), [] { return AppearanceSettings(); }, home.path(), {}, false,
            desktop, clock);
        EXPECT_EQ(model.settings().theme, AppearanceSettings::defaultDarkTheme);
        EXPECT_EQ(model.settings().appearance, ThemeAppearance::dark);
    }
}

TEST(AppearanceModel, ThePortalSchemeSwapsDarkAndLightThemes) {
    AppearanceFixture fixture;
    // Set before the model exists, so that it starts out dark. The `std::nullopt` passed to `make`
    // is what lets it follow the portal; a fixed value would override it.
    fixture.desktop.setPrefersDark(true);
    auto& model =
        fixture.make(fixed(ThemeAppearance::system, "Gruvbox Dark", "Gruvbox Dark", "Gruvbox Light"), std::nullopt);
    EXPECT_TRUE(model.systemIsDark());
    EXPECT_EQ(model.settings().theme, QStringLiteral("Gruvbox Dark"));
    fixture.desktop.setPrefersDark(false);
    // The swap asks for a delayed application, which needs the clock to move before it can be
    // counted.
    fixture.clock.advance(1s);
    EXPECT_FALSE(model.systemIsDark());
    EXPECT_EQ(model.settings().theme, QStringLiteral("Gruvbox Light"));
    ASSERT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(fixture.applied.first()->name, QStringLiteral("Gruvbox Light"));
}

TEST(AppearanceModel, ThemeListsAndLookups) {
    AppearanceFixture fixture;
    // This file shares its name with a built-in theme but has a white background, so the look-up
    // below can tell which of the two it got.
    fixture.writeTheme(makeTheme(QStringLiteral("Default Dark"), QStringLiteral("#ffffff")));
    fixture.writeTheme(makeTheme(QStringLiteral("Mine 10"), QStringLiteral("#ffffff")));
    fixture.writeTheme(makeTheme(QStringLiteral("mine 2"), QStringLiteral("#000000")));
    QFile broken(QDir(fixture.customFolder()).filePath(QStringLiteral("Broken")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is passed because the text holds a zero byte, where a C string would end. The
    // file must be dropped from the lists without stopping the load.
    broken.write("\xff\xfe\x00 background = #zz\n", 22);
    broken.close();
    auto& model = fixture.make();
    // No list is available before the first reload, which is different from an empty one.
    EXPECT_FALSE(model.themes());
    awaitDone(model.reloadThemes());
    ASSERT_TRUE(model.themes());
    QStringList names;
    for (const auto& theme : *model.themes()) names << theme.name;
    // Built-in names come first, then the user's. "mine 2" precedes "Mine 10", so case is ignored
    // and digits compare as numbers; plain text order would put 10 before 2. Default Dark appears
    // once despite its file.
    QStringList expected = AppearanceModel::builtInThemeNames();
    expected << QStringLiteral("mine 2") << QStringLiteral("Mine 10");
    EXPECT_EQ(names, expected);
    QStringList custom;
    for (const auto& theme : model.customThemes()) custom << theme.name;
    // Unlike `themes`, this list keeps the user's file that shares a built-in name.
    EXPECT_EQ(custom, (QStringList{"Default Dark", "mine 2", "Mine 10"}));
    // The built-in theme wins over a file of its name.
    EXPECT_EQ(*model.theme(QStringLiteral("Default Dark")), *TerminalTheme::builtIn(QStringLiteral("Default Dark")));
    EXPECT_FALSE(model.fontFamilies().isEmpty());
    EXPECT_EQ(model.darkThemeNames().size() + model.lightThemeNames().size(), 10);
}
