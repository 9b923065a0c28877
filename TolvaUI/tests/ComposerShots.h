#pragma once

#include "ThemedWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

// A window in a built-in theme holding one composer view with a margin, as the chat's
// composer row does.
struct ComposerHost {
    QWidget window;
    QHBoxLayout* layout = new QHBoxLayout(&window);

    explicit ComposerHost(const QString& theme = QStringLiteral("Default Dark")) {
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        applyBuiltInTheme(window, theme);
    }
    void show() {
        window.adjustSize();
        window.show();
        QCoreApplication::processEvents();
    }
    // Saves the window as <name>.png in TOLVA_GALLERY_DIR, or a temporary folder, to be
    // looked at.
    QImage snap(const QString& name) {
        static QTemporaryDir temporary;
        const QString named = qEnvironmentVariable("TOLVA_GALLERY_DIR");
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(image.save(QDir(named.isEmpty() ? temporary.path() : named).filePath(name + ".png")));
        return image;
    }
};
