#include <QCoreApplication>

#include <gtest/gtest.h>

// The connection watches its ssh master through the application's event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
