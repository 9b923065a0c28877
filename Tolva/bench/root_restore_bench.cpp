// Restoring a main window that stored the layouts of 50 workspaces, each split into six
// panes: the root view reads its scene file, decodes the layouts and derives the selected
// workspace's layout once the library has loaded.

#include "Tolva/Window/SceneLayouts.h"
#include "Tolva/tests/Window/RootViewTesting.h"

#include <benchmark/benchmark.h>

namespace {

using namespace root_test;

constexpr int workspaces = 50;
constexpr int panesEach = 6;

struct StoredWindow {
    ProjectLibrary library;
    QHash<QUuid, PaneLayout> layouts;

    // The layouts are keyed by project ID and name sessions of the same library, so the restored
    // tabs refer to sessions that exist.
    StoredWindow() {
        for (int index = 0; index < workspaces; ++index) {
            const Project project =
                makeProject(QStringLiteral("p%1").arg(index), QStringLiteral("/work/p%1").arg(index));
            library.projects << project;
            QList<QUuid> tabs;
            for (int pane = 0; pane < panesEach; ++pane) {
                const Session session = makeSession(project);
                library.sessions << session;
                tabs << session.id;
            }
            // Begins with all six tabs together and the last one active.
            PaneLayout layout(tabs, tabs.last());
            // Five splits, each beside the pane active at that moment: 1, 3 and 5 go to the
            // trailing edge, 2 and 4 to the bottom, so the tree nests in both directions.
            for (int pane = 1; pane < panesEach; ++pane)
                layout.split(tabs[pane], layout.activePane,
                             pane % 2 ? PaneLayout::Edge::trailing : PaneLayout::Edge::bottom);
            layouts.insert(project.id, layout);
        }
    }
};

void BM_RestoreFiftyStoredLayouts(benchmark::State& state) {
    const StoredWindow stored;
    RootFixture fixture(stored.library);
    {
        // Uses the fixture's own folder, window and executor, so the root opened later finds these
        // layouts. The inner scope ends this storage before the window opens.
        Platform::SceneStorage seed(fixture.sceneFolder(), fixture.window, fixture.executor);
        seed.setValue(RootView::paneLayoutsKey, SceneLayouts::encodeLayouts(stored.layouts));
    }
    fixture.load();
    for (auto _ : state) {
        RootView& root = fixture.open();
        root.update();
        // Guards the measurement: a root that silently restored nothing would look fast.
        if (root.layouts().size() != workspaces) state.SkipWithError("layouts not restored");
        benchmark::DoNotOptimize(root.layout(stored.library.projects.first().id));
        // Closing is left out of the time, yet has to happen before the next pass opens the window
        // again.
        state.PauseTiming();
        fixture.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreFiftyStoredLayouts)->Unit(benchmark::kMillisecond);

}  // namespace
