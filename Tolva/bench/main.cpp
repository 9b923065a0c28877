#include <QApplication>

#include <benchmark/benchmark.h>

// Windows and terminals need the Widgets application; run under Xvfb (QT_QPA_PLATFORM=xcb)
// to compare with xterm, else off screen.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
