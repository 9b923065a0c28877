/*
 * Starts the whole app on prepared settings and checks that the terminal runtime has the stored
 * theme and font from the start. Settings go into the defaults first, then TolvaApp is built, then
 * the runtime and the app's appearance are compared. Missing and unreadable settings must give the
 * same result.
 */
#include "Tolva/Startup/TolvaApp.h"

#include "ScopedEnvironment.h"
#include "Terminal/Surface/TerminalRuntime.h"
#include "TolvaCore/Stores/SettingsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder comes first because the environment and the defaults use its path. The app is last
// and optional, so a test can store settings before it exists.
struct TestApp {
    QTemporaryDir data;
    ScopedEnvironment environment{{"TOLVA_TEST_RUN", "1"}, {"XDG_DATA_HOME", data.path().toUtf8()}};
    Platform::UserDefaults defaults{data.filePath("defaults.ini")};
    std::optional<TolvaApp> app;

    void start() { app.emplace(defaults, Platform::Bundle(TOLVA_BUILD_DIR)); }
};

}  // namespace

TEST(AppearanceStartup, TerminalsStartInTheStoredThemeAndFont) {
    struct Case {
        const char* what;
        std::optional<QString> stored;
        QString theme;
        std::optional<QString> family;
    };
    // Text that does not parse must not stop the start; it counts as nothing stored.
    const Case cases[] = {
        {"nothing stored", std::nullopt, "Default Dark", std::nullopt},
        {"bytes that are no settings", "\x01not json", "Default Dark", std::nullopt},
        {"a light theme and a font",
         R"({"theme":"Gruvbox Light","appearance":"light","lightTheme":"Gruvbox Light","fontFamily":"DejaVu Sans Mono"})",
         "Gruvbox Light", "DejaVu Sans Mono"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TestApp fixture;
        if (test.stored) fixture.defaults.setValue(UserDefaultsSettingsStore::key, test.stored->toUtf8());
        fixture.start();
        ASSERT_TRUE(TerminalRuntime::theme());
        EXPECT_EQ(TerminalRuntime::theme()->name, test.theme);
        EXPECT_EQ(TerminalRuntime::font().family, test.family);
        // The window colours come from what the engine reports it draws.
        EXPECT_EQ(fixture.app->appearance().appliedColors(), TerminalRuntime::shared().colors());
        // The window has a theme exactly when the engine reports colours, so the check holds in
        // both situations.
        EXPECT_EQ(fixture.app->appearance().windowTheme().has_value(), TerminalRuntime::shared().colors().has_value());
    }
}
