#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Exit watchers and the real socket's posts need the Qt event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Detached workers of the last tests may still be ending: end here, output written.
    std::fflush(nullptr);
    std::_Exit(result);
}
