/*
 * Pins the numbers behind the window theme and the interface style. The theme tests build small
 * terminal themes from two colours and check the mixed chrome colours, the opacities and the pane
 * fill that come out for each material. The style tests feed theme names to an InterfaceStyle and
 * watch which colours it hands out, when it falls back to the platform look and when it signals a
 * change.
 */
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An empty colour leaves its key out altogether, which is how the tests make an incomplete theme.
TerminalTheme theme(const QString& background, const QString& foreground, std::optional<double> opacity = {}) {
    TerminalTheme t;
    t.name = "Test";
    if (!background.isEmpty()) t.values.insert("background", background);
    if (!foreground.isEmpty()) t.values.insert("foreground", foreground);
    t.backgroundOpacity = opacity;
    return t;
}

WindowTheme window(const TerminalTheme& t, WindowMaterial material = WindowMaterial::glass,
                   std::optional<double> paneOpacity = {}, double transparency = 0.4) {
    const auto made = WindowTheme::make(t, material, paneOpacity, transparency);
    EXPECT_TRUE(made);
    // After a failed make the test goes on with a default theme and reports its other
    // expectations, where value() would throw.
    return made.value_or(WindowTheme{});
}

}  // namespace

TEST(WindowTheme, NeedsABackgroundAndAForeground) {
    EXPECT_FALSE(WindowTheme::make(theme("", "#ffffff"), WindowMaterial::glass, {}, 0.4));
    EXPECT_FALSE(WindowTheme::make(theme("#000000", ""), WindowMaterial::glass, {}, 0.4));
    // Five hex digits do not form a colour, so a malformed value counts like a missing one.
    EXPECT_FALSE(WindowTheme::make(theme("#00000", "#ffffff"), WindowMaterial::glass, {}, 0.4));
}

TEST(WindowTheme, MixesTheChromeColours) {
    const WindowTheme dark = window(theme("#000000", "#FFFFFF"));
    EXPECT_TRUE(dark.isDark);
    // 18 of 255 is about 7 percent of the way from the black background to white. The light
    // theme's 242 lies about 5 percent of the way from white to black.
    EXPECT_EQ(dark.chromeTint, QColor(18, 18, 18));
    EXPECT_EQ(dark.chromeText, QColor(255, 255, 255));
    // On a dark theme the opacity falls evenly from 0.94 to 0.6 as transparency goes from 0 to 1:
    // 0.94 - 0.34 * 0.4 = 0.804, and at 0.5 it is 0.77.
    EXPECT_NEAR(dark.chromeOpacity, 0.804, 1e-12);

    const WindowTheme light = window(theme("#FFFFFF", "#000000"), WindowMaterial::glass, {}, 0.5);
    EXPECT_FALSE(light.isDark);
    EXPECT_EQ(light.chromeTint, QColor(242, 242, 242));
    EXPECT_EQ(light.chromeText, QColor(0, 0, 0));
    EXPECT_NEAR(light.chromeOpacity, 0.69, 1e-12);

    const WindowTheme grey = window(theme("#808080", "#404040"));
    EXPECT_FALSE(grey.isDark);                       // brightness 0.502: light
    EXPECT_EQ(grey.chromeText, QColor(45, 45, 45));  // 64 moved 0.3 toward 0
    EXPECT_NEAR(window(theme("#000000", "#ffffff"), WindowMaterial::glass, {}, 0.5).chromeOpacity, 0.77, 1e-12);
    // Transparency outside 0 to 1 is clamped: -1 gives the value for 0, and 2 the value for 1.
    EXPECT_NEAR(window(theme("#000000", "#ffffff"), WindowMaterial::glass, {}, -1).chromeOpacity, 0.94, 1e-12);
    EXPECT_NEAR(window(theme("#000000", "#ffffff"), WindowMaterial::glass, {}, 2).chromeOpacity, 0.6, 1e-12);
}

TEST(WindowTheme, PaneOpacityFollowsTheMaterial) {
    const TerminalTheme own = theme("#101010", "#eeeeee", 0.8);
    const TerminalTheme opaque = theme("#101010", "#eeeeee");
    AppearanceSettings glass;
    // With no pane opacity passed in, the theme's own 0.8 applies.
    const WindowTheme solidOwn = window(own, WindowMaterial::solid, std::nullopt);
    EXPECT_EQ(solidOwn.paneOpacity, 0.8);
    EXPECT_TRUE(solidOwn.isTranslucent());
    EXPECT_FALSE(solidOwn.usesGlass());
    // On the solid material there is no ink colour, even when the pane is translucent.
    EXPECT_FALSE(solidOwn.inkColor());
    // alphaF() returns a float, hence the suffix. QColor keeps alpha in 16 bits, where 0.8 * 65535
    // is the whole number 52428, so exact equality holds.
    EXPECT_EQ(solidOwn.paneFill().alphaF(), 0.8f);
    // The theme's own opacity wins over the setting's 0.9, which serves only a theme that has
    // none.
    EXPECT_EQ(window(own, WindowMaterial::glass, glass.backgroundOpacity(own)).paneOpacity, 0.8);
    EXPECT_EQ(window(opaque, WindowMaterial::glass, glass.backgroundOpacity(opaque)).paneOpacity, 0.9);
    glass.translucentPanes = false;
    const WindowTheme clear = window(opaque, WindowMaterial::glass, glass.backgroundOpacity(opaque));
    EXPECT_EQ(clear.paneOpacity, 1);
    EXPECT_TRUE(clear.isTranslucent());
    // Under glass a pane opacity of 1 means that the pane paints no fill of its own and takes the
    // chrome's text colour as ink. On the solid material the same 1 means an opaque pane, as the
    // last two checks show.
    EXPECT_EQ(clear.paneFill(), QColor(Qt::transparent));
    EXPECT_EQ(clear.inkColor(), clear.chromeText);
    EXPECT_EQ(window(opaque, WindowMaterial::solid).paneOpacity, 1);
    EXPECT_FALSE(window(opaque, WindowMaterial::solid).isTranslucent());
}

