#include "Platform/Async/Background.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// The Qt layers need an application object for their event loop and settings; the
// terminal engine's fonts and drawing need the Gui one.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
