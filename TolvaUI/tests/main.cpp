#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Views need a widget application; off screen unless told otherwise, so listing the
// tests works without a display too.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Detached workers of the last tests may still be ending: end here, output written.
    std::fflush(nullptr);
    std::_Exit(result);
}
