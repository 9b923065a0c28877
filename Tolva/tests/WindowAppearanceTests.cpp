#include "Tolva/MainWindow.h"
#include "Tolva/RootWindow.h"
#include "Tolva/tests/RootViewTesting.h"
#include "Tolva/tests/ShownMainWindow.h"

#include "Platform/DesktopSettings.h"
#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Projects/Sidebar/ProjectsSidebar.h"
#include "Terminal/TerminalRuntime.h"
#include "TolvaUI/Chrome/PaneCard.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace root_test;

// The main window without a theme, on solid and on glass: its theme, translucency, pane
// card and scheme follow the appearance model.
TEST(WindowAppearance, TheMainWindowFollowsTheAppearanceModel) {
    const struct {
        const char* name;
        std::optional<WindowMaterial> material;
    } looks[] = {{"none", std::nullopt}, {"solid", WindowMaterial::solid}, {"glass", WindowMaterial::glass}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        Project app = makeProject(QStringLiteral("app"), QDir::homePath());
        RootFixture fixture(ProjectLibrary{{app}, {makeSession(app)}, {}});
        Platform::FakeDesktopSettings desktop;
        AppearanceSettings settings;
        settings.windowMaterial = look.material.value_or(WindowMaterial::solid);
        AppearanceModel model(std::make_shared<InMemorySettingsStore>(settings.encoded()),
                              [] { return AppearanceSettings(); }, fixture.directory.filePath(QStringLiteral("themes")),
                              {}, false, desktop, fixture.executor);
        if (look.material) {
            model.setAppliedColors(TerminalTheme::builtIn(QStringLiteral("Default Dark")));
            fixture.appearance = &model;
            // As start-up hands the theme to the terminals.
            TerminalAppearance::applyTheme(model.terminalTheme());
        }
        fixture.load();
        RootView& root = fixture.open();
        Platform::UserDefaults defaults(fixture.directory.filePath(QStringLiteral("defaults.ini")));
        ShownMainWindow shown(root, defaults);
        RootWindow* content = shown.content;
        const auto theme = ViewEnvironment::windowTheme(*content);
        EXPECT_EQ(theme.has_value(), look.material.has_value());
        EXPECT_EQ(shown.window.testAttribute(Qt::WA_TranslucentBackground), look.material == WindowMaterial::glass);
        const auto* card = content->findChild<PaneCard*>();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->isCard(), look.material == WindowMaterial::glass);
        EXPECT_EQ(ViewEnvironment::isDark(content->sidebar()), look.material.has_value());
        const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR");
        if (!folder.isEmpty()) shown.window.grab().save(folder + QStringLiteral("/main-window-%1.png").arg(look.name));
    }
}
