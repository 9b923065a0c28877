#pragma once

#include "ThemedWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QWidget>

// A window in a built-in theme holding one composer view with a margin, as the chat's
// composer row does.
struct ComposerHost {
    QWidget window;
    QHBoxLayout* layout = new QHBoxLayout(&window);

    explicit ComposerHost(const QString& theme = QStringLiteral("Default Dark")) {
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        // The chat's panes ink their text with the theme's foreground.
        if (const auto applied = applyBuiltInTheme(window, theme))
            ViewEnvironment::setInk(window, applied->foreground, InkSurface::pane, applied->isDark);
    }
    void show() {
        window.adjustSize();
        window.show();
        QCoreApplication::processEvents();
    }
    QImage snap(const QString& name) { return snapWidget(window, name); }
};
