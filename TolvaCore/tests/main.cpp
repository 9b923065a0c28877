#include <QCoreApplication>

#include <gtest/gtest.h>

// The Qt layers need an application object for their event loop and settings.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
