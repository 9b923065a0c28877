#include <QCoreApplication>

#include <gtest/gtest.h>

// Exit watchers and the real socket's posts need the Qt event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
