// One divider-drag step of the window: the dragged workspace's layout is reconciled with
// its tabs and every workspace's layout is encoded for storing.
#include "Projects/Panes/PaneDividers.h"
#include "Projects/Panes/PaneLayout.h"

#include <benchmark/benchmark.h>

namespace {

// Six panes of three tabs each, split off one pane five times across alternating axes.
PaneLayout sixPanes(QList<QUuid>& tabs) {
    for (int i = 0; i < 18; ++i) tabs.append(QUuid::createUuid());
    PaneLayout layout(tabs, std::nullopt);
    const PaneLayout::Edge edges[] = {PaneLayout::Edge::trailing, PaneLayout::Edge::bottom};
    // Pane 1 takes tabs 3 to 5, pane 2 takes tabs 6 to 8, and so on to tab 17, while tabs 0 to 2
    // stay behind. The first tab of each three makes the pane; the other two are moved to
    // `layout.activePane`, so this counts on `split` leaving the new pane active.
    for (int pane = 1; pane < 6; ++pane) {
        layout.split(tabs[pane * 3], layout.activePane, edges[pane % 2]);
        for (int tab = 1; tab < 3; ++tab) layout.move(tabs[pane * 3 + tab], layout.activePane, PaneLayout::end);
    }
    return layout;
}

void dividerDragStep(benchmark::State& state) {
    std::vector<PaneLayout> layouts;
    std::vector<QList<QUuid>> tabs(50);
    std::vector<QUuid> workspaces;
    for (auto& own : tabs) {
        layouts.push_back(sixPanes(own));
        workspaces.push_back(QUuid::createUuid());
    }
    const PaneLayout::Split& dragged = *layouts[0].root.split();
    // Fractions and id are copied because the loop replaces `layouts[0]`, after which nothing may
    // be read through `dragged`.
    const std::vector<double> start = dragged.fractions;
    const QUuid split = dragged.id;
    double translation = 0;
    for (auto _ : state) {
        // Sweeps 1, 2 and so on to 201, then jumps to -200 and climbs again. Each value is an
        // offset from `start`, as in a real drag, so steps don't add up.
        translation = translation > 200 ? -200 : translation + 1;
        PaneLayout current = PaneLayout::reconciled(layouts[0], tabs[0], {}, std::nullopt);
        PaneDividers::apply(current, split, PaneDividers::resized(start, 1, translation, 990));
        // Written back so that the next step reconciles the moved layout and the encoding below
        // includes it.
        layouts[0] = current;
        nlohmann::json stored = nlohmann::json::object();
        for (size_t i = 0; i < layouts.size(); ++i)
            stored[JsonCoding::uuidText(workspaces[i]).toStdString()] = layouts[i];
        benchmark::DoNotOptimize(stored.dump());
    }
}
BENCHMARK(dividerDragStep)->Unit(benchmark::kMicrosecond);

void decodeLayouts(benchmark::State& state) {
    nlohmann::json stored = nlohmann::json::object();
    for (int i = 0; i < 50; ++i) {
        QList<QUuid> tabs;
        stored[JsonCoding::uuidText(QUuid::createUuid()).toStdString()] = sixPanes(tabs);
    }
    // The text is made once, outside the loop, so only parsing and decoding are timed.
    const std::string text = stored.dump();
    for (auto _ : state) {
        const nlohmann::json parsed = nlohmann::json::parse(text);
        for (const auto& member : parsed.items()) benchmark::DoNotOptimize(PaneLayout::decode(member.value()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(decodeLayouts)->Unit(benchmark::kMicrosecond);

}  // namespace
