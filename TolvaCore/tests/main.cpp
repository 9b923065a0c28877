#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The Qt layers need an application object for their event loop and settings.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Detached workers of the last tests may still be ending: end here, output written.
    std::fflush(nullptr);
    std::_Exit(result);
}
