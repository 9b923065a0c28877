// The find bar of the editor on files of 0.3 MB, 2 MB, 100,000 lines of 60 characters (6 MB) and 10 MiB: a
// letter typed ("e", about 500,000 matches in the 100,000 lines; "z", one a line) to its count, a step to the next
// match, and a log that grows by a line to its new count; a pasted text of 5,000 "a" in lines of 19,000 "A" to
// its count; Replace All of "e" in the 100,000 lines and its undo. Each reports the longest main-thread stall it
// saw ("stall_ms": the longest single turn of the event loop; a frame has 16 ms) and the matches.

#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"
#include "TolvaUI/Controls/FindBar.h"
#include "TolvaUI/Controls/SteppedUndo.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "Files/bench/MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Lines of 60 characters, "z" once on each.
QString lines(int count) {
    QString text;
    text.reserve(qsizetype(count) * 60);
    for (int line = 0; line < count; ++line)
        text += QStringLiteral("%1 the quick brown fox jumps over the lazy dog here\n").arg(line, 8);
    return text;
}

void report(benchmark::State& state, const FindBar& bar) {
    state.counters["matches"] = bar.search().count().value_or(-1);
    MainThreadStalls::report(state);
}

struct ShownEditor {
    std::unique_ptr<EditorSession> session;
    FindBar* bar;
    QString text;

    explicit ShownEditor(QString fileText) : text(std::move(fileText)) {
        session = std::make_unique<EditorSession>(
            QUuid::createUuid(), DocumentTarget::file(QDir::tempPath(), "log.txt"),
            std::make_shared<LocalWorkspaceHost>(), text, TextEncoding::utf8,
            CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings()));
        CodeNSTextView& view = session->textView();
        view.resize(1000, 700);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        MainThreadStalls::spinUntil([&] { return !session->isLoading(); });
        bar = view.findChild<FindBar*>();
        view.setFocus();
        bar->open();
    }
    void type(const QString& query) {
        bar->field().selectAll();
        MainThreadStalls::timedTurn([&] {
            if (query.isEmpty())
                QTest::keyClick(&bar->field(), Qt::Key_Backspace);
            else
                QTest::keyClicks(&bar->field(), query);
        });
        MainThreadStalls::spinUntil([&] { return !bar->search().isSearching(); });
    }
    void paste(const QString& query) {
        QApplication::clipboard()->setText(query);
        bar->field().selectAll();
        MainThreadStalls::timedTurn([&] { QTest::keyClick(&bar->field(), Qt::Key_V, Qt::ControlModifier); });
        MainThreadStalls::spinUntil([&] { return !bar->search().isSearching(); });
    }
};

// 5,000 lines is 0.3 MB; 33,000 is 2 MB; 175,000 is 10 MiB.
void sizes(benchmark::internal::Benchmark* bench) {
    for (const int count : {5'000, 33'000, 100'000, 175'000}) bench->Arg(count);
}

void BM_FindTyped(benchmark::State& state, const char* query) {
    ShownEditor shown(lines(int(state.range(0))));
    MainThreadStalls::longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.type(QString());
        state.ResumeTiming();
        shown.type(QString::fromLatin1(query));
    }
    report(state, *shown.bar);
}
BENCHMARK_CAPTURE(BM_FindTyped, e, "e")->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_FindTyped, z, "z")->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FindNext(benchmark::State& state) {
    ShownEditor shown(lines(100'000));
    shown.type("e");
    for (auto _ : state) MainThreadStalls::timedTurn([&] { QTest::keyClick(&shown.bar->field(), Qt::Key_Return); });
    report(state, *shown.bar);
}
BENCHMARK(BM_FindNext)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

void BM_FindInGrowingLog(benchmark::State& state) {
    ShownEditor shown(lines(100'000));
    shown.type("e");
    for (auto _ : state) {
        const int before = shown.bar->search().count().value_or(0);
        shown.text += QStringLiteral("another line of the log, here\n");
        MainThreadStalls::timedTurn([&] { shown.session->applyDiskText(shown.text); });
        MainThreadStalls::spinUntil([&] { return shown.bar->search().count().value_or(0) > before; });
    }
    report(state, *shown.bar);
}
BENCHMARK(BM_FindInGrowingLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// 20 and 100 lines of 19,000 "A" (0.4 and 1.9 MB), where a long text of the letter matches almost everywhere.
void BM_FindLongQuery(benchmark::State& state) {
    ShownEditor shown(QStringList(int(state.range(0)), QString(19'000, u'A')).join(u'\n'));
    MainThreadStalls::longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.type(QString());
        state.ResumeTiming();
        shown.paste(QString(5'000, u'a'));
    }
    report(state, *shown.bar);
}
BENCHMARK(BM_FindLongQuery)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ReplaceAll(benchmark::State& state) {
    ShownEditor shown(lines(100'000));
    shown.type("e");
    shown.bar->replaceField().setText("E");
    MainThreadStalls::longest = 0;
    for (auto _ : state) {
        MainThreadStalls::timedTurn([&] { shown.bar->replaceAll(); });
        MainThreadStalls::spinUntil([&] { return shown.bar->status().startsWith("All Replaced"); });
        MainThreadStalls::timedTurn([&] { shown.session->textView().undo(); });
        MainThreadStalls::spinUntil([&] {
            return !SteppedUndo::of(*shown.session->textView().document()).isStepping() &&
                   !shown.bar->search().isSearching();
        });
        // Back to the count: the next round waits for its own Replace All.
        shown.bar->findNext();
    }
    report(state, *shown.bar);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
