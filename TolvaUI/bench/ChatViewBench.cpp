// The chat view over a transcript of 50,000 items: opening it to its first paint, a frame of
// scrolling from the bottom to the top, and the memory the open view holds.

#include "Platform/DesktopSettings.h"
#include "Platform/FakeMainExecutor.h"
#include "Platform/FutureWatch.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Chat/ChatTranscriptList.h"
#include "TolvaUI/Chat/ChatView.h"
#include "TolvaUI/Indicators/IndicatorClock.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

constexpr std::size_t itemCount = 50000;

JSON decoded(const std::string& line) { return JSON::decode(QByteArrayView(line.data(), line.size())).value(); }

// A prompt, a reply with a command, and the command's result: four items per turn.
std::vector<TranscriptRow> claudeRows() {
    std::vector<TranscriptRow> rows;
    for (std::size_t turn = 0; rows.size() * 4 / 3 < itemCount; ++turn) {
        const std::string id = "toolu_" + std::to_string(turn);
        const std::string stamp = R"("timestamp":"2026-03-01T12:00:00.000Z")";
        for (const std::string& line : {
                 R"({"type":"user",)" + stamp + R"(,"message":{"content":"Run the tests of module )" + std::to_string(turn) + R"("}})",
                 R"({"type":"assistant",)" + stamp + R"(,"message":{"content":[{"type":"text","text":"Running them now, then I will look at what failed."},{"type":"tool_use","id":")" +
                     id + R"(","name":"Bash","input":{"command":"ctest -j5","description":"Run tests"}}]}})",
                 R"({"type":"user",)" + stamp + R"(,"message":{"content":[{"type":"tool_result","tool_use_id":")" + id +
                     R"(","content":"100% tests passed, 0 tests failed out of 42"}]},"toolUseResult":{"stdout":"100% tests passed","stderr":""}})",
             })
            rows.push_back({quint64(rows.size()) * 200, decoded(line)});
    }
    return rows;
}

// A connection that hands the chat its backlog at once.
class Backlog final : public ChatConnection {
public:
    const std::vector<TranscriptRow>& rows = generated();
    static const std::vector<TranscriptRow>& generated() {
        static const std::vector<TranscriptRow> rows = claudeRows();
        return rows;
    }
    QString openTranscript(const QUuid&, AgentKind, const QString&, TranscriptHandler handler) override {
        handler(ChatTranscriptEvent::batch({TranscriptBatch::Kind::backlog, 1, rows, 0, false}));
        return QStringLiteral("token");
    }
    void loadOlder(const QString&, quint32, quint64) override {}
    void closeTranscript(const QString&) override {}
    QFuture<std::optional<QString>> sendPrompt(const QString&, const QUuid&) override { return none(); }
    QFuture<std::optional<QString>> typeText(const QString&, const QUuid&) override { return none(); }
    QFuture<ChatDrop> drop(const QByteArray&, const QString&, const QUuid&) override {
        return Platform::finished(ChatDrop::failed(QString()));
    }
    QFuture<std::optional<QByteArray>> transcriptImage(const QUuid&, const QString&, quint64, int) override {
        return Platform::finished<std::optional<QByteArray>>(std::nullopt);
    }
    QFuture<std::vector<ChatCompletion>> complete(ChatCompletion::Kind, const QString&, AgentKind, const QUuid&) override {
        return Platform::finished(std::vector<ChatCompletion>());
    }
    QFuture<std::optional<QString>> sendKeys(const QStringList&, const QUuid&, const QStringList&) override { return none(); }
    QFuture<std::optional<QString>> readScreen(const QUuid&) override { return none(); }

private:
    static QFuture<std::optional<QString>> none() { return Platform::finished<std::optional<QString>>(std::nullopt); }
};

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

struct OpenChat {
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    IndicatorClock indicators{clock};
    Backlog connection;
    ChatConversation conversation{QUuid::createUuid(), AgentKind::claude, QStringLiteral("/t.jsonl"), &connection, clock};
    std::unique_ptr<ChatView> view;

    // The transcript read before the view opens, as when a chat's terminal followed it already.
    OpenChat() { conversation.start(); }

    // Made, shown, settled at the bottom and painted once.
    void open() {
        view = std::make_unique<ChatView>(conversation, std::nullopt, true, std::function<void()>(),
                                          ChatViewServices{&clock, &desktop, &indicators});
        view->resize(720, 800);
        view->show();
        clock.advance(200ms);
        QApplication::processEvents();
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
    const double before = residentMegabytes();
    chat.open();
    const double opened = residentMegabytes();
    QScrollBar& bar = *chat.view->transcript().verticalScrollBar();
    const int step = chat.view->transcript().viewport()->height() / 2;
    std::size_t mostBuilt = 0;
    for (auto _ : state) {
        if (bar.value() == 0) {
            state.PauseTiming();
            bar.setValue(bar.maximum());
            QApplication::processEvents();
            state.ResumeTiming();
        }
        // A frame: the scroll, the events it posts (dropped rows go), the paint.
        bar.setValue(bar.value() - step);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        chat.view->transcript().viewport()->repaint();
        mostBuilt = std::max(mostBuilt, chat.view->transcript().builtCount());
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.counters["openMB"] = opened - before;
    state.counters["afterScrollMB"] = residentMegabytes() - before;
    state.counters["mostBuiltRows"] = double(mostBuilt);
    state.counters["rows"] = double(chat.view->decorations().size());
}
BENCHMARK(scrollFrameBottomToTop)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
