// A history of 100,000 commits with merges: the first page to a painted table, every further
// page to the end (the main thread's time per page), a scroll frame of the whole list and the
// memory it takes, beside git's own `log --graph --topo-order` and its page at skip 0 and 99,800.
#include "Files/GitLog/GitLogController.h"
#include "Files/GitLog/GitLogTable.h"
#include "Files/tests/GitLog/LogHistoryStream.h"
#include "Platform/ProcessRunner.h"
#include "TolvaCore/tests/Git/LocalTestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>

using namespace std::chrono_literals;

namespace {

constexpr int commitCount = 100000;

struct History {
    QTemporaryDir dir;
    std::shared_ptr<GitTesting::LocalTestHost> host;
    QString root() const { return dir.filePath(QStringLiteral("r")); }

    QByteArray git(const QStringList& arguments, const std::optional<QByteArray>& input = std::nullopt) const {
        const auto outcome = Platform::ProcessRunner::run({.program = QStringLiteral("git"),
                                                           .arguments = QStringList{"-C", root()} + arguments,
                                                           .directory = std::nullopt,
                                                           .environment = GitTesting::environment(dir.path()),
                                                           .input = input,
                                                           .timeout = 10min});
        return outcome ? outcome->output : QByteArray();
    }
    History() {
        QDir(dir.path()).mkpath(QStringLiteral("r"));
        host = std::make_shared<GitTesting::LocalTestHost>(GitTesting::environment(dir.path()));
        git({"init", "-q", "-b", "main"});
        git({"fast-import", "--quiet"}, historyStream(commitCount));
        git({"checkout", "-q", "-f", "main"});
    }
    static const History& shared() {
        static const History made;
        return made;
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

// Runs the event loop, asleep between events, until the load is over.
void loaded(const GitLogController& controller) {
    while (controller.isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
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

// A controller of the whole history with its first page shown in a table.
struct FirstPage {
    std::shared_ptr<GitLogController> controller =
        std::make_shared<GitLogController>(History::shared().root(), GitLogFilter{});
    GitLogTable table{noActions()};

    FirstPage() {
        table.resize(900, 700);
        controller->loadPage(false, History::shared().host);
        loaded(*controller);
        showValues(table, *controller);
    }
};

void BM_LogFirstPageToPaintedTable(benchmark::State& state) {
    History::shared();  // made before the clock runs
    for (auto _ : state) {
        FirstPage first;
        paint(first.table);
    }
}
BENCHMARK(BM_LogFirstPageToPaintedTable)->Unit(benchmark::kMillisecond)->Iterations(10);

// Main-thread time per page: reading git's answer, laying out the graph and the table update.
void BM_LogEveryPageToTheEnd(benchmark::State& state) {
    const History& history = History::shared();
    double slowest = 0, total = 0;
    int pages = 0;
    long memory = 0;
    for (auto _ : state) {
        const long before = residentKilobytes();
        FirstPage first;
        const auto& controller = first.controller;
        GitLogTable& table = first.table;
        while (controller->hasMore()) {
            const double start = threadMilliseconds();
            controller->loadPage(true, history.host);
            loaded(*controller);
            showValues(table, *controller);
            const double spent = threadMilliseconds() - start;
            slowest = std::max(slowest, spent);
            total += spent;
            ++pages;
        }
        if (controller->commits().size() < std::size_t(commitCount)) state.SkipWithError("the log ended early");
        memory = residentKilobytes() - before;
    }
    state.counters["pages"] = pages;
    state.counters["mainMsPerPage"] = pages ? total / pages : 0;
    state.counters["slowestPageMs"] = slowest;
    state.counters["residentMiB"] = double(memory) / 1024;
}
BENCHMARK(BM_LogEveryPageToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LogScrollFrame(benchmark::State& state) {
    const History& history = History::shared();
    static const std::shared_ptr<GitLogController> controller = [&] {
        auto made = std::make_shared<GitLogController>(history.root(), GitLogFilter{});
        made->loadPage(false, history.host);
        loaded(*made);
        while (made->hasMore()) {
            made->loadPage(true, history.host);
            loaded(*made);
        }
        return made;
    }();
    GitLogTable table(noActions());
    table.resize(900, 700);
    showValues(table, *controller);
    QScrollBar* bar = table.verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 97 * 22) % std::max(bar->maximum(), 1));
        paint(table);
    }
}
BENCHMARK(BM_LogScrollFrame)->Unit(benchmark::kMillisecond);

void BM_LogGitGraphTopoOrder(benchmark::State& state) {
    const History& history = History::shared();
    for (auto _ : state) benchmark::DoNotOptimize(history.git({"log", "--graph", "--topo-order", "--oneline"}));
}
BENCHMARK(BM_LogGitGraphTopoOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogGitPage(benchmark::State& state) {
    const History& history = History::shared();
    const QStringList arguments = QStringList{"-c", "core.quotePath=false"} + GitLogFilter{}.arguments(int(state.range(0)), 200);
    for (auto _ : state) benchmark::DoNotOptimize(history.git(arguments));
}
BENCHMARK(BM_LogGitPage)->Arg(0)->Arg(99800)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
