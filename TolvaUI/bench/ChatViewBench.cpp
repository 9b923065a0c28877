// The chat view over a transcript of 50,000 items: opening it to its first paint, a frame of
// scrolling from the bottom to the top, and the memory the open view holds; a frame of scrolling
// back and forth over replies of markdown; a million rows appended while the chat is shown.

#include "TestSupport/FakeMainExecutor.h"
#include "TestSupport/PeakMemory.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/bench/HeldChat.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Counts the paints a widget gets, to check that a frame is painted once.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The transcript read before the view opens; painted once when opened.
struct OpenChat : HeldChat {
    OpenChat() : HeldChat(rows()) {}
    static const std::vector<TranscriptRow>& rows() {
        static const std::vector<TranscriptRow> generated = GeneratedChats::claudeRows();
        return generated;
    }
    void open() {
        HeldChat::open();
        view->repaint();
    }
};

void openToFirstPaint(benchmark::State& state) {
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenChat chat;
        state.ResumeTiming();
        chat.open();
        rows = double(chat.view->decorations().size());
        benchmark::DoNotOptimize(chat.view->transcript().builtCount());
        state.PauseTiming();
        chat.view.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(openToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// Half a viewport per frame, from the newest row up to the first.
void scrollFrameBottomToTop(benchmark::State& state) {
    OpenChat chat;
    const double before = PeakMemory::residentMegabytes();
    chat.open();
    const double opened = PeakMemory::residentMegabytes();
    QScrollBar& bar = *chat.view->transcript().verticalScrollBar();
    const int step = chat.view->transcript().viewport()->height() / 2;
    std::size_t mostBuilt = 0;
    PaintCounter painted(*chat.view->transcript().viewport());
    for (auto _ : state) {
        if (bar.value() == 0) {
            state.PauseTiming();
            bar.setValue(bar.maximum());
            QApplication::processEvents();
            state.ResumeTiming();
        }
        // A frame, as the app gets it: the scroll, the events it posts (among them the one paint
        // it asks for), the rows it dropped going.
        bar.setValue(bar.value() - step);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mostBuilt = std::max(mostBuilt, chat.view->transcript().builtCount());
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["openMB"] = opened - before;
    state.counters["afterScrollMB"] = PeakMemory::residentMegabytes() - before;
    state.counters["mostBuiltRows"] = double(mostBuilt);
    state.counters["paintsPerFrame"] = double(painted.paints) / double(state.iterations());
    state.counters["rows"] = double(chat.view->decorations().size());
}
BENCHMARK(scrollFrameBottomToTop)->Unit(benchmark::kMillisecond)->Iterations(2000);

// Half a viewport per frame, up twelve viewports from the newest row and down again, over and over,
// through 200 replies of about 1 KB of markdown each: rows costly to build come back into view
// after they left it.
void scrollFrameBackAndForthOverLongReplies(benchmark::State& state) {
    QString reply;
    for (int step = 1; reply.size() < 1024; ++step)
        reply +=
            QStringLiteral(
                "## Step %1\n\nThe change keeps *the old order* of **every entry** and reads `config.toml` once.\n\n"
                "- first point with `code`\n- second point\n\n| File | Lines |\n|:--|--:|\n| `main.c` | 120 |\n\n"
                "```c\nint main(void) { return 0; }\n```\n\n")
                .arg(step);
    Platform::FakeMainExecutor clock;
    int builds = 0;
    ChatTranscriptList list(
        [&](std::size_t, QWidget* parent) {
            ++builds;
            return new ChatMarkdownView(reply, parent, clock);
        },
        [](std::size_t, QWidget*) { return false; }, clock);
    std::vector<ChatTranscriptList::Row> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({QString::number(i), QString::number(i)});
    list.resize(720, 800);
    list.show();
    list.setRows({0, {}, 0, std::move(rows)});
    QScrollBar& bar = *list.verticalScrollBar();
    bar.setValue(bar.maximum());
    QApplication::processEvents();
    const int step = list.viewport()->height() / 2;
    int direction = -1;
    const int opened = builds;
    PaintCounter painted(*list.viewport());
    for (auto _ : state) {
        if (bar.value() <= bar.maximum() - 24 * step) direction = 1;
        if (bar.value() >= bar.maximum()) direction = -1;
        bar.setValue(bar.value() + direction * step);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["keptRows"] = double(list.keptCount());
    state.counters["buildsPerFrame"] = double(builds - opened) / double(state.iterations());
    state.counters["paintsPerFrame"] = double(painted.paints) / double(state.iterations());
}
BENCHMARK(scrollFrameBackAndForthOverLongReplies)->Unit(benchmark::kMillisecond)->Iterations(500);

// An agent writing a million short rows in batches of 500, three coming before the loop is back
// each time, while the chat is shown: the main thread's longest turn (the batches taken in and one
// refresh), the peak memory and the rows held at the end.
void appendAMillionRowsWhileShown(benchmark::State& state) {
    for (auto _ : state) {
        HeldChat chat;
        chat.open();
        quint64 at = 0;
        std::size_t written = 0;
        std::chrono::steady_clock::duration longest{};
        while (written < 1'000'000) {
            std::vector<std::vector<TranscriptRow>> batches(3);
            for (std::vector<TranscriptRow>& rows : batches)
                for (int i = 0; i < 500; ++i, at += 100)
                    rows.push_back(
                        {at, JSON::object(
                                 {{"type", "user"},
                                  {"message", JSON::object({{"content", QStringLiteral("Row %1").arg(written++)}})}})});
            const auto began = std::chrono::steady_clock::now();
            for (std::vector<TranscriptRow>& rows : batches) chat.append(std::move(rows));
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            longest = std::max(longest, std::chrono::steady_clock::now() - began);
        }
        state.counters["longestTurnMs"] = std::chrono::duration<double, std::milli>(longest).count();
        state.counters["peakMB"] = PeakMemory::peakMegabytes();
        state.counters["heldRows"] = double(chat.conversation.transcript().rows.size());
        state.counters["viewRows"] = double(chat.view->decorations().size());
        state.counters["rowsMadePerRow"] = double(chat.view->rowsMade()) / double(written);
    }
}
BENCHMARK(appendAMillionRowsWhileShown)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
