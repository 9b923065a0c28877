/*
 * Measures how long a terminal surface takes to paint into an offscreen image, for the full grid
 * and for one changed row. Both benchmarks start from the same fixture, which runs a shell script
 * in the surface and blocks until the script's last text is on screen. The script ends in `cat`,
 * which stays alive and writes back what it is sent, so a benchmark can change the screen on
 * demand. That preparation is kept out of the measured time.
 */
#include "Platform/TermEngine.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A surface whose program filled 200 × 60 cells with coloured text and then waits.
struct FilledSurface {
    FilledSurface() {
        config = te::Config::create();
        // Without padding, a surface of 200 × 60 cell sizes holds exactly that many cells.
        config->load_text("window-padding-x = 0\nwindow-padding-y = 0\n");
        config->finalize();
        app = te::App::create(te::RuntimeConfig{}, *config);
        te::SurfaceConfig surfaceConfig = te::surface_config_new();
        // Each row: 200 cells in runs of 8 with changing 256-colour foreground and background.
        surfaceConfig.command =
            "sleep 1; printf '\\033[?25l'; for r in $(seq 60); do for c in $(seq 25); do "
            "printf '\\033[38;5;%dm\\033[48;5;%dmabcdefgh' $(( (r*25+c) % 256 )) $(( (r+c) % 16 )); done; "
            "[ $r -lt 60 ] && printf '\\r\\n'; done; printf '\\033[0m'; stty raw -echo; exec cat";
        surface = te::Surface::create(*app, surfaceConfig);
        double x, y, w, h;
        surface->ime_point(&x, &y, &w, &h);
        // The script's opening sleep leaves time for this resize, so that the rows are printed
        // onto the final grid.
        surface->set_size(static_cast<std::uint32_t>(200 * w), static_cast<std::uint32_t>(60 * h));
        surface->set_focus(true);
        width = static_cast<int>(200 * w);
        height = static_cast<int>(60 * h);
        QElapsedTimer timer;
        timer.start();
        // The suffix alone would match after the first run of 8 letters. The last row is printed
        // without a line break, so a full screen has 60 rows and 59 breaks.
        while (!surface->screenText().endsWith(QStringLiteral("abcdefgh")) ||
               surface->screenText().count(QLatin1Char('\n')) < 59) {
            // A program that never fills the screen ends the run after a minute instead of hanging
            // it.
            if (timer.elapsed() > 60000) std::abort();
            QThread::msleep(20);
        }
    }
    // Members are destroyed in reverse order: the surface goes before the app, and the app before
    // the config it was created from.
    std::unique_ptr<te::Config> config;
    std::unique_ptr<te::App> app;
    std::unique_ptr<te::Surface> surface;
    int width = 0, height = 0;
};

// Every row drawn anew, as after a change of theme or font.
void BM_DrawFullColouredScreen(benchmark::State& state) {
    FilledSurface filled;
    QImage image(filled.width, filled.height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        // Applied anew before each draw, since a draw straight after another would have no such
        // change to take up.
        filled.surface->update_config(*filled.config);
        state.ResumeTiming();
        QPainter painter(&image);
        filled.surface->draw(painter, QRegion(image.rect()));
    }
    state.counters["cells"] = 200 * 60;
}
BENCHMARK(BM_DrawFullColouredScreen)->Unit(benchmark::kMillisecond);

// The program changes the last row (`cat` echoes a key); the view repaints that row.
void BM_DrawOneRowChange(benchmark::State& state) {
    FilledSurface filled;
    QImage image(filled.width, filled.height, QImage::Format_ARGB32_Premultiplied);
    const int rowHeight = filled.height / 60;
    const QRegion lastRow(0, filled.height - rowHeight, filled.width, rowHeight);
    {
        // Paints the whole screen once, untimed, so the loop starts from a complete image.
        QPainter painter(&image);
        filled.surface->draw(painter, QRegion(image.rect()));
    }
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The letter alternates, B on turn 0 and A on turn 1, so the wait below cannot be
        // satisfied by the previous iteration's text.
        const QString typed = (turn++ % 2) ? QStringLiteral("A") : QStringLiteral("B");
        // The carriage return puts the cursor back in column 0, so the letter overwrites the row's
        // first cell and the screen does not scroll. Both are single bytes, hence the length 2.
        filled.surface->text(("\r" + typed).toUtf8().constData(), 2);
        QElapsedTimer timer;
        timer.start();
        while (!filled.surface->screenText().section(QLatin1Char('\n'), -1).startsWith(typed)) {
            if (timer.elapsed() > 60000) std::abort();
            QThread::usleep(100);
        }
        state.ResumeTiming();
        QPainter painter(&image);
        filled.surface->draw(painter, lastRow);
    }
}
BENCHMARK(BM_DrawOneRowChange)->Unit(benchmark::kMillisecond);

}  // namespace
