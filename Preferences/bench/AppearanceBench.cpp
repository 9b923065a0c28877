// Reloading 500 user themes, and the theme browser over them: a keystroke of the search
// and one frame of scrolling; the Appearance pane over 20,000 user themes: opening it and a
// frame of scrolling its grid.
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "Preferences/AppearanceModel.h"
#include "Preferences/AppearancePane.h"
#include "Preferences/ThemeBrowser.h"
#include "Preferences/ThemeTiles.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A temporary folder of generated theme files and a model over it. The model is declared last, so
// it is destroyed first, while the folder and the fakes it was given still exist.
struct Themes {
    QTemporaryDir home;
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    std::unique_ptr<AppearanceModel> model;

    explicit Themes(int count) {
        TerminalTheme theme = *TerminalTheme::builtIn(QStringLiteral("Gruvbox Dark"));
        // Written plainly: what is measured is the reading, and thousands of safe writes take minutes.
        QDir().mkpath(folder());
        for (int i = 0; i < count; ++i) {
            theme.name = QStringLiteral("Theme %1").arg(i);
            theme.values[TerminalTheme::backgroundKey] = i % 2 ? QStringLiteral("#f0f0f0") : QStringLiteral("#101010");
            QFile file(QDir(folder()).filePath(theme.name));
            if (file.open(QIODevice::WriteOnly)) file.write(theme.fileText().toUtf8());
        }
        model = std::make_unique<AppearanceModel>(
            std::make_shared<InMemorySettingsStore>(), [] { return AppearanceSettings(); }, folder(), QStringList(),
            false, desktop, clock);
    }
    QString folder() const { return home.filePath(QStringLiteral("themes")); }

    // Waits by running the event loop, at most 5 ms a turn, so that work posted to this thread can
    // go on; blocking on the future would hold it up.
    void reload() {
        const QFuture<void> done = model->reloadThemes();
        while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Built at the first call and then shared, so the files are written once. The model is not
// reloaded here, which is why the benchmarks using it call reload themselves.
Themes& themes() {
    static Themes shared(500);
    return shared;
}

// Reloads the model as well, once, so the pane benchmarks start from loaded themes and do not pay
// for 20,000 files in their loops.
Themes& manyThemes() {
    static Themes shared(20'000);
    static const bool loaded = (shared.reload(), true);
    Q_UNUSED(loaded);
    return shared;
}

// The whole reload; "main thread" is what remains once the folders are read.
void BM_ReloadThemes(benchmark::State& state) {
    Themes& fixture = themes();
    double reading = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto read = TerminalThemeCatalog::themes({fixture.folder()});
        benchmark::DoNotOptimize(read);
        reading += double(timer.nsecsElapsed());
        timer.restart();
        fixture.reload();
        total += double(timer.nsecsElapsed());
    }
    // The bare read is taken off twice from the reload's time: 30 ms of reading and a reload of
    // 100 ms give (100 - 60) / 100 = 0.4. When twice the reading exceeds the reload, the share is
    // 0.
    state.counters["main thread share"] = total > 0 ? std::max(0.0, (total - 2 * reading) / total) : 0;
}
BENCHMARK(BM_ReloadThemes)->Unit(benchmark::kMillisecond);

void BM_BrowserKeystroke(benchmark::State& state) {
    Themes& fixture = themes();
    fixture.reload();
    ThemeBrowser browser(*fixture.model);
    const QStringList typed = {QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("the"), QStringLiteral("them"),
                               QStringLiteral("theme 4")};
    int next = 0;
    // The text differs at each step, the wrap from the last to the first included, so every
    // setText is a real change of the search.
    for (auto _ : state) browser.searchField()->setText(typed[next++ % typed.size()]);
}
BENCHMARK(BM_BrowserKeystroke)->Unit(benchmark::kMicrosecond);

void BM_BrowserScrollFrame(benchmark::State& state) {
    Themes& fixture = themes();
    fixture.reload();
    ThemeBrowser browser(*fixture.model);
    browser.show();
    QScrollBar* bar = browser.list()->verticalScrollBar();
    QImage frame(browser.list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int position = 0;
    for (auto _ : state) {
        // Steps by a full viewport and wraps: with 400 in view and a maximum of 1000 it goes 400,
        // 800, 200, 600, 0. The floor of 1 avoids a division by zero when there is nothing to
        // scroll.
        position = (position + browser.list()->viewport()->height()) % std::max(1, bar->maximum());
        bar->setValue(position);
        browser.list()->viewport()->render(&frame);
    }
}
BENCHMARK(BM_BrowserScrollFrame)->Unit(benchmark::kMicrosecond);

// From nothing to the pane laid out with its grids' tiles in sight; "tiles" are the widgets made.
void BM_PaneOverManyThemes(benchmark::State& state) {
    Themes& fixture = manyThemes();
    Platform::UserDefaults defaults(fixture.home.filePath(QStringLiteral("defaults.ini")));
    InterfaceStyle style;
    qsizetype tiles = 0;
    for (auto _ : state) {
        // Made and destroyed inside the loop, so closing the pane is timed along with opening it.
        AppearancePane pane(*fixture.model, defaults, style);
        pane.resize(720, 900);
        pane.show();
        QCoreApplication::processEvents();
        tiles = pane.customGrid()->findChildren<ThemeTileButton*>().size();
    }
    state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_PaneOverManyThemes)->Unit(benchmark::kMillisecond);

void BM_PaneScrollFrameOverManyThemes(benchmark::State& state) {
    Themes& fixture = manyThemes();
    Platform::UserDefaults defaults(fixture.home.filePath(QStringLiteral("defaults.ini")));
    InterfaceStyle style;
    AppearancePane pane(*fixture.model, defaults, style);
    pane.resize(720, 900);
    pane.show();
    // Lets the pane settle before the loop, so that its opening is not timed with the scrolling.
    QCoreApplication::processEvents();
    QScrollBar* bar = pane.verticalScrollBar();
    QImage frame(pane.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int position = 0;
    for (auto _ : state) {
        position = (position + pane.viewport()->height()) % std::max(1, bar->maximum());
        // The scroll moves the content, on which the grid makes and drops tiles, so that work
        // counts in the frame along with the painting.
        bar->setValue(position);
        pane.viewport()->render(&frame);
    }
}
BENCHMARK(BM_PaneScrollFrameOverManyThemes)->Unit(benchmark::kMillisecond);

}  // namespace
