// Diff documents: one working-tree file whose every line changed (10,000 and 100,000
// lines: as many removed and added lines) from creating the document to its first painted
// diff, beside `git diff` of the same file, with the longest the main thread was busy at
// once until the diff is coloured and formatted whole; a scrolled frame inline and side by
// side (a frame has 16 ms); the all-changes document of 12 files of 1,000 diff lines to its
// first paint; and a Kotlin file of 1,500 nested string templates to its whole diff, with the peak memory.

#include "Files/Diff/DiffDocumentView.h"
#include "Files/Documents/DocumentsModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/Process/ProcessRunner.h"

#include "Files/bench/MainThreadStalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

CodeTheme theme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

void git(const QString& folder, const QStringList& arguments) {
    Platform::ProcessRunner::run(
        {.program = QStringLiteral("git"),
         .arguments =
             QStringList{"-C", folder, "-c", "user.name=Bench", "-c", "user.email=bench@tolva.invalid"} + arguments,
         .directory = std::nullopt,
         .environment = std::nullopt,
         .input = std::nullopt,
         .timeout = std::chrono::minutes(5)});
}

QByteArray lines(int count, const char* word, int from = 1) {
    QByteArray text;
    for (int line = from; line < from + count; ++line)
        text += QStringLiteral("int %1_%2(int x) { return x + %2; }\n").arg(word).arg(line).toUtf8();
    return text;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// A repository whose file was committed as `before` and then rewritten as `after`; by
// default big.cpp of `count` lines rewritten line by line.
struct ChangedFile {
    QTemporaryDir folder;
    ChangedFile(const QString& name, const QByteArray& before, const QByteArray& after) {
        git(folder.path(), {"init", "-q"});
        write(folder.filePath(name), before);
        git(folder.path(), {"add", "-A"});
        git(folder.path(), {"commit", "-qm", "first"});
        write(folder.filePath(name), after);
    }
    explicit ChangedFile(int count) : ChangedFile("big.cpp", lines(count, "old"), lines(count, "new")) {}
};

const ChangedFile& changedFile(int count) {
    static std::map<int, std::unique_ptr<ChangedFile>> files;
    auto& file = files[count];
    if (!file) file = std::make_unique<ChangedFile>(count);
    return *file;
}

// 12 staged new files of 999 lines: 1,000 diff lines each with their hunk line.
struct ManyFiles {
    QTemporaryDir folder;
    ManyFiles() {
        git(folder.path(), {"init", "-q"});
        write(folder.filePath("keep.txt"), "x\n");
        git(folder.path(), {"add", "-A"});
        git(folder.path(), {"commit", "-qm", "first"});
        for (int n = 1; n <= 12; ++n)
            write(folder.filePath(QStringLiteral("f%1.cpp").arg(n)), lines(999, "f", n * 1000));
        git(folder.path(), {"add", "-A"});
    }
};

// The longest the main thread spent on one batch of events while waiting, in milliseconds.
template <class Condition>
double spinUntil(Condition condition) {
    QDeadlineTimer bound(std::chrono::minutes(5));
    double longest = 0;
    while (!condition() && !bound.hasExpired()) {
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return longest;
}

CodeTextView& shownCode(DiffDocumentView& view) {
    return view.layout() == DiffLayout::sideBySide ? *view.rightView() : *view.inlineView();
}

std::unique_ptr<DiffDocumentView> diffView(DocumentsModel& documents, const DocumentTarget& target,
                                           const std::optional<GitChanges>& changes, DiffLayout layout) {
    auto view = std::make_unique<DiffDocumentView>(
        OpenDocument{QUuid::createUuid(), QUuid::createUuid(), target, false}, std::make_shared<LocalWorkspaceHost>(),
        theme(), changes, documents, DiffEnvironment{.defaultLayout = layout});
    view->resize(1200, 800);
    view->show();
    return view;
}

// Loaded, coloured and its rendering in; the longest stall on the way.
double completed(DiffDocumentView& view) {
    return spinUntil([&] {
        return view.content().kind == DiffContent::Kind::diff && !view.loader().isLoading() &&
               !view.rendering().isBuilding() && !shownCode(view).isFilling();
    });
}

std::unique_ptr<DiffDocumentView> shownDiff(DocumentsModel& documents, const DocumentTarget& target,
                                            const std::optional<GitChanges>& changes, DiffLayout layout) {
    auto view = diffView(documents, target, changes, layout);
    completed(*view);
    return view;
}

void BM_LoadToFirstPaint(benchmark::State& state) {
    const ChangedFile& file = changedFile(int(state.range(0)));
    DocumentsModel documents;
    double longest = 0;
    for (auto _ : state) {
        auto view = diffView(documents, DocumentTarget::workingTree(file.folder.path(), "big.cpp", std::nullopt, false),
                             std::nullopt, DiffLayout::inlineLayout);
        longest = std::max(longest, spinUntil([&] { return view->content().kind == DiffContent::Kind::diff; }));
        shownCode(*view).textView().viewport()->repaint();
        state.PauseTiming();
        longest = std::max(longest, completed(*view));
        view.reset();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_LoadToFirstPaint)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GitDiffAlone(benchmark::State& state) {
    const ChangedFile& file = changedFile(int(state.range(0)));
    for (auto _ : state)
        git(file.folder.path(), {"-c", "diff.autoRefreshIndex=false", "diff", "--no-color", "--no-ext-diff",
                                 "--histogram", "-M", "-U1000000", "HEAD", "--", ":(literal)big.cpp"});
}
BENCHMARK(BM_GitDiffAlone)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void scrollFrames(benchmark::State& state, DiffLayout layout) {
    const ChangedFile& file = changedFile(int(state.range(0)));
    DocumentsModel documents;
    auto view = shownDiff(documents, DocumentTarget::workingTree(file.folder.path(), "big.cpp", std::nullopt, false),
                          std::nullopt, layout);
    CodeNSTextView& text = shownCode(*view).textView();
    QScrollBar& bar = *text.verticalScrollBar();
    const int page = std::max(1, bar.pageStep());
    for (auto _ : state) {
        bar.setValue(bar.value() + page > bar.maximum() ? 0 : bar.value() + page);
        text.viewport()->repaint();
        if (layout == DiffLayout::sideBySide) view->leftView()->textView().viewport()->repaint();
    }
}

void BM_ScrollFrameInline(benchmark::State& state) { scrollFrames(state, DiffLayout::inlineLayout); }
void BM_ScrollFrameSideBySide(benchmark::State& state) { scrollFrames(state, DiffLayout::sideBySide); }
BENCHMARK(BM_ScrollFrameInline)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);
BENCHMARK(BM_ScrollFrameSideBySide)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

// The rows and their text alone, from a loaded diff, without the code view.
void BM_RowsAndText(benchmark::State& state) {
    const ChangedFile& file = changedFile(int(state.range(0)));
    DocumentsModel documents;
    auto view = shownDiff(documents, DocumentTarget::workingTree(file.folder.path(), "big.cpp", std::nullopt, false),
                          std::nullopt, DiffLayout::inlineLayout);
    const LoadedDiff loaded = *view->loader().loaded();
    for (auto _ : state) {
        const DiffPresentation presentation(loaded.sources, {}, {});
        benchmark::DoNotOptimize(DiffPresentation::attributedText(presentation.lines, theme(), loaded.highlights));
    }
}
BENCHMARK(BM_RowsAndText)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AllChangesToFirstPaint(benchmark::State& state) {
    static const ManyFiles files;
    GitChanges changes;
    changes.root = files.folder.path();
    changes.tracking.hasCommits = true;
    DocumentsModel documents;
    for (auto _ : state) {
        auto view = shownDiff(documents, DocumentTarget::allChanges(files.folder.path(), {}), changes,
                              DiffLayout::inlineLayout);
        shownCode(*view).textView().viewport()->repaint();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AllChangesToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A Kotlin file of 1,500 string templates nested over lines, every line changed, loaded until
// its diff is coloured and formatted whole, inline and side by side.
void BM_NestedTemplatesDiff(benchmark::State& state) {
    static const ChangedFile nested(
        "nested.kt", "fun main() {}\n",
        (QString("\"${\n").repeated(1500) + "1\n" + QString("}\"\n").repeated(1500)).toUtf8());
    const DiffLayout layout = state.range(0) ? DiffLayout::sideBySide : DiffLayout::inlineLayout;
    DocumentsModel documents;
    double longest = 0;
    PeakMemory::mark();
    for (auto _ : state) {
        auto view =
            diffView(documents, DocumentTarget::workingTree(nested.folder.path(), "nested.kt", std::nullopt, false),
                     std::nullopt, layout);
        longest = std::max(longest, completed(*view));
        view.reset();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["peak_mib"] = PeakMemory::peakMegabytes();
}
BENCHMARK(BM_NestedTemplatesDiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
