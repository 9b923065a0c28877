#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The git readers resume on the event loop of a Qt application.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
