#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QPalette>
#include <QWidget>

#include <optional>

// Paints the window in a built-in theme's background and hands the theme down its tree, as a
// main window on the solid material does; none for a name no built-in theme has.
inline std::optional<WindowTheme> applyBuiltInTheme(QWidget& window, const QString& themeName) {
    const auto terminal = TerminalTheme::builtIn(themeName);
    if (!terminal) return std::nullopt;
    const auto theme = WindowTheme::make(*terminal, WindowMaterial::solid, std::nullopt, 0);
    if (!theme) return std::nullopt;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme->background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    ViewEnvironment::setWindowTheme(window, theme);
    return theme;
}

// The same, with the pane's ink of the theme's foreground, as a chat pane has.
inline std::optional<WindowTheme> applyBuiltInPaneTheme(QWidget& window, const QString& themeName) {
    const auto theme = applyBuiltInTheme(window, themeName);
    if (theme) ViewEnvironment::setInk(window, theme->foreground, InkSurface::pane, theme->isDark);
    return theme;
}
