#include "Files/Editor/MarkdownPreview.h"
#include "Files/Editor/MarkdownRenderer.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/bench/MainThreadStalls.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of README: headings, prose with inline styles, lists, an alert, a table and code.
const QString& largeReadme() {
    static const QString readme = [] {
        const QString part = QStringLiteral(
            "## Section %1\n\n"
            "The tool keeps *the old order* of **every entry**, reads `config.toml` once and\n"
            "drops ~~the cache~~; see https://example.com/notes and [the guide](docs/guide.md#setup).\n\n"
            "> [!NOTE]\n> Build it first.\n\n"
            "- first point with `code`\n- second point\n  - nested, **strong**\n- [x] done\n\n"
            "| File | Lines | Kind |\n|:--|--:|:-:|\n| `main.c` | 120 | source |\n| README.md | 40 | text |\n\n"
            "<p align=\"center\"><img src=\"img/logo.png\" alt=\"Logo\"></p>\n\n"
            "```cpp\nint main() {\n    return 0;\n}\n```\n\n");
        QString text;
        for (int section = 1; text.size() < 1024 * 1024; ++section) text += part.arg(section);
        return text;
    }();
    return readme;
}

CodeTheme theme() {
    CodeTheme theme;
    theme.foreground = {0xe0, 0xe0, 0xe0};
    theme.background = {0x10, 0x10, 0x10};
    theme.palette = {{1, {0xcc, 0, 0}}, {2, {0, 0xcc, 0}}, {3, {0xcc, 0xcc, 0}}, {4, {0x33, 0x66, 0xff}}};
    return theme;
}

// A preview at a window's size, on screen.
std::unique_ptr<MarkdownPreview> shownPreview() {
    auto preview = std::make_unique<MarkdownPreview>();
    preview->resize(900, 1000);
    preview->show();
    return preview;
}

// Parsed, laid out as a text document with frames and tables, code coloured by its grammar.
void readmeRendered(benchmark::State& state) {
    const CodeTheme colors = theme();
    for (auto _ : state) benchmark::DoNotOptimize(RenderedMarkdown::render(largeReadme(), colors));
    state.SetBytesProcessed(state.iterations() * largeReadme().toUtf8().size());
}
BENCHMARK(readmeRendered)->Unit(benchmark::kMillisecond);

// Rendered and then laid out at a preview's width, as the reader first sees it.
void readmeRenderedAndLaidOut(benchmark::State& state) {
    const CodeTheme colors = theme();
    for (auto _ : state) {
        const RenderedMarkdown rendered = RenderedMarkdown::render(largeReadme(), colors);
        rendered.text->setTextWidth(804);
        benchmark::DoNotOptimize(rendered.text->documentLayout()->documentSize());
    }
}
BENCHMARK(readmeRenderedAndLaidOut)->Unit(benchmark::kMillisecond);

