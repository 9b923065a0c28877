// The main of test programs whose views need a widget application: off screen unless told
// otherwise, so listing the tests works without a display too. Shared GL contexts are asked
// for first, as the web engine that draws chat diagrams wants them before the application exists.
#include "Platform/Async/Background.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
