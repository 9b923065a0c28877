// Key to echo as a user sees it: an XTest key press on the X server, then the window's image
// polled until it changes; median and 99th percentile over 200 keys, in process, through the
// attach client and the daemon, and in xterm. Run under one X server: xvfb-run -a ...

#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Terminal/bench/surface_bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace surface_bench;

constexpr int keys = 200;

// What the window shows at its top left, where the first rows and the echo are, as one number.
// The same area of every window is read, so each look costs all of them alike; a small one, so
// that a look costs the X server little and the probe looks often.
constexpr int lookedWidth = 160, lookedHeight = 120;

quint64 imageHash(Display* display, Window window) {
    XImage* image = XGetImage(display, window, 0, 0, lookedWidth, lookedHeight, AllPlanes, ZPixmap);
    if (!image) return 0;
    quint64 hash = 1469598103934665603ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
    const qsizetype size = qsizetype(image->bytes_per_line) * image->height;
    for (qsizetype i = 0; i < size; i += 4) hash = (hash ^ bytes[i] ^ (bytes[i + 1] << 8)) * 1099511628211ULL;
    XDestroyImage(image);
    return hash;
}

// Presses and releases "a" and "Backspace" in turn (the line never fills) and times each echo.
// The probe runs on a thread of its own with its own connection to the X server, looking at the
// window's image every 100 microseconds, while the calling thread runs the application's loop as
// it runs for a user: a probe on the application's thread would add its own waits to each echo.
void probe(benchmark::State& state, Window window) {
    std::vector<double> latencies;
    const char* error = nullptr;
    for (auto _ : state) {
        QEventLoop loop;
        std::thread prober([&] {
            Display* display = XOpenDisplay(nullptr);
            if (!display) {
                error = "no X server";
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
                return;
            }
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            // The window takes the focus and repaints its cursor before the first key.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const KeyCode codes[] = {XKeysymToKeycode(display, XK_a), XKeysymToKeycode(display, XK_BackSpace)};
            for (int i = 0; i < keys && !error; ++i) {
                // The window shows the last echo whole before the next key, as it does between a
                // person's keys: a look between two steps of a drawing would take the first step for
                // the echo and leave the next key looking for a change already made.
                quint64 before = imageHash(display, window);
                for (int settled = 0, looks = 0; settled < 5 && looks < 500; ++looks) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    const quint64 now = imageHash(display, window);
                    settled = now == before ? settled + 1 : 0;
                    before = now;
                }
                const auto start = std::chrono::steady_clock::now();
                XTestFakeKeyEvent(display, codes[i % 2], True, CurrentTime);
                XTestFakeKeyEvent(display, codes[i % 2], False, CurrentTime);
                XFlush(display);
                bool changed = false;
                while (!changed && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                    changed = imageHash(display, window) != before;
                    if (!changed) std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
                if (!changed)
                    error = "no echo";
                else
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            XCloseDisplay(display);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        prober.join();
    }
    if (error) return state.SkipWithError(error);
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
}

// A turn of the application's own loop, timers and all, for a millisecond.
void processEvents() {
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
}

// A surface running `cat` in a window of its own.
void surfaceProbe(benchmark::State& state, const QString& command, const QMap<QString, QString>& environment) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X server");
    QTemporaryDir home;
    QMap<QString, QString> variables = environment;
    variables.insert(QStringLiteral("HOME"), home.path());
    QWidget window;
    window.resize(600, 300);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    TerminalSurfaceView view(QUrl::fromLocalFile(home.path()), variables, command);
    layout->addWidget(&view);
    window.show();
    if (!waitFor([&] { return view.surface() && view.surface()->screenText().contains(QStringLiteral("READY")); },
                 60000))
        return state.SkipWithError("the program did not start");
    probe(state, window.winId());
    view.freeSurface();
}

const QString catReady = QStringLiteral("printf '%s%s\\n' REA DY; exec cat");

void BM_KeyEchoInProcess(benchmark::State& state) { surfaceProbe(state, catReady, {}); }
BENCHMARK(BM_KeyEchoInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KeyEchoThroughAttachAndDaemon(benchmark::State& state) {
    QTemporaryDir folder(QStringLiteral("/tmp/tolva-bench-XXXXXX"));
    const Daemon daemon(folder.path());
    surfaceProbe(state, daemon.attachCommand(),
                 {{QStringLiteral("TOLVA_STARTUP_COMMAND"), catReady},
                  {QStringLiteral("GHOSTTY_RESOURCES_DIR"), shellResources}});
}
BENCHMARK(BM_KeyEchoThroughAttachAndDaemon)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// With the real daemon: `yes` floods one terminal for the whole run while keys echo in another
// terminal of the same application, and a button beside it is clicked; a click must be answered
// within 50 ms. Both terminals are attach clients of one daemon.
void BM_KeyEchoAndClicksBesideAFlood(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X server");
    QTemporaryDir folder(QStringLiteral("/tmp/tolva-bench-XXXXXX"));
    const Daemon daemon(folder.path());
    QTemporaryDir home;
    auto environment = [&](const QString& command) {
        return QMap<QString, QString>{{QStringLiteral("HOME"), home.path()},
                                      {QStringLiteral("TOLVA_STARTUP_COMMAND"), command},
                                      {QStringLiteral("GHOSTTY_RESOURCES_DIR"), shellResources}};
    };
    QWidget floodWindow;
    floodWindow.resize(620, 600);
    auto* floodLayout = new QVBoxLayout(&floodWindow);
    TerminalSurfaceView flood(QUrl::fromLocalFile(home.path()),
                              environment(QStringLiteral("printf '%s%s\\n' FLO OD; timeout 10 yes")),
                              daemon.attachCommand());
    floodLayout->addWidget(&flood);
    floodWindow.show();

    QWidget window;
    window.resize(600, 340);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    TerminalSurfaceView view(QUrl::fromLocalFile(home.path()), environment(catReady), daemon.attachCommand());
    QPushButton button(QStringLiteral("Click"));
    layout->addWidget(&view);
    layout->addWidget(&button);
    window.show();
    // Beside the flood and wholly on the screen: a window partly off it has no image to read.
    window.move(650, 0);
    // The flood's first line scrolls away at once; its lines of "y" show it runs.
    if (!waitFor([&] { return flood.surface() && flood.surface()->screenText().contains(QStringLiteral("y\ny")); },
                 60000) ||
        !waitFor([&] { return view.surface() && view.surface()->screenText().contains(QStringLiteral("READY")); },
                 60000))
        return state.SkipWithError("the programs did not start");
    view.setFocus();
    probe(state, window.winId());

    // Clicks on the button while the flood goes on.
    Display* display = XOpenDisplay(nullptr);
    int clicked = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicked; });
    const QPoint centre = button.mapToGlobal(button.rect().center());
    std::vector<double> answers;
    for (int i = 0; i < 20; ++i) {
        XTestFakeMotionEvent(display, -1, centre.x(), centre.y(), CurrentTime);
        XFlush(display);
        const int before = clicked;
        const auto start = std::chrono::steady_clock::now();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        while (clicked == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) processEvents();
        answers.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    XCloseDisplay(display);
    std::sort(answers.begin(), answers.end());
    state.counters["click_median_ms"] = answers[answers.size() / 2];
    state.counters["click_max_ms"] = answers.back();
    state.counters["flood_still_running"] = flood.surface()->screenText().contains(QStringLiteral("y")) ? 1 : 0;
    view.freeSurface();
    flood.freeSurface();
}
BENCHMARK(BM_KeyEchoAndClicksBesideAFlood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_KeyEchoInXterm(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return state.SkipWithError("needs an X server");
    QTemporaryDir folder;
    const QString idFile = QDir(folder.path()).filePath(QStringLiteral("window"));
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-geometry"), QStringLiteral("80x20"), QStringLiteral("-e"), QStringLiteral("sh"),
                 QStringLiteral("-c"), QStringLiteral("echo $WINDOWID > '%1'; exec cat").arg(idFile)});
    if (!waitFor([&] { return QFile(idFile).size() > 0; }, 60000)) return state.SkipWithError("xterm did not start");
    QFile file(idFile);
    file.open(QIODevice::ReadOnly);
    const Window window = file.readAll().trimmed().toULong();
    probe(state, window);
    ::kill(pid_t(xterm.processId()), SIGTERM);
    xterm.waitForFinished();
}
BENCHMARK(BM_KeyEchoInXterm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
