#pragma once

#include "TolvaUI/Theme/WindowTheme.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AppearanceModel;
class SplitDividerLines;
class TitlebarDoubleClick;
class WindowTranslucency;
namespace Platform {
class DesktopSettings;
}

// Dresses a window from the appearance model's window theme, again at every change: the
// theme and the code colours handed down, the interface style of the theme in force, a
// see-through window on glass or translucent panes, hidden split lines, the title band's
// double click, the application's colour scheme, and the inks and backgrounds of the sidebar and the
// detail column.
class WindowAppearance final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QWidget* window;
        QWidget* sidebar;
        // Inked with the theme's foreground; none for a window whose detail keeps its own ink.
        QWidget* detail = nullptr;
        // The band we draw the title in and the desktop whose setting a double click there
        // follows; none where the system draws the title.
        QWidget* titleBand = nullptr;
        Platform::DesktopSettings* desktop = nullptr;
        // The settings window hides its split lines under any theme, the main window under glass.
        bool hidesLinesUnderAnyTheme = false;
    };

    WindowAppearance(AppearanceModel& model, Parts parts);

    // The sidebar's text colour: the chrome's on glass, the scheme's own on solid, none without a theme.
    static std::optional<QColor> sidebarInk(const std::optional<WindowTheme>& theme, const QColor& schemeText);

private:
    void refresh();

    AppearanceModel& model_;
    Parts parts_;
    WindowTranslucency* translucency_;
    SplitDividerLines* dividers_;
    TitlebarDoubleClick* doubleClick_ = nullptr;
    QString styledTheme_;
};
