// A history of 100,000 commits with merges, with and without git's commit-graph file: the first
// page to a painted table, beside git's own `log --graph --format=%H` and its page at skip 0 and
// 99,800; every further page to the end (the main thread's time and the time waited per page),
// the memory it takes and a scroll frame of the whole list.
#include "Files/GitLog/GitLogController.h"
#include "Files/GitLog/GitLogTable.h"
#include "Files/tests/GitLog/LogHistoryStream.h"
#include "Platform/Process/ProcessRunner.h"
#include "TolvaCore/tests/Git/ScratchRepository.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int commitCount = 100000;

struct History : GitTesting::ScratchRepository {
    // Without a graph git is told not to use one, so that the log's upkeep writes none either.
    explicit History(bool graph) {
        git({"fast-import", "--quiet"}, historyStream(commitCount));
        git({"checkout", "-q", "-f", "main"});
        if (graph)
            git({"commit-graph", "write", "--reachable"});
        else
            git({"config", "core.commitGraph", "false"});
    }
    // Made once each, before the first benchmark that needs it starts its clock.
    static const History& of(bool graph) {
        static std::map<bool, std::unique_ptr<const History>> made;
        auto& history = made[graph];
        if (!history) history = std::make_unique<const History>(graph);
        return *history;
    }
};

double wallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * 4;
}

// Runs the event loop, asleep between events, until the load is over. (With a time limit
// processEvents does not sleep: the wait would spin and be counted as our time.)
void loaded(const GitLogController& controller) {
    while (controller.isLoading())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

GitLogTable::Actions noActions() { return {}; }

void paint(GitLogTable& table) {
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    table.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void showValues(GitLogTable& table, const GitLogController& controller) {
    table.setValues(controller.commits(), controller.graph(), controller.unpushed(), controller.selection(),
                    controller.listId());
}

// A controller of the history with its first page shown in a table.
struct FirstPage {
    const History& history;
    std::shared_ptr<GitLogController> controller = std::make_shared<GitLogController>(history.root(), GitLogFilter{});
    GitLogTable table{noActions()};

    explicit FirstPage(const History& read) : history(read) {
        table.resize(900, 700);
        controller->loadPage(false, history.host());
        loaded(*controller);
        showValues(table, *controller);
    }
    // The next page read and shown; the main thread's milliseconds it took, and the wall's.
    std::pair<double, double> nextPage() {
        const double start = threadMilliseconds(), wallStart = wallMilliseconds();
        controller->loadPage(true, history.host());
        loaded(*controller);
        showValues(table, *controller);
        return {threadMilliseconds() - start, wallMilliseconds() - wallStart};
    }
};

// Arg: whether the repository has a commit-graph.
void BM_LogFirstPageToPaintedTable(benchmark::State& state) {
    const History& history = History::of(state.range(0));
    for (auto _ : state) {
        FirstPage first(history);
        paint(first.table);
    }
}
BENCHMARK(BM_LogFirstPageToPaintedTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// Per page: the main thread's time (reading git's answer, laying out the graph, the table
// update) and the time from asking to the page shown.
void BM_LogEveryPageToTheEnd(benchmark::State& state) {
    const History& history = History::of(state.range(0));
    double slowest = 0, total = 0, slowestWall = 0, totalWall = 0, lastWall = 0;
    std::vector<double> spentPerPage;
    int pages = 0;
    long memory = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        FirstPage first(history);
        while (first.controller->hasMore()) {
            const auto [spent, waited] = first.nextPage();
            slowest = std::max(slowest, spent);
            total += spent;
            spentPerPage.push_back(spent);
            slowestWall = std::max(slowestWall, waited);
            totalWall += waited;
            lastWall = waited;
            ++pages;
        }
        if (first.controller->commits().size() < std::size_t(commitCount)) state.SkipWithError("the log ended early");
        memory = residentKilobytes() - before;
    }
    state.counters["pages"] = pages;
    state.counters["mainMsPerPage"] = pages ? total / pages : 0;
    state.counters["slowestPageMs"] = slowest;
    std::sort(spentPerPage.begin(), spentPerPage.end());
    state.counters["medianPageMs"] = spentPerPage.empty() ? 0 : spentPerPage[spentPerPage.size() / 2];
    state.counters["wallMsPerPage"] = pages ? totalWall / pages : 0;
    state.counters["slowestWallMs"] = slowestWall;
    state.counters["lastPageWallMs"] = lastWall;
    state.counters["residentMiB"] = double(memory) / 1024;
}
BENCHMARK(BM_LogEveryPageToTheEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One frame of the table scrolled to another place of the whole list.
void BM_LogScrollFrame(benchmark::State& state) {
    static FirstPage* const everything = [] {
        auto* made = new FirstPage(History::of(true));
        while (made->controller->hasMore()) made->nextPage();
        return made;
    }();
    QScrollBar* bar = everything->table.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 97 * 22) % std::max(bar->maximum(), 1));
        paint(everything->table);
    }
}
BENCHMARK(BM_LogScrollFrame)->Unit(benchmark::kMillisecond);

// The peer: git's own graph of the whole history, and of its first 200 commits.
void BM_LogGitGraph(benchmark::State& state) {
    const History& history = History::of(state.range(0));
    QStringList arguments = {"log", "--graph", "--format=%H"};
    if (state.range(1)) arguments << "-n" << QString::number(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(history.git(arguments));
}
BENCHMARK(BM_LogGitGraph)->ArgsProduct({{0, 1}, {0, 200}})->Unit(benchmark::kMillisecond)->Iterations(3);

// Args: whether the repository has a commit-graph, the skip.
void BM_LogGitPage(benchmark::State& state) {
    const History& history = History::of(state.range(0));
    const QStringList arguments =
        QStringList{"-c", "core.quotePath=false"} + GitLogFilter{}.arguments(int(state.range(1)), 200);
    for (auto _ : state) benchmark::DoNotOptimize(history.git(arguments));
}
BENCHMARK(BM_LogGitPage)->ArgsProduct({{0, 1}, {0, commitCount - 200}})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
