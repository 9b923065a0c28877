#include "Platform/Async/Background.h"

#include <QApplication>

#include <gtest/gtest.h>

// Views need a widget application; off screen unless told otherwise, so listing the
// tests works without a display too.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
