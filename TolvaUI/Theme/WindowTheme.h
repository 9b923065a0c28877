#pragma once

#include "TolvaCore/Settings/AppearanceSettings.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/ThemeColor.h"

#include <QColor>

#include <optional>

// A window's colours taken from the applied terminal theme, so that sidebar, panes,
// bars and terminals read as one surface. No window theme means the system's colours.
struct WindowTheme {
    QColor background;
    QColor foreground;
    bool isDark = true;
    // Opacity of pane fills drawn with the background.
    double paneOpacity = 1;
    WindowMaterial material = WindowMaterial::glass;
    // Laid over the window behind the chrome.
    QColor chromeTint;
    QColor chromeText;
    double chromeOpacity = 1;

    bool operator==(const WindowTheme&) const = default;

    // None when the theme has no usable background or foreground. paneOpacity is
    // AppearanceSettings::backgroundOpacity() of the theme.
    static std::optional<WindowTheme> make(const TerminalTheme& theme, WindowMaterial material,
                                           std::optional<double> paneOpacity, double glassTransparency);

    bool usesGlass() const { return material == WindowMaterial::glass; }
    bool hasTranslucentPanes() const { return paneOpacity < 1; }
    bool isTranslucent() const { return usesGlass() || hasTranslucentPanes(); }
    // The colour chrome text is inked with; none on the solid material.
    std::optional<QColor> inkColor() const;
    // Transparent on glass.
    QColor paneFill() const;
    QColor chromeFill() const;
    QColor paneBorderColor() const;
    QColor liftShadowColor() const;
};

QColor qColor(const ThemeColor& color);

// The two kinds of surface text sits on.
enum class InkSurface { chrome, pane };

double secondaryOpacity(InkSurface surface, bool isDark = true);
double tertiaryOpacity(InkSurface surface, bool isDark = true);
