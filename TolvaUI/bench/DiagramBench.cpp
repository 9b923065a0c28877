#include "TolvaUI/Diagrams/MermaidWebPage.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

const QString sequence = QStringLiteral(
    "sequenceDiagram\n  participant App\n  participant Page\n  App->>Page: render %1\n  Page-->>App: png\n");

void drawOnce(benchmark::State& state, MermaidWebPage& page, int n) {
    const QFuture<MermaidRenderer::Outcome> drawing = page.draw(sequence.arg(n), false);
    while (!drawing.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!std::holds_alternative<MermaidRenderer::Diagram>(drawing.result()))
        state.SkipWithError("the page drew nothing");
}

// A new page each time: the web engine's content process, the library and one drawing.
void diagramCold(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        MermaidWebPage page;
        drawOnce(state, page, ++n);
    }
}
BENCHMARK(diagramCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A page that has drawn before: one drawing of a text it has not seen.
void diagramWarm(benchmark::State& state) {
    MermaidWebPage page;
    int n = 0;
    drawOnce(state, page, n);
    for (auto _ : state) drawOnce(state, page, ++n);
}
BENCHMARK(diagramWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
