// The main of benchmarks that need a Qt application: the widget one where the module links
// Qt Widgets, else the Gui one; under an X server (xvfb-run) when there is a display, else
// off screen.
#include "Platform/Async/Background.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
using BenchApplication = QApplication;
#else
#include <QGuiApplication>
using BenchApplication = QGuiApplication;
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    Platform::BackgroundWorkWait backgroundWork;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return backgroundWork.endsWith(0);
}
