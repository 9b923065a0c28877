// Reloading 500 user themes, and the theme browser over them: a keystroke of the search
// and one frame of scrolling.
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Preferences/AppearanceModel.h"
#include "Preferences/ThemeBrowser.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int themeCount = 500;

struct Themes {
    QTemporaryDir home;
    Platform::FakeMainExecutor clock;
    Platform::FakeDesktopSettings desktop;
    std::unique_ptr<AppearanceModel> model;

    Themes() {
        TerminalTheme theme = *TerminalTheme::builtIn(QStringLiteral("Gruvbox Dark"));
        for (int i = 0; i < themeCount; ++i) {
            theme.name = QStringLiteral("Theme %1").arg(i);
            theme.values[TerminalTheme::backgroundKey] = i % 2 ? QStringLiteral("#f0f0f0") : QStringLiteral("#101010");
            (void)TerminalThemeCatalog::save(theme, folder());
        }
        model = std::make_unique<AppearanceModel>(std::make_shared<InMemorySettingsStore>(),
                                                  [] { return AppearanceSettings(); }, folder(), QStringList(), false,
                                                  desktop, clock);
    }
    QString folder() const { return home.filePath(QStringLiteral("themes")); }

    void reload() {
        const QFuture<void> done = model->reloadThemes();
        while (!done.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

Themes& themes() {
    static Themes shared;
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
    state.counters["main thread share"] = total > 0 ? std::max(0.0, (total - 2 * reading) / total) : 0;
}
BENCHMARK(BM_ReloadThemes)->Unit(benchmark::kMillisecond);

void BM_BrowserKeystroke(benchmark::State& state) {
    Themes& fixture = themes();
    fixture.reload();
    ThemeBrowser browser(*fixture.model);
    const QStringList typed = {QStringLiteral("t"), QStringLiteral("th"), QStringLiteral("the"),
                               QStringLiteral("them"), QStringLiteral("theme 4")};
    int next = 0;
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
        position = (position + browser.list()->viewport()->height()) % std::max(1, bar->maximum());
        bar->setValue(position);
        browser.list()->viewport()->render(&frame);
    }
}
BENCHMARK(BM_BrowserScrollFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
