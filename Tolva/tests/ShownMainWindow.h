#pragma once

#include "Platform/UserDefaults.h"
#include "Tolva/MainWindow.h"
#include "Tolva/RootView.h"
#include "Tolva/RootWindow.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

// A main window around a root view's window, shown and laid out as the user first sees it.
struct ShownMainWindow {
    ShownMainWindow(RootView& root, Platform::UserDefaults& defaults)
        : content(new RootWindow(root, defaults)), window(content) {
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        root.update();
    }
    RootWindow* content;
    MainWindow window;
};