// Handed to a preview as a reader opens it: until its first screen is painted.
void readmePreviewToFirstPaint(benchmark::State& state) {
    const CodeTheme colors = theme();
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const auto shown = shownPreview();
        MarkdownPreview& preview = *shown;
        preview.update({largeReadme(), colors, QDir::tempPath(), host, {}});
        while (preview.renderings() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(preview.viewport()->grab().toImage().constBits());
    }
}
BENCHMARK(readmePreviewToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the text handed over to the whole of it shown and laid out, with the longest turn of the
// event loop meanwhile: the text system lays out the whole a step at a time as it idles, and is
// taken to be done after a fifth of a second without a new size.
void readmePreviewToTheWholeLaidOut(benchmark::State& state) {
    const CodeTheme colors = theme();
    const auto host = std::make_shared<LocalWorkspaceHost>();
    double longest = 0;
    for (auto _ : state) {
        const auto shown = shownPreview();
        MarkdownPreview& preview = *shown;
        QElapsedTimer clock;
        clock.start();
        preview.update({largeReadme(), colors, QDir::tempPath(), host, {}});
        QElapsedTimer turn;
        const auto step = [&] {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        };
        while (preview.renderings() < 2) step();
        qint64 laidOut = clock.elapsed();
        QObject::connect(preview.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                         &preview, [&] { laidOut = clock.elapsed(); });
        while (clock.elapsed() - laidOut < 200) {
            step();
            QThread::msleep(1);
        }
        state.SetIterationTime(double(laidOut) / 1e3);
    }
    state.counters["longestTurnMs"] = longest;
}
BENCHMARK(readmePreviewToTheWholeLaidOut)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same text through Debian's cmark-gfm to HTML, for comparison.
void readmeByCmarkGfm(benchmark::State& state) {
    const QByteArray input = largeReadme().toUtf8();
    for (auto _ : state) {
        QProcess command;
        command.start("cmark-gfm", {"--smart", "-e", "table", "-e", "strikethrough", "-e", "tasklist"});
        command.write(input);
        command.closeWriteChannel();
        command.waitForFinished();
        benchmark::DoNotOptimize(command.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(readmeByCmarkGfm)->Unit(benchmark::kMillisecond);

// Quotes nested 8 to 16 deep (one line of text), and thirty paragraphs 16 deep (the last
// argument 30), handed to a shown preview until they are laid out: the longest turn of the
// event loop is what the window is held.
void deepQuotesPreview(benchmark::State& state) {
    const int depth = int(state.range(0));
    const int blocks = int(state.range(1));
    QString markdown;
    for (int block = 0; block < blocks; ++block)
        markdown += QString(depth, u'>') + QStringLiteral(" A line of thirty-three letters %1.\n\n").arg(block);
    const CodeTheme colors = theme();
    double longest = 0;
    for (auto _ : state) {
        const auto shown = shownPreview();
        MarkdownPreview& preview = *shown;
        preview.update({markdown, colors, QDir::tempPath(), nullptr, {}});
        QElapsedTimer turn;
        while (preview.renderings() == 0) {
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        turn.start();
        benchmark::DoNotOptimize(preview.viewport()->grab().toImage().constBits());
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    state.counters["longestTurnMs"] = longest;
}
BENCHMARK(deepQuotesPreview)
    ->Args({8, 1})
    ->Args({12, 1})
    ->Args({14, 1})
    ->Args({16, 1})
    ->Args({16, 30})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 100,000 pictures nested over short lines, rendered: the walk of the parser's tree.
void nestedPicturesRendered(benchmark::State& state) {
    QString markdown;
    for (int line = 0; line < 20; ++line) markdown += QString("![").repeated(5000) + u'\n';
    markdown += QStringLiteral("x\n");
    for (int line = 0; line < 40; ++line) markdown += QString("](u)").repeated(2500) + u'\n';
    const CodeTheme colors = theme();
    for (auto _ : state) benchmark::DoNotOptimize(RenderedMarkdown::render(markdown, colors));
    state.SetBytesProcessed(state.iterations() * markdown.size());
}
BENCHMARK(nestedPicturesRendered)->Unit(benchmark::kMillisecond);

// Files whose shape multiplies what the preview does, beside the ordinary README.
QString shape(int which) {
    // A header of `columns` cells over rows of `cells` cells each.
    const auto table = [](int columns, int rows, int cells, const QString& cell) {
        QString text = QStringLiteral("|%1\n|%2\n")
                           .arg(QStringLiteral(" head |").repeated(columns), QStringLiteral("---|").repeated(columns));
        for (int row = 0; row < rows; ++row) text += u'|' + cell.repeated(cells) + u'\n';
        return text;
    };
    switch (which) {
    case 0: return largeReadme();
    case 1: return table(100, 100, 1, QStringLiteral(" c |"));
    case 2: return table(1000, 500, 1, QStringLiteral(" c |"));
    case 3: return table(10, 20'000, 10, QStringLiteral(" value |"));
    case 4: return QStringLiteral("word and more words, ").repeated(100'000);
    case 5: {
        QString changelog;
        for (int release = 0; changelog.size() < 8 * 1024 * 1024; ++release)
            changelog += QStringLiteral("## 1.%1.0\n\n- Fixed the thing that broke.\n- Added `--flag` to the tool.\n- "
                                        "Made *the old path* faster.\n\n")
                             .arg(release);
        return changelog;
    }
    default: {
        QString pictures;
        for (int picture = 0; picture < 50'000; ++picture)
            pictures += QStringLiteral("![p](img/%1.png)\n").arg(picture);
        return pictures;
    }
    }
}

// Each shape opened in a shown preview until all of it is in and its pictures asked for; the
// longest turn of the main thread meanwhile is what the window was held.
void shapePreviewOpened(benchmark::State& state) {
    const QString markdown = shape(int(state.range(0))) + QStringLiteral("\n\nThe end.");
    const CodeTheme colors = theme();
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        const auto shown = shownPreview();
        MarkdownPreview& preview = *shown;
        MainThreadStalls::timedTurn([&] { preview.update({markdown, colors, QDir::tempPath(), host, {}}); });
        // Until the last line is in: a long text shows its first blocks, then the whole.
        MainThreadStalls::spinUntil([&] { return preview.document()->lastBlock().text() == u"The end."; });
        MainThreadStalls::timedTurn(
            [&] { preview.verticalScrollBar()->setValue(preview.verticalScrollBar()->maximum()); });
        MainThreadStalls::spinUntil([&] { return !preview.isLoadingPictures(); });
    }
    MainThreadStalls::report(state);
}
BENCHMARK(shapePreviewOpened)
    ->ArgName("readme_wideHeader_widerHeader_dataTable_longParagraph_changelog_pictures")
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
