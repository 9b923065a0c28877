#include "Platform/Async/Background.h"
#include "Platform/tests/PrivateBus.h"
#include "Terminal/tests/AppearancePortal.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {
AppearancePortal* portal = nullptr;
}  // namespace

AppearancePortal& appearancePortal() { return *portal; }

// The Qt layers need an application object for their event loop and settings; the terminal
// views need the Widgets one.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings stay out of the tests' reach.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    // So does the desktop's session bus, before anything reaches it: the desktop portal on it
    // is the tests' own, stating no preference until a test sets one.
    PrivateBus bus;
    if (!bus.isRunning()) {
        std::fputs("no dbus-daemon for the tests' session bus\n", stderr);
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    AppearancePortal appearance(bus.address());
    if (!appearance.isRegistered()) {
        std::fputs("the tests' desktop portal could not take its name\n", stderr);
        return 1;
    }
    portal = &appearance;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
