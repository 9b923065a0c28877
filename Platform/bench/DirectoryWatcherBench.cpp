// A tree of 200,000 entries (20,200 folders): what starting a watcher costs the thread that
// starts it, for a folder (the Files tab, a document) and for a whole tree (the changes list,
// whose walk runs on the watcher's own thread), beside `find` listing the same tree.
#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/Process/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int topFolders = 200;
constexpr int subFolders = 100;
constexpr int filesPerFolder = 9;  // 200 + 200 × 100 × (1 + 9) = 200,200 entries

struct Tree {
    QTemporaryDir dir;
    Tree() {
        for (int top = 0; top < topFolders; ++top)
            for (int sub = 0; sub < subFolders; ++sub) {
                const QString folder = dir.filePath(QStringLiteral("t%1/s%2").arg(top).arg(sub));
                QDir().mkpath(folder);
                for (int file = 0; file < filesPerFolder; ++file)
                    QFile(folder + QStringLiteral("/f%1").arg(file)).open(QIODevice::WriteOnly);
            }
    }
    static const QString& root() {
        static Tree tree;
        static const QString path = tree.dir.path();
        return path;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Find(benchmark::State& state) {
    const QString root = Tree::root();
    for (auto _ : state) {
        const Platform::ProcessRunner::Request request{
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("find \"$0\" >/dev/null"), root},
            root,
            {},
            {},
            600s};
        benchmark::DoNotOptimize(Platform::ProcessRunner::run(request));
    }
}
// find spends its time in another process: iterations are counted by the clock.
BENCHMARK(BM_Find)->UseRealTime()->Unit(benchmark::kMillisecond);

// The time `start` keeps its caller, the main thread for every owner.
void BM_FolderWatcherStart(benchmark::State& state) {
    const QString root = Tree::root();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto watcher = Platform::DirectoryWatcher::start(root, 200ms, [](const QStringList&) {});
        state.SetIterationTime(secondsSince(start));
        benchmark::DoNotOptimize(watcher.get());
    }
}
BENCHMARK(BM_FolderWatcherStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole tree watched, until the walk is done; `callerMs` is the longest time `start` kept
// its caller.
void BM_TreeWatcherWalk(benchmark::State& state) {
    const QString root = Tree::root();
    double longestCaller = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto watcher = Platform::DirectoryWatcher::start(
            root, 500ms, [](const QStringList&) {}, Platform::DirectoryWatcher::Reach::tree);
        longestCaller = std::max(longestCaller, secondsSince(start));
        while (!watcher->hasWalked()) std::this_thread::sleep_for(100us);
        state.SetIterationTime(secondsSince(start));
    }
    state.counters["callerMs"] = longestCaller * 1000;
}
BENCHMARK(BM_TreeWatcherWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
