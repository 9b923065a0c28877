// A project of 100,000 files: the rows of a tree showing 5,000 of them, the name filter per
// keystroke beside `git ls-files | grep -F`, the directory watcher's set-up beside `inotifywait -r`.
#include "Files/FileTree/FileTreeModel.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/Files/DirectoryWatcher.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int topFolders = 100;
constexpr int subFolders = 10;
constexpr int filesPerFolder = 100;  // 100 × 10 × 100 = 100,000 files
constexpr int openTopFolders = 5;    // 5 × 10 × 100 = 5,000 file rows

void run(const QString& directory, const QString& program, const QStringList& arguments) {
    Platform::ProcessRunner::Request request{program, arguments, directory, {}, {}, 600s};
    Platform::ProcessRunner::run(request);
}

// The project, made once: a git repository whose files are all untracked.
struct Project {
    QTemporaryDir dir;
    Project() {
        for (int top = 0; top < topFolders; ++top)
            for (int sub = 0; sub < subFolders; ++sub) {
                const QString folder = dir.filePath(QStringLiteral("module%1/part%2").arg(top).arg(sub));
                QDir().mkpath(folder);
                for (int file = 0; file < filesPerFolder; ++file)
                    QFile(folder + QStringLiteral("/source%1.cpp").arg(file)).open(QIODevice::WriteOnly);
            }
        run(dir.path(), QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
    }
    static Project& shared() {
        static Project project;
        return project;
    }
};

// A tree of the project with its steps run until the condition holds.
struct Tree {
    Platform::FakeMainExecutor executor;
    FileTreeModel model{Project::shared().dir.path(), std::nullopt, std::make_shared<LocalWorkspaceHost>(), true,
                        executor};

    template <class Condition>
    void until(Condition condition) {
        while (!condition()) {
            executor.advance(20ms);
            std::this_thread::sleep_for(1ms);
        }
    }
};

void BM_RowsWithFiveThousandVisible(benchmark::State& state) {
    Tree tree;
    tree.until([&] { return tree.model.hasLoadedRoot(); });
    for (int top = 0; top < openTopFolders; ++top) {
        const QString module = QStringLiteral("module%1").arg(top);
        tree.model.toggle(module);
        tree.until([&] { return tree.model.children().contains(module); });
        for (int sub = 0; sub < subFolders; ++sub) {
            const QString part = module + QStringLiteral("/part%1").arg(sub);
            tree.model.toggle(part);
            tree.until([&] { return tree.model.children().contains(part); });
        }
    }
    qsizetype shown = 0;
    for (auto _ : state) {
        const QList<FileTreeRow> rows = tree.model.rows();
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(shown);
}
BENCHMARK(BM_RowsWithFiveThousandVisible)->Unit(benchmark::kMillisecond);

// Typing "source12" a letter at a time: each keystroke's matches and filtered rows.
void BM_FilterPerKeystroke(benchmark::State& state) {
    Tree tree;
    tree.model.setNameFilter(QStringLiteral("s"));
    tree.until([&] { return tree.model.fileList().has_value(); });
    const QString word = QStringLiteral("source12");
    qsizetype matched = 0;
    for (auto _ : state) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            tree.model.setNameFilter(word.left(length));
            const FileTreeModel::FilteredRows rows = tree.model.filteredRows();
            matched = rows.rows.size();
            benchmark::DoNotOptimize(rows.rows.data());
        }
    }
    state.counters["keystrokes"] =
        benchmark::Counter(double(state.iterations() * word.size()), benchmark::Counter::kIsRate);
    state.counters["lastRows"] = double(matched);
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMillisecond);

// The same list through git and grep for one term, for scale.
void BM_GitLsFilesGrep(benchmark::State& state) {
    const QString root = Project::shared().dir.path();
    for (auto _ : state)
        run(root, QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("git ls-files --cached --others --exclude-standard | grep -F source12 >/dev/null")});
}
BENCHMARK(BM_GitLsFilesGrep)->Unit(benchmark::kMillisecond);

// Setting up the watch of the whole project, one watch per folder, until the walk is done.
void BM_WatcherSetUp(benchmark::State& state) {
    const QString root = Project::shared().dir.path();
    for (auto _ : state) {
        auto watcher = Platform::DirectoryWatcher::start(
            root, FileTreeModel::watcherLatency, [](const QStringList&) {}, Platform::DirectoryWatcher::Reach::tree);
        while (!watcher->hasWalked()) std::this_thread::sleep_for(100us);
    }
}
BENCHMARK(BM_WatcherSetUp)->Unit(benchmark::kMillisecond);

// The same with inotifywait, until it says its watches are established.
void BM_InotifywaitSetUp(benchmark::State& state) {
    const QString root = Project::shared().dir.path();
    const QString script =
        QStringLiteral("log=$(mktemp); inotifywait -r -e create . 2>\"$log\" & pid=$!; "
                       "until grep -q established \"$log\"; do :; done; kill $pid; wait $pid; rm -f \"$log\"");
    for (auto _ : state) run(root, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}
BENCHMARK(BM_InotifywaitSetUp)->Unit(benchmark::kMillisecond);

}  // namespace
