// The code editor on a 100,000-line C++ file (within the colouring limit): to its first coloured screen (beside vim with
// syntax colouring, in a pseudo-terminal), a keystroke to its colours, and one scrolled
// frame (a frame has 16 ms); and a 50 MB log to the notice the document shows for it.

#include "Files/Documents/FileLoader.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/EditorHighlighter.h"
#include "Files/Editor/EditorSession.h"
#include "Files/LocalWorkspaceHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

constexpr int fileLines = 100'000;

QByteArray cppFile() {
    QByteArray text;
    for (int line = 0; line < fileLines; ++line)
        text += QStringLiteral("int f%1(int x) { return x + 1; }\n").arg(line).toUtf8();
    return text;
}

struct CppFile {
    QTemporaryDir folder;
    QString path = folder.filePath("big.cpp");
    CppFile() {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(cppFile());
    }
};

const CppFile& sample() {
    static const CppFile file;
    return file;
}

CodeTheme theme() {
    return CodeTheme::make(TerminalTheme::builtIn("Default Dark").value_or(TerminalTheme()), AppearanceSettings());
}

template <class Condition>
void spinUntil(Condition condition) {
    QDeadlineTimer bound(std::chrono::minutes(2));
    while (!condition() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

bool coloured(const QTextBlock& block) { return !block.layout()->formats().isEmpty(); }

std::unique_ptr<EditorSession> openShown() {
    QFile file(sample().path);
    file.open(QIODevice::ReadOnly);
    const DecodedText decoded = EditorText::decode(file.readAll());
    auto session = std::make_unique<EditorSession>(QUuid::createUuid(), DocumentTarget::file(sample().folder.path(), "big.cpp"),
                                                   std::make_shared<LocalWorkspaceHost>(), decoded.text,
                                                   decoded.encoding, theme());
    session->textView().resize(1000, 700);
    session->textView().show();
    return session;
}

bool settled(const EditorSession& session) { return !session.highlighter().isComputing(); }

void BM_FirstColouredScreen(benchmark::State& state) {
    sample();
    for (auto _ : state) {
        auto session = openShown();
        spinUntil([&] { return coloured(session->textView().firstVisibleBlock()); });
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstColouredScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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

// A letter typed in the middle of the file until its lines are coloured again.
void BM_KeystrokeToColour(benchmark::State& state) {
    auto session = openShown();
    session->textView().verticalScrollBar()->setValue(fileLines / 2);
    spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
    QTextCursor cursor(session->textView().firstVisibleBlock());
    session->textView().setTextCursor(cursor);
    for (auto _ : state) {
        const int passes = session->highlighter().passes();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(&session->textView(), &press);
        spinUntil([&] { return session->highlighter().passes() > passes && settled(*session); });
    }
}
BENCHMARK(BM_KeystrokeToColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// One page down into lines not coloured yet, coloured and painted.
void BM_ScrollFrame(benchmark::State& state) {
    auto session = openShown();
    spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
    QScrollBar& bar = *session->textView().verticalScrollBar();
    int page = 0;
    for (auto _ : state) {
        bar.setValue(bar.value() + bar.pageStep());
        spinUntil([&] { return settled(*session) && coloured(session->textView().firstVisibleBlock()); });
        session->textView().viewport()->repaint();
        ++page;
    }
    state.counters["pages"] = page;
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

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
        spinUntil([&] { return loader.content().kind != FileContent::Kind::loading; });
        if (loader.content().kind != FileContent::Kind::tooLarge) state.SkipWithError("no notice");
    }
}
BENCHMARK(BM_LargeLogToNotice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
