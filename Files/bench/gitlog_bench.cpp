// A history of 100,000 commits with merges: the first page to a painted table, beside git's own
// `log --graph --topo-order` and its page at skip 0 and 99,800; over 20,000 commits every further
// page to the end (the main thread's time per page), the memory it takes and a scroll frame of
// the whole list.
#include "Files/GitLog/GitLogController.h"
#include "Files/GitLog/GitLogTable.h"
#include "Files/tests/GitLog/LogHistoryStream.h"
#include "Platform/ProcessRunner.h"
#include "TolvaCore/tests/Git/ScratchRepository.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The first page and git's own runs go over the whole history; reading every page to the end
// goes over a smaller one, as git sorts the whole history again for each page.
constexpr int commitCount = 100000;
constexpr int pagedCount = 20000;

struct History : GitTesting::ScratchRepository {
    explicit History(int commits) {
        git({"fast-import", "--quiet"}, historyStream(commits));
        git({"checkout", "-q", "-f", "main"});
    }
    // Made once per size, before the first benchmark that needs it starts its clock.
    static const History& of(int commits) {
        static std::map<int, std::unique_ptr<const History>> made;
        auto& history = made[commits];
        if (!history) history = std::make_unique<const History>(commits);
        return *history;
    }
};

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
    while (controller.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

GitLogTable::Actions noActions() { return {}; }

void paint(GitLogTable& table) {
    QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    table.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void showValues(GitLogTable& table, const GitLogController& controller) {
    table.setValues(controller.commits(), controller.graph(), controller.unpushed(), controller.selection());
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
    // The next page read and shown; the main thread's milliseconds it took.
    double nextPage() {
        const double start = threadMilliseconds();
        controller->loadPage(true, history.host());
        loaded(*controller);
        showValues(table, *controller);
        return threadMilliseconds() - start;
    }
};

void BM_LogFirstPageToPaintedTable(benchmark::State& state) {
    const History& history = History::of(commitCount);
    for (auto _ : state) {
        FirstPage first(history);
        paint(first.table);
    }
}
BENCHMARK(BM_LogFirstPageToPaintedTable)->Unit(benchmark::kMillisecond)->Iterations(10);

// Main-thread time per page: reading git's answer, laying out the graph and the table update.
void BM_LogEveryPageToTheEnd(benchmark::State& state) {
    const History& history = History::of(pagedCount);
    double slowest = 0, total = 0;
    int pages = 0;
    long memory = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        FirstPage first(history);
        while (first.controller->hasMore()) {
            const double spent = first.nextPage();
            slowest = std::max(slowest, spent);
            total += spent;
            ++pages;
        }
        if (first.controller->commits().size() < std::size_t(pagedCount)) state.SkipWithError("the log ended early");
        memory = residentKilobytes() - before;
    }
    state.counters["pages"] = pages;
    state.counters["mainMsPerPage"] = pages ? total / pages : 0;
    state.counters["slowestPageMs"] = slowest;
    state.counters["residentMiB"] = double(memory) / 1024;
}
BENCHMARK(BM_LogEveryPageToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// One frame of the table scrolled to another place of the whole list.
void BM_LogScrollFrame(benchmark::State& state) {
    static FirstPage* const everything = [] {
        auto* made = new FirstPage(History::of(pagedCount));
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

void BM_LogGitGraphTopoOrder(benchmark::State& state) {
    const History& history = History::of(commitCount);
    for (auto _ : state) benchmark::DoNotOptimize(history.git({"log", "--graph", "--topo-order", "--oneline"}));
}
BENCHMARK(BM_LogGitGraphTopoOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogGitPage(benchmark::State& state) {
    const History& history = History::of(commitCount);
    const QStringList arguments = QStringList{"-c", "core.quotePath=false"} + GitLogFilter{}.arguments(int(state.range(0)), 200);
    for (auto _ : state) benchmark::DoNotOptimize(history.git(arguments));
}
BENCHMARK(BM_LogGitPage)->Arg(0)->Arg(commitCount - 200)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
