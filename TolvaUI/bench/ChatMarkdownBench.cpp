#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaCore/Chat/MarkdownBlock.h"

#include <QApplication>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// About 50 KB of an agent's reply: prose with inline styles, lists, tables, quotes and code.
const QString& longReply() {
    static const QString reply = [] {
        const QString part = QStringLiteral(
            "## Step %1\n\n"
            "The change keeps *the old order* of **every entry**, reads `config.toml` once and\n"
            "drops ~~the cache~~; see https://example.com/notes and [the guide](https://example.com/guide).\n\n"
            "- first point with `code`\n- second point\n  - nested, **strong**\n- [x] done\n\n"
            "| File | Lines | Kind |\n|:--|--:|:-:|\n| `main.c` | 120 | source |\n| README.md | 40 | text |\n\n"
            "> A quoted line\n> and another one\n\n"
            "```c\nint main(void) {\n    return 0;\n}\n```\n\n");
        QString text;
        for (int step = 1; text.size() < 50 * 1024; ++step) text += part.arg(step);
        return text;
    }();
    return reply;
}

// Split into runs, converted into views, and laid out at the width.
void chatMarkdownAtWidth(benchmark::State& state) {
    const int width = int(state.range(0));
    for (auto _ : state) {
        ChatMarkdownView view(longReply());
        benchmark::DoNotOptimize(view.heightForWidth(width));
    }
    state.SetBytesProcessed(state.iterations() * longReply().toUtf8().size());
}
BENCHMARK(chatMarkdownAtWidth)->Arg(320)->Arg(560)->Arg(900)->Unit(benchmark::kMillisecond);

// Where the time of the one above goes: the blocks parsed alone; the views made (parse
// included), without their layout or their deletion; the layout of views already made; and
// the deletion of views laid out.
void chatMarkdownParsed(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ChatMarkdownView::group(MarkdownBlock::parse(longReply())));
}
BENCHMARK(chatMarkdownParsed)->Unit(benchmark::kMillisecond);

void chatMarkdownMade(benchmark::State& state) {
    for (auto _ : state) {
        auto* view = new ChatMarkdownView(longReply());
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(chatMarkdownMade)->Unit(benchmark::kMillisecond);

void chatMarkdownLaidOut(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new ChatMarkdownView(longReply());
        state.ResumeTiming();
        benchmark::DoNotOptimize(view->heightForWidth(int(state.range(0))));
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}
BENCHMARK(chatMarkdownLaidOut)->Arg(560)->Unit(benchmark::kMillisecond);

void chatMarkdownDeleted(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto* view = new ChatMarkdownView(longReply());
        view->heightForWidth(int(state.range(0)));
        state.ResumeTiming();
        delete view;
    }
}
BENCHMARK(chatMarkdownDeleted)->Arg(560)->Unit(benchmark::kMillisecond);

// The reply shown as a chat shows it: arriving in a shown viewport 800 points high and scrolled
// to its end, it is made, laid out, polished and shown, the viewport painted by the event loop,
// and the reply deleted again.
void chatMarkdownShownAtWidth(benchmark::State& state) {
    const int width = int(state.range(0));
    QScrollArea window;
    window.setFrameShape(QFrame::NoFrame);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    window.setWidgetResizable(true);
    window.resize(width + window.verticalScrollBar()->sizeHint().width(), 800);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.setWidget(new ChatMarkdownView(longReply()));
        QApplication::processEvents();
        window.verticalScrollBar()->setValue(window.verticalScrollBar()->maximum());
        QApplication::processEvents();
        delete window.takeWidget();
    }
    state.SetBytesProcessed(state.iterations() * longReply().toUtf8().size());
}
BENCHMARK(chatMarkdownShownAtWidth)->Arg(560)->Unit(benchmark::kMillisecond);

// The reply growing at its end, as an agent writes it: each new text given to the view that
// shows the one before, which keeps the views of the runs that did not change, and laid out.
void chatMarkdownGrowingAtWidth(benchmark::State& state) {
    const int width = int(state.range(0));
    ChatMarkdownView view(longReply());
    view.heightForWidth(width);
    int step = 0;
    for (auto _ : state) {
        view.setSource(longReply() + QStringLiteral("And a few words more, %1.").arg(++step));
        benchmark::DoNotOptimize(view.heightForWidth(width));
    }
    state.SetBytesProcessed(state.iterations() * longReply().toUtf8().size());
}
BENCHMARK(chatMarkdownGrowingAtWidth)->Arg(560)->Unit(benchmark::kMillisecond);

// The same text through Debian's cmark-gfm to HTML, for comparison.
void chatMarkdownByCmarkGfm(benchmark::State& state) {
    const QByteArray input = longReply().toUtf8();
    for (auto _ : state) {
        QProcess command;
        command.start("cmark-gfm", {"-e", "strikethrough", "-e", "autolink", "-e", "table"});
        command.write(input);
        command.closeWriteChannel();
        command.waitForFinished();
        benchmark::DoNotOptimize(command.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(chatMarkdownByCmarkGfm)->Unit(benchmark::kMillisecond);

// The same text parsed and rendered to HTML by the cmark-gfm library in this process, without
// the start of a program.
void chatMarkdownByCmarkGfmInProcess(benchmark::State& state) {
    const QByteArray input = longReply().toUtf8();
    for (auto _ : state) {
        const MarkdownTree::Document document =
            MarkdownTree::parse(input, CMARK_OPT_DEFAULT, {"strikethrough", "autolink", "table"});
        char* html = cmark_render_html(document.get(), CMARK_OPT_DEFAULT, nullptr);
        benchmark::DoNotOptimize(html);
        free(html);
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}
BENCHMARK(chatMarkdownByCmarkGfmInProcess)->Unit(benchmark::kMillisecond);

}  // namespace
