/*
 * Checks the page around a settings pane: what it paints under each window theme, how far its
 * title is inset, and which tint reaches the switches inside it. The theme is set on the enclosing
 * window and the page picks it up from there, while the form design comes from the defaults and
 * the tint from the interface style. The last test covers the names under which panes are stored.
 */
#include "Platform/UserDefaults.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Settings/SettingsPage.h"
#include "TolvaUI/Settings/SettingsPane.h"
#include "TolvaUI/Settings/SettingsSwitch.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Page : ::testing::Test {
    QTemporaryDir dir;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    InterfaceStyle style;

    // The name must be that of a built-in theme, as the result is dereferenced unchecked.
    // Translucent panes stand for an opacity of 0.9, otherwise none is passed on.
    static std::optional<WindowTheme> theme(const QString& name, WindowMaterial material, bool translucentPanes) {
        const auto terminal = TerminalTheme::builtIn(name);
        return WindowTheme::make(*terminal, material, translucentPanes ? std::optional(0.9) : std::nullopt, 0);
    }
};

TEST_F(Page, DrawsBackgroundLineAndTitleOnlyUnderATheme) {
    struct Case {
        std::optional<WindowTheme> theme;
        double backgroundOpacity;
        double lineOpacity;
    };
    // Under glass the page paints at the pane opacity, 0.9 or a full 1 when none is given. The
    // line's opacity depends on the theme being dark (0.11) or light (0.13), not on the material.
    const Case cases[] = {
        {std::nullopt, 0, 0},
        {theme("Default Dark", WindowMaterial::solid, true), 0, 0.11},  // solid: the line alone
        {theme("Gruvbox Light", WindowMaterial::glass, true), 0.9, 0.13},
        {theme("Gruvbox Light", WindowMaterial::glass, false), 1, 0.13},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* page = new SettingsPage("Appearance", new QLabel("pane"), defaults, style);
        // The layout makes the window the page's parent, so the page is deleted with the window at
        // the end of each round.
        column->addWidget(page);
        ViewEnvironment::setWindowTheme(window, c.theme);
        window.resize(400, 300);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->isThemed(), c.theme.has_value());
        // A widget counts as visible only when its ancestors are shown too, hence the check after
        // the window's show.
        EXPECT_EQ(page->titleLabel()->isVisible(), c.theme.has_value());
        EXPECT_NEAR(page->backgroundColor().alphaF(), c.backgroundOpacity, 1e-3);
        EXPECT_NEAR(page->leadingLineColor().alphaF(), c.lineOpacity, 1e-3);
        if (!c.theme) continue;
        EXPECT_EQ(page->titleLabel()->parentWidget()->height(), 52);
        // rgb() leaves the alpha out, so this compares the colour alone; the opacity was checked
        // above.
        EXPECT_EQ(page->backgroundColor().rgb(), c.theme->background.rgb());
        EXPECT_EQ(page->leadingLineColor().rgb(), c.theme->foreground.rgb());
        if (c.backgroundOpacity == 0) continue;
        const QImage image = page->grab().toImage();
        // Only a fully opaque background shows its exact colour. At 0.9 the pixel is blended with
        // what lies beneath.
        if (c.backgroundOpacity == 1) {
            EXPECT_EQ(image.pixelColor(5, 200).rgb(), c.theme->background.rgb());
        }
        // Both samples lie below the 52 high title strip, one on the line at the left edge and one
        // beside it.
        EXPECT_NE(image.pixelColor(0, 200), image.pixelColor(5, 200));  // the leading line
    }
}

TEST_F(Page, TitleInsetFollowsTheFormDesignAndSwitchesTheThemeTint) {
    QWidget window;
    ViewEnvironment::setWindowTheme(window, theme("Default Dark", WindowMaterial::glass, false));
    auto* content = new QWidget;
    // This switch belongs to no form, so its tint has to come from the page that holds its parent.
    auto* loose = new SettingsSwitch(std::nullopt, content);
    auto* page = new SettingsPage("General", content, defaults, style, &window);
    EXPECT_EQ(page->titleInset(), 28);
    defaults.setValue(SettingsFormCandidate::key, 1);
    EXPECT_EQ(page->titleInset(), 20);
    // As with the form itself, a value other than 1 means the custom design and its wider inset.
    defaults.setValue(SettingsFormCandidate::key, 3);
    EXPECT_EQ(page->titleInset(), 28);
    style.update("Gruvbox Dark");
    EXPECT_EQ(loose->tint(), settingsSwitchTint(style));
    // The style still holds Gruvbox Dark here: without a window theme the tint goes all the same.
    ViewEnvironment::setWindowTheme(window, std::nullopt);
    EXPECT_EQ(loose->tint(), std::nullopt);
}

TEST(SettingsPane, RawValuesAndTheStoredChoice) {
    QStringList raw;
    for (SettingsPane pane : SettingsPanes::all) {
        raw.append(SettingsPanes::rawValue(pane));
        EXPECT_EQ(SettingsPanes::fromRawValue(raw.last()), pane);
    }
    // Pins both the names and the order. A choice is stored by name, so renaming one would make an
    // earlier stored choice unreadable.
    EXPECT_EQ(raw.join(','), "general,appearance,terminal,agents,projects,machines,phone,account");
    // Matching is case sensitive.
    EXPECT_EQ(SettingsPanes::fromRawValue(u"Machines"), std::nullopt);
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    SettingsPanes::select(defaults, SettingsPane::machines);
    EXPECT_EQ(defaults.value("settingsPane").toString(), "machines");
}

}  // namespace
