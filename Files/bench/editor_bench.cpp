// The code editor on a 100,000-line C++ file: to its first coloured screen (beside vim with syntax colouring, in a
// pseudo-terminal, beside `vim -u NONE +q` opening it, and beside tree-sitter's own parse of it), a keystroke to its
// colours, and one scrolled frame (a frame has 16 ms); a C++ file as long as the editor colours to its first coloured
// screen beside vim opening it; a keystroke in a one-line file beside one in a 10 MB file; a 9 MB log taking in each
// reading as it grows; a 2 MB file rewritten on disk ten times; a repaint in a file of one 10 MiB line; a 50 MB log to
// the notice the document shows for it; 1,500 nested Kotlin templates to their colours; and a 1 MB Markdown paragraph
// of emphasis runs closed during its first colouring. Each reports the longest main-thread stall it saw ("stall_ms":
// the longest single turn of the event loop, or of a synchronous open), and those driven turn by turn the peak memory
// ("peak_mib").

#include "Files/Documents/FileLoader.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"
#include "Grammars/SyntaxTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "Files/bench/MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <limits>
#include <string>

namespace {

constexpr int fileLines = 100'000;

// Lines of C++ until the file has that many lines or would pass that many bytes.
QByteArray cppFile(int lines, qint64 bytes) {
    QByteArray text;
    for (int line = 0; line < lines; ++line) {
        const QByteArray next = QStringLiteral("int f%1(int x) { return x + 1; }\n").arg(line).toUtf8();
        if (text.size() + next.size() > bytes) break;
        text += next;
    }
    return text;
}

struct CppFile {
    QTemporaryDir folder;
    QString path;
    CppFile(const QString& name, const QByteArray& text) : path(folder.filePath(name)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
};

const CppFile& sample() {
    static const CppFile file("big.cpp", cppFile(fileLines, FileLoader::largestText));
    return file;
}

// As long as the editor colours (one byte a character).
const CppFile& largeSample() {
    static const CppFile file("large.cpp", cppFile(std::numeric_limits<int>::max(), EditorHighlighter::longestText));
    return file;
}

// vim with nothing of its own set up, reading the file and leaving.
bool vimOpens(const QString& path) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execlp("vim", "vim", "-u", "NONE", "-i", "NONE", "-n", "-es", "+q", path.toLocal8Bit().constData(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CodeTheme theme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

bool coloured(const QTextBlock& block) { return !block.layout()->formats().isEmpty(); }

std::unique_ptr<EditorSession> openShown(const QString& folder = sample().folder.path(),
                                         const QString& name = "big.cpp") {
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::ReadOnly);
    const DecodedText decoded = EditorText::decode(file.readAll());
    std::unique_ptr<EditorSession> session;
    MainThreadStalls::timedTurn([&] {
        session = std::make_unique<EditorSession>(QUuid::createUuid(), DocumentTarget::file(folder, name),
                                                  std::make_shared<LocalWorkspaceHost>(), decoded.text,
                                                  decoded.encoding, theme());
        session->textView().resize(1000, 700);
        session->textView().show();
    });
    MainThreadStalls::spinUntil([&] { return !session->isLoading(); });
    return session;
}

bool settled(const EditorSession& session) { return !session.highlighter().isComputing(); }

void BM_FirstColouredScreen(benchmark::State& state) {
    sample();
    for (auto _ : state) {
        auto session = openShown();
        MainThreadStalls::spinUntil([&] { return coloured(session->textView().firstVisibleBlock()); });
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_FirstColouredScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A C++ file as long as the editor colours, to its first coloured screen beside vim
// opening it; the whole file is parsed afterwards, off the main thread, and the stall counts
// until its colours are all in (the pass after the whole parse).
void BM_LargeFileFirstColouredScreen(benchmark::State& state) {
    const CppFile& large = largeSample();
    for (auto _ : state) {
        auto session = openShown(large.folder.path(), "large.cpp");
        MainThreadStalls::spinUntil([&] { return coloured(session->textView().firstVisibleBlock()); });
        state.PauseTiming();
        MainThreadStalls::spinUntil([&] { return session->highlighter().passes() > 0 && settled(*session); });
        session.reset();
        state.ResumeTiming();
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_LargeFileFirstColouredScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_VimOpenLargeFile(benchmark::State& state) {
    const QString path = largeSample().path;
    for (auto _ : state)
        if (!vimOpens(path)) state.SkipWithError("vim failed");
}
BENCHMARK(BM_VimOpenLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// vim -u DEFAULTS turns syntax colouring on; the screen is drawn once line 31 shows.
void BM_VimFirstColouredScreen(benchmark::State& state) {
    sample();
    for (auto _ : state) {
        int terminal = -1;
        winsize size{40, 120, 0, 0};
        const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
        if (child == 0) {
            setenv("TERM", "xterm-256color", 1);
            execlp("vim", "vim", "-u", "DEFAULTS", "-i", "NONE", "-n", sample().path.toLocal8Bit().constData(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string screen;
        char buffer[65536];
        while (screen.find("f30(") == std::string::npos) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 120'000) <= 0) break;
            const ssize_t read = ::read(terminal, buffer, sizeof buffer);
            if (read <= 0) break;
            screen.append(buffer, size_t(read));
        }
        state.PauseTiming();
        if (screen.find("\x1b[38;5;") == std::string::npos && screen.find("\x1b[3") == std::string::npos)
            state.SkipWithError("vim drew no colours");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(terminal);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VimFirstColouredScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// vim with nothing of its own set up, reading the file and leaving.
void BM_VimOpen(benchmark::State& state) {
    sample();
    for (auto _ : state)
        if (!vimOpens(sample().path)) state.SkipWithError("vim failed");
}
BENCHMARK(BM_VimOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// tree-sitter's own parse of the same text, with the injections the editor looks for.
void BM_TreeSitterParse(benchmark::State& state) {
    QFile file(sample().path);
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto _ : state) benchmark::DoNotOptimize(SyntaxTree::make(Grammar::cpp, text));
}
BENCHMARK(BM_TreeSitterParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A letter typed in the middle of the file until its lines are coloured again.
void BM_KeystrokeToColour(benchmark::State& state) {
    auto session = openShown();
    session->textView().verticalScrollBar()->setValue(fileLines / 2);
    MainThreadStalls::spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
    QTextCursor cursor(session->textView().firstVisibleBlock());
    session->textView().setTextCursor(cursor);
    for (auto _ : state) {
        const int passes = session->highlighter().passes();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        MainThreadStalls::timedTurn([&] { QCoreApplication::sendEvent(&session->textView(), &press); });
        MainThreadStalls::spinUntil([&] { return session->highlighter().passes() > passes && settled(*session); });
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_KeystrokeToColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The same letter until its line has the colours of its own parse, before the whole text's.
void BM_KeystrokeToNearbyColour(benchmark::State& state) {
    auto session = openShown();
    session->textView().verticalScrollBar()->setValue(fileLines / 2);
    MainThreadStalls::spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
    const QTextBlock block = session->textView().firstVisibleBlock();
    session->textView().setTextCursor(QTextCursor(block));
    for (auto _ : state) {
        const auto before = block.layout()->formats();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        MainThreadStalls::timedTurn([&] { QCoreApplication::sendEvent(&session->textView(), &press); });
        MainThreadStalls::spinUntil([&] { return block.layout()->formats() != before && coloured(block); });
        state.PauseTiming();
        MainThreadStalls::spinUntil([&] { return settled(*session); });
        state.ResumeTiming();
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_KeystrokeToNearbyColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One page down into lines not coloured yet, coloured and painted.
void BM_ScrollFrame(benchmark::State& state) {
    auto session = openShown();
    MainThreadStalls::spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
    QScrollBar& bar = *session->textView().verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        bar.setValue(bar.value() + bar.pageStep());
        MainThreadStalls::spinUntil(
            [&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
        MainThreadStalls::timedTurn([&] { session->textView().viewport()->repaint(); });
        ++page;
    }
    state.counters["pages"] = page;
    MainThreadStalls::report(state);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// A letter typed and taken back in a file of one short line and in the middle of one of 10 MB (plain
// text, so no colouring): what a keystroke costs the window, dirty state included. (A line that
// shrinks from the widest has Qt's plain text layout measure every line for the new widest.)
void BM_Keystroke(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile file(folder.filePath("notes.txt"));
        file.open(QIODevice::WriteOnly);
        const QByteArray line = "The quick brown fox jumps over the lazy dog, again and again.\n";
        // The widest line is another one, as in most files.
        if (state.range(0) > 0) file.write(line.chopped(1).repeated(3) + "\n");
        if (state.range(0) == 0) file.write(line);
        for (qint64 written = 0; written < state.range(0); written += line.size()) file.write(line);
    }
    auto session = openShown(folder.path(), "notes.txt");
    MainThreadStalls::spinUntil([&] { return session->textView().isVisible(); });
    QTextDocument& document = *session->textView().document();
    session->textView().setTextCursor(QTextCursor(document.findBlockByNumber(document.blockCount() / 2)));
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        MainThreadStalls::timedTurn([&] { QCoreApplication::sendEvent(&session->textView(), &press); });
        MainThreadStalls::timedTurn([&] { QCoreApplication::sendEvent(&session->textView(), &erase); });
    }
    if (session->isDirty()) state.SkipWithError("the buffer should be clean again");
    MainThreadStalls::report(state);
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A 9 MB build log open while it grows: each new reading of the file, one line longer, taken in.
void BM_GrowingLog(benchmark::State& state) {
    QTemporaryDir folder;
    const QByteArray line = "[ 42%] Building CXX object Files/CMakeFiles/Files.dir/Editor/EditorSession.cpp.o\n";
    QByteArray log = line.repeated(9'000'000 / line.size());
    {
        QFile file(folder.filePath("build.log"));
        file.open(QIODevice::WriteOnly);
        file.write(log);
    }
    auto session = openShown(folder.path(), "build.log");
    QString text = EditorText::decode(log).text;
    for (auto _ : state) {
        state.PauseTiming();
        text += QString::fromUtf8(line);
        state.ResumeTiming();
        MainThreadStalls::timedTurn([&] { session->applyDiskText(text); });
    }
    if (session->text() != text) state.SkipWithError("the buffer should hold the file");
    MainThreadStalls::report(state);
}
BENCHMARK(BM_GrowingLog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A 2 MB file open and clean while it is rewritten on disk ten times, each reading taken in
// whole, and then a few seconds of turns to let go of what went: "held_mb" is what the process
// holds then over what it held with the file open, "peak_mb" the most over that.
void BM_RewrittenFile(benchmark::State& state) {
    const QByteArray text = cppFile(std::numeric_limits<int>::max(), 2 * 1024 * 1024);
    const CppFile file("rewritten.cpp", text);
    const QString body = QString::fromUtf8(text);
    for (auto _ : state) {
        auto session = openShown(file.folder.path(), "rewritten.cpp");
        MainThreadStalls::spinUntil([&] { return settled(*session); });
        const double before = PeakMemory::residentMegabytes();
        const PeakMemory::Growth growth;
        QString rewritten;
        for (int rewrite = 1; rewrite <= 10; ++rewrite) {
            rewritten = QStringLiteral("// rewrite %1\n").arg(rewrite) + body;
            MainThreadStalls::timedTurn([&] { session->applyDiskText(rewritten); });
            MainThreadStalls::spinUntil([&] { return !session->isLoading() && settled(*session); });
        }
        const auto letGo = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        MainThreadStalls::spinUntil([&] { return std::chrono::steady_clock::now() >= letGo; });
        if (session->text() != rewritten) state.SkipWithError("the buffer should hold the file");
        state.counters["held_mb"] = PeakMemory::residentMegabytes() - before;
        state.counters["peak_mb"] = growth.megabytes();
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_RewrittenFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A cursor blink's repaint in a file of one 10 MiB line, shown cut.
void BM_OneLongLineRepaint(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile file(folder.filePath("one.txt"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(10 * 1024 * 1024, 'x'));
    }
    auto session = openShown(folder.path(), "one.txt");
    MainThreadStalls::spinUntil([&] { return session->textView().isVisible(); });
    for (auto _ : state) MainThreadStalls::timedTurn([&] { session->textView().viewport()->repaint(); });
    MainThreadStalls::report(state);
}
BENCHMARK(BM_OneLongLineRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A 50 MB log opened as a document until its notice shows: only the first read is made.
void BM_LargeLogToNotice(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile log(folder.filePath("app.log"));
        log.open(QIODevice::WriteOnly);
        const QByteArray line = "2026-12-19T21:00:00Z INFO request served in 12 ms\n";
        for (qint64 written = 0; written < 50'000'000; written += line.size()) log.write(line);
    }
    const auto host = std::make_shared<LocalWorkspaceHost>();
    for (auto _ : state) {
        FileLoader loader(QUuid::createUuid(), DocumentTarget::file(folder.path(), "app.log"), host);
        MainThreadStalls::spinUntil([&] { return loader.content().kind != FileContent::Kind::loading; });
        if (loader.content().kind != FileContent::Kind::tooLarge) state.SkipWithError("no notice");
    }
}
BENCHMARK(BM_LargeLogToNotice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A Kotlin file of 1,500 string templates nested over lines, opened until its screen is
// coloured: every highlight spans most of the lines, the stall is the painting's.
void BM_NestedTemplatesColoured(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile file(folder.filePath("nested.kt"));
        file.open(QIODevice::WriteOnly);
        file.write((QString("\"${\n").repeated(1500) + "1\n" + QString("}\"\n").repeated(1500)).toUtf8());
    }
    for (auto _ : state) {
        auto session = openShown(folder.path(), "nested.kt");
        MainThreadStalls::spinUntil([&] { return session->highlighter().passes() > 0 && settled(*session); });
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    MainThreadStalls::report(state);
}
BENCHMARK(BM_NestedTemplatesColoured)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 1 MB Markdown paragraph of emphasis runs closed while its first colouring runs: the
// close ("close_ms") waits for no parse.
void BM_CloseDuringFirstColouring(benchmark::State& state) {
    QTemporaryDir folder;
    {
        QFile file(folder.filePath("README.md"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray("*a* _b_ **c**\n").repeated(75'000));
    }
    PeakMemory::mark();
    double close = 0;
    for (auto _ : state) {
        auto session = openShown(folder.path(), "README.md");
        MainThreadStalls::timedTurn([] { QCoreApplication::processEvents(); });
        const auto start = std::chrono::steady_clock::now();
        session.reset();
        close = std::max(close,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The open's own turn counts in the stall; the close is its own figure.
    state.counters["close_ms"] = close;
    MainThreadStalls::report(state);
}
BENCHMARK(BM_CloseDuringFirstColouring)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
