#include "Platform/Async/Background.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The Qt layers need an application object for their event loop and settings.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
