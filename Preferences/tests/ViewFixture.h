#pragma once

#include "Platform/UserDefaults.h"
#include "Preferences/tests/AppearanceFixture.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QTest>

// The appearance model of AppearanceFixture, defaults of their own, and the window colours
// of a built-in theme as the terminal engine would report them.
struct ViewFixture : AppearanceFixture {
    Platform::UserDefaults defaults{QDir(home.path()).filePath(QStringLiteral("defaults.ini"))};
    InterfaceStyle style;

    // Makes the model in the named built-in theme, on the material given.
    AppearanceModel& themed(const QString& themeName, WindowMaterial material = WindowMaterial::solid) {
        AppearanceSettings settings;
        settings.windowMaterial = material;
        const bool dark = TerminalTheme::builtIn(themeName)->isDark();
        settings.appearance = dark ? ThemeAppearance::dark : ThemeAppearance::light;
        (dark ? settings.darkTheme : settings.lightTheme) = themeName;
        settings.theme = themeName;
        auto& made = make(settings);
        made.setAppliedColors(TerminalTheme::builtIn(themeName));
        style.update(themeName);
        return made;
    }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    static QString galleryName(const QString& what, const QString& themeName) {
        return QStringLiteral("preferences-%1-%2").arg(what, QString(themeName).replace(u' ', u'-').toLower());
    }
};

inline const QStringList& galleryThemes() {
    static const QStringList themes = {QStringLiteral("Default Dark"), QStringLiteral("Gruvbox Light")};
    return themes;
}
