// The Files tab over a folder of 200,000 files beside `find` listing it, and the name filter over
// 50,000 files a keystroke at a time, each through to the painted list. Besides the time of each
// whole step, the longest stretch the main thread spends at once is reported (`stallMs`).
#include "Files/FileTree/FileTreeModel.h"
#include "Files/SidePanel/FileTreeRows.h"
#include "Files/SidePanel/FileTreeView.h"
#include "Files/LocalWorkspaceHost.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int wideFolderFiles = 200000;
constexpr int filteredFiles = 50000;

// A folder of files made once for the run, in the temporary folder; gone when the run ends.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(int files, bool nested) {
        for (int i = 0; i < files; ++i) {
            const QString folder = nested ? dir.filePath(QStringLiteral("part%1").arg(i % 100)) : dir.path();
            if (nested && i < 100) QDir().mkpath(folder);
            QFile(folder + QStringLiteral("/source%1.cpp").arg(i)).open(QIODevice::WriteOnly);
        }
        Platform::ProcessRunner::run(
            {QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, dir.path(), {}, {}, 60s});
    }
    static Folder& wide() {
        static Folder folder(wideFolderFiles, false);
        return folder;
    }
    static Folder& nested() {
        static Folder folder(filteredFiles, true);
        return folder;
    }
};

// Steps the fake clock until the condition holds, timing each step the main thread takes.
template <class Condition>
double until(Platform::FakeMainExecutor& executor, Condition condition) {
    double longest = 0;
    while (!condition()) {
        QElapsedTimer step;
        step.start();
        executor.advance(20ms);
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
        std::this_thread::sleep_for(1ms);
    }
    return longest;
}

// A folder's tab, shown.
struct ShownTree {
    Platform::FakeMainExecutor executor;
    FileTreeModel model;
    FileTreeView view;
    explicit ShownTree(const QString& root)
        : model(root, std::nullopt, std::make_shared<LocalWorkspaceHost>(), false, executor), view(model, nullptr) {
        view.resize(300, 800);
        view.show();
    }
};

// From nothing to the first painted frame of the folder's rows.
void BM_TreeViewOpensAFolderOf200000Files(benchmark::State& state) {
    const QString root = Folder::wide().dir.path();
    double stall = 0;
    for (auto _ : state) {
        ShownTree shown(root);
        stall = std::max(stall, until(shown.executor, [&] { return shown.view.rows().rowCount() == wideFolderFiles; }));
        QElapsedTimer paint;
        paint.start();
        benchmark::DoNotOptimize(shown.view.grab());
        stall = std::max(stall, paint.nsecsElapsed() / 1e6);
    }
    state.counters["stallMs"] = stall;
}
BENCHMARK(BM_TreeViewOpensAFolderOf200000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same folder listed by find, for scale.
void BM_FindListsAFolderOf200000Files(benchmark::State& state) {
    const QString root = Folder::wide().dir.path();
    for (auto _ : state)
        Platform::ProcessRunner::run({QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"), QStringLiteral("find . -maxdepth 1 | sort >/dev/null")},
                                      root,
                                      {},
                                      {},
                                      600s});
}
BENCHMARK(BM_FindListsAFolderOf200000Files)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of the shown folder's state (here the selection) to its painted frame: all on the
// main thread.
void BM_TreeViewRepublishes200000Rows(benchmark::State& state) {
    const QString root = Folder::wide().dir.path();
    ShownTree shown(root);
    until(shown.executor, [&] { return shown.view.rows().rowCount() == wideFolderFiles; });
    int i = 0;
    for (auto _ : state) {
        shown.view.setSelection({QStringLiteral("source%1.cpp").arg(++i % 20)});
        benchmark::DoNotOptimize(shown.view.grab());
    }
}
BENCHMARK(BM_TreeViewRepublishes200000Rows)->Unit(benchmark::kMillisecond);

// Typing "source12" over 50,000 files: each keystroke's filter, rows and painted frame.
void BM_TreeViewFilterKeystrokeOver50000Files(benchmark::State& state) {
    const QString root = Folder::nested().dir.path();
    ShownTree shown(root);
    FileTreeModel& model = shown.model;
    model.setNameFilter(QStringLiteral("s"));
    until(shown.executor, [&] { return model.fileList().has_value() && model.fileList()->size() == filteredFiles; });
    const QString word = QStringLiteral("source12");
    double longest = 0;
    for (auto _ : state) {
        for (qsizetype length = 1; length <= word.size(); ++length) {
            QElapsedTimer key;
            key.start();
            model.setNameFilter(word.left(length));
            benchmark::DoNotOptimize(shown.view.grab());
            longest = std::max(longest, key.nsecsElapsed() / 1e6);
        }
    }
    state.counters["slowestKeyMs"] = longest;
    state.counters["keystrokes"] =
        benchmark::Counter(double(state.iterations() * word.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TreeViewFilterKeystrokeOver50000Files)->Unit(benchmark::kMillisecond);

}  // namespace
