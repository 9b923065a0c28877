// 5,000 search matches (25 files of 200 matching lines, the search's cap) from the published
// result to the first rows painted in the search tab.
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/SearchPanel.h"
#include "Files/SidePanel/SearchResults.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// The project, the search and its result are made once before the timed loop, so an iteration pays
// just for building the panel, filling its model, painting and tearing down.
void SearchMatchesToFirstRows(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray lines;
    for (int line = 0; line < 200; ++line) lines += "let needle = " + QByteArray::number(line) + ";\n";
    // 30 files of 200 lines make 6,000 matching lines, more than the 5,000 the cap lets through.
    // File 7 goes to src/part2/file7.ts, as 7 % 5 is 2.
    for (int file = 0; file < 30; ++file) {
        QDir().mkpath(dir.filePath(QStringLiteral("src/part%1").arg(file % 5)));
        QFile out(dir.filePath(QStringLiteral("src/part%1/file%2.ts").arg(file % 5).arg(file)));
        if (out.open(QIODevice::WriteOnly)) out.write(lines);
    }
    Platform::ProcessRunner::run(
        {QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, dir.path(), {}, {}, 60s});
    // Declared before the tree that is given it, so it is destroyed after the tree.
    Platform::FakeMainExecutor executor;
    FileTreeModel tree(dir.path(), std::nullopt, std::make_shared<LocalWorkspaceHost>(), false, executor);
    tree.search().setQuery(QStringLiteral("needle"));
    while (tree.search().state().phase != ContentSearch::Phase::done) {
        // The fake clock moves only when advanced; processEvents delivers what is queued on the Qt
        // loop, and the sleep gives other threads real time to work.
        executor.advance(20ms);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    const std::vector<ContentSearchFile> files = tree.search().files();
    for (auto _ : state) {
        SearchPanel panel(tree.search(), {});
        panel.resize(360, 800);
        SearchResultsModel& model = panel.resultsModel();
        // Emptied first, so the next call publishes the whole result into an empty list.
        model.show({}, {});
        model.show(files, {});
        benchmark::DoNotOptimize(panel.results().grab());
    }
    state.counters["matches"] = tree.search().matchCount();
}
BENCHMARK(SearchMatchesToFirstRows)->Unit(benchmark::kMillisecond);

}  // namespace
