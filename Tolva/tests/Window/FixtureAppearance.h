#pragma once

#include "Preferences/AppearanceModel.h"
#include "TestSupport/FakeDesktopSettings.h"
#include "Tolva/tests/Window/RootViewTesting.h"

namespace root_test {

// The look of a fixture's window: a built-in theme's colours on the solid material. Made
// before the fixture opens its root view, and kept while the view lives.
struct FixtureAppearance {
    Platform::FakeDesktopSettings desktop;
    AppearanceModel model;

    FixtureAppearance(RootFixture& fixture, const QString& theme)
        : model(
              std::make_shared<InMemorySettingsStore>(solid().encoded()), [] { return AppearanceSettings(); },
              fixture.directory.filePath(QStringLiteral("themes")), {}, false, desktop, fixture.executor) {
        model.setAppliedColors(TerminalTheme::builtIn(theme));
        fixture.appearance = &model;
    }

private:
    static AppearanceSettings solid() {
        AppearanceSettings settings;
        settings.windowMaterial = WindowMaterial::solid;
        return settings;
    }
};

}  // namespace root_test
