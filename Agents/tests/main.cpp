#include "Platform/Async/Background.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Exit watchers and the real socket's posts need the Qt event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    ::testing::InitGoogleTest(&argc, argv);
    return backgroundWork.endsWith(RUN_ALL_TESTS());
}
