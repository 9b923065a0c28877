#pragma once

#include "Platform/UserDefaults.h"
#include "Tolva/Window/MainWindow.h"
#include "Tolva/Window/RootView.h"
#include "Tolva/Window/RootWindow.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

// The window's picture goes to TOLVA_GALLERY_DIR when set.
inline void keepPicture(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR");
    if (!folder.isEmpty()) window.grab().save(folder + u'/' + name + QStringLiteral(".png"));
}

// A main window around a root view's window, shown and laid out as the user first sees it.
struct ShownMainWindow {
    ShownMainWindow(RootView& root, WindowRegions& regions, Platform::UserDefaults& defaults)
        : content(new RootWindow(root, regions, defaults)), window(content) {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        root.update();
    }
    RootWindow* content;
    MainWindow window;
};