TEST(WindowTheme, DerivedColoursAndEquality) {
    const WindowTheme dark = window(theme("#000000", "#ffffff"));
    EXPECT_EQ(dark.paneBorderColor(), QColor::fromRgbF(1, 1, 1, 0.11f));
    EXPECT_EQ(dark.liftShadowColor(), QColor::fromRgbF(0, 0, 0, 0.14f));
    const WindowTheme light = window(theme("#ffffff", "#000000"));
    EXPECT_EQ(light.paneBorderColor(), QColor::fromRgbF(0, 0, 0, 0.13f));
    EXPECT_EQ(light.liftShadowColor(), QColor::fromRgbF(0, 0, 0, 0.05f));
    // The alpha was rounded to QColor's 16 bits on the way, so it is compared with a tolerance.
    EXPECT_NEAR(dark.chromeFill().alphaF(), dark.chromeOpacity, 1e-3);
    WindowTheme other = dark;
    EXPECT_EQ(other, dark);
    // One differing field is enough to make two themes unequal.
    other.chromeOpacity = 0.5;
    EXPECT_NE(other, dark);
}

TEST(WindowTheme, InkOpacities) {
    // On a pane the values are the same for dark and light. On chrome a light theme gets the
    // stronger ones, 0.78 against 0.7 for secondary ink.
    EXPECT_EQ(secondaryOpacity(InkSurface::pane, true), 0.6);
    EXPECT_EQ(secondaryOpacity(InkSurface::pane, false), 0.6);
    EXPECT_EQ(tertiaryOpacity(InkSurface::pane, false), 0.4);
    EXPECT_EQ(secondaryOpacity(InkSurface::chrome, true), 0.7);
    EXPECT_EQ(tertiaryOpacity(InkSurface::chrome, true), 0.48);
    EXPECT_EQ(secondaryOpacity(InkSurface::chrome, false), 0.78);
    EXPECT_EQ(tertiaryOpacity(InkSurface::chrome, false), 0.56);
    // Left out, the second argument counts as dark.
    EXPECT_EQ(secondaryOpacity(InkSurface::chrome), 0.7);
}

TEST(InterfaceStyle, StartsWithThePlatformLook) {
    InterfaceStyle style;
    EXPECT_FALSE(style.style());
    EXPECT_EQ(style.accentColor(), InterfaceStyle::platformAccentColor());
    EXPECT_EQ(style.onAccentColor(), QColor(Qt::white));
    EXPECT_EQ(style.onStatusColor(), QColor(Qt::white));
    // A name without a built-in style is no error: there is simply no style, and the accent stays
    // the platform's.
    style.update("My Theme");
    EXPECT_FALSE(style.style());
    EXPECT_FALSE(style.themeAccentColor());
    EXPECT_FALSE(style.textAccent());
    EXPECT_EQ(style.accentColor(), InterfaceStyle::platformAccentColor());
}

TEST(InterfaceStyle, FollowsTheThemeAccentWhenAsked) {
    InterfaceStyle style;
    style.update("Gruvbox Light");
    EXPECT_EQ(style.accentColor(), QColor("#d79921"));
    EXPECT_EQ(style.onAccentColor(), QColor("#282828"));
    EXPECT_EQ(style.onStatusColor(), QColor("#fbf1c7"));
    EXPECT_EQ(style.textAccent(), QColor("#3c3836"));

    style.setFollowsThemeAccent(false);
    // The switch alone changes nothing; the colours are worked out in update().
    EXPECT_EQ(style.textAccent(), QColor("#3c3836"));  // until the next update
    style.update("Tokyo Night");
    EXPECT_TRUE(style.style());
    EXPECT_EQ(style.accentColor(), InterfaceStyle::platformAccentColor());
    EXPECT_EQ(style.onAccentColor(), QColor(Qt::white));
    // Only the accent and what goes with it fall back to the platform. The colour on status marks
    // still comes from the theme.
    EXPECT_EQ(style.onStatusColor(), QColor("#1a1b26"));
    EXPECT_FALSE(style.textAccent());
}

TEST(InterfaceStyle, ASecondUpdateWithTheSameNameEmitsNothing) {
    InterfaceStyle style;
    // The spy counts from its construction on, so it has to be there before the first update.
    QSignalSpy changes(&style, &InterfaceStyle::changed);
    style.update("Default Dark");
    style.update("Default Dark");
    EXPECT_EQ(changes.count(), 1);
    style.update("Default Light");
    // Asking for the accent emits nothing by itself: the second signal is that of Default Light.
    style.setFollowsThemeAccent(true);
    EXPECT_EQ(changes.count(), 2);
    // The first unknown name drops the style and signals once. The second leaves it absent, so
    // although the name differs nothing is emitted.
    style.update("Unknown");
    style.update("Another Unknown");
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(&InterfaceStyle::shared(), &InterfaceStyle::shared());
}
