#pragma once

#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// How often each colour shows where the window shows the widget.
inline QHash<QRgb, int> shownColors(QWidget& window, const QWidget& widget) {
    const QImage shot = window.grab(QRect(widget.mapTo(&window, QPoint()), widget.size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[shot.pixel(x, y)];
    return counts;
}

// The colour most of the widget shows where the window shows it: its ground.
inline QColor shownGround(QWidget& window, const QWidget& widget) {
    const QHash<QRgb, int> counts = shownColors(window, widget);
    const auto ground = std::max_element(counts.cbegin(), counts.cend());
    return ground == counts.cend() ? QColor() : QColor(ground.key());
}

// How far the pixel farthest from the ground lies from it in lightness, where the window shows
// the widget. Text that reads stands apart.
inline double inkContrast(QWidget& window, const QWidget& widget) {
    const double ground = shownGround(window, widget).lightnessF();
    double most = 0;
    for (const QRgb each : shownColors(window, widget).keys())
        most = std::max(most, std::abs(QColor(each).lightnessF() - ground));
    return most;
}
