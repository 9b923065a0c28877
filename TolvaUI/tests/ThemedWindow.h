#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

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

// Saves the widget as <name>.png in TOLVA_GALLERY_DIR, or a temporary folder, to be
// looked at.
inline QImage snapWidget(QWidget& widget, const QString& name) {
    static QTemporaryDir temporary;
    const QString named = qEnvironmentVariable("TOLVA_GALLERY_DIR");
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(QDir(named.isEmpty() ? temporary.path() : named).filePath(name + ".png")));
    return image;
}

// Lays the content out at the width, 16 points from each edge of the window, at the height it
// asks for there.
inline void fitInWindow(QWidget& window, QWidget& content, int width) {
    content.setGeometry(16, 16, width, content.heightForWidth(width));
    window.resize(width + 32, content.height() + 32);
}
