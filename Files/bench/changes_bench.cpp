// A working tree of 5,000 changed files: the change tree's rows by folder and as a list beside
// `git status --porcelain=v2`, and a new state from the monitor to the painted list (1,000
// listed, as the status reader cuts them); and a long project list read at start.
#include "Files/Changes/ChangesListView.h"
#include "Files/Changes/ChangeTree.h"
#include "Files/Changes/ChangesMonitor.h"
#include "Files/Changes/NotesSection.h"
#include "Files/bench/MainThreadStalls.h"
#include "Files/SidePanel/PanelStyle.h"
#include "Files/LocalWorkspaceHost.h"
#include "Files/ReviewNotes/ReviewNotesModel.h"
#include "Files/SourceControl/LoginShellEnvironment.h"
#include "Files/SourceControl/SourceControlModel.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Process/ProcessRunner.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

constexpr int changedFiles = 5000;

QString path(int i) { return QStringLiteral("src/module%1/part%2/file%3.txt").arg(i % 50).arg(i % 7).arg(i); }

std::vector<LocalChange> changes(int count) {
    std::vector<LocalChange> made;
    for (int i = 0; i < count; ++i)
        made.push_back({path(i), std::nullopt,
                        i % 10 == 0 ? GitFileChange::Kind::untracked : GitFileChange::Kind::modified, DiffStat{3, 1}});
    return made;
}

GitChanges state(int count, int generation) {
    GitChanges read;
    read.root = QStringLiteral("/repo");
    read.branch = QStringLiteral("main");
    for (int i = 0; i < count; ++i) {
        GitFileChange change;
        change.kind = GitFileChange::Kind::modified;
        change.path = path(i);
        change.lines = DiffStat{generation, 1};
        read.changes.push_back(change);
    }
    read.isTruncated = true;
    return read;
}

void ChangeTreeRowsByFolder(benchmark::State& bench) {
    const auto listed = changes(changedFiles);
    for (auto _ : bench) benchmark::DoNotOptimize(ChangeTree::rows(listed, true, {}, QString()));
}
BENCHMARK(ChangeTreeRowsByFolder)->Unit(benchmark::kMillisecond);

void ChangeTreeRowsAsList(benchmark::State& bench) {
    const auto listed = changes(changedFiles);
    for (auto _ : bench) benchmark::DoNotOptimize(ChangeTree::rows(listed, false, {}, QString()));
}
BENCHMARK(ChangeTreeRowsAsList)->Unit(benchmark::kMillisecond);

// git's own status of the same number of changed files, for comparison.
void ChangesGitStatusAlone(benchmark::State& bench) {
    QTemporaryDir dir;
    Platform::ProcessRunner::run(
        {QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, dir.path(), {}, {}, 60s});
    for (int i = 0; i < changedFiles; ++i) {
        const QString file = dir.filePath(path(i));
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) out.write("x\n");
    }
    for (auto _ : bench)
        Platform::ProcessRunner::run(
            {QStringLiteral("git"),
             {QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("--untracked-files=all")},
             dir.path(),
             {},
             {},
             60s});
}
BENCHMARK(ChangesGitStatusAlone)->Unit(benchmark::kMillisecond);

// A new state of 1,000 listed changes (as the status reader cuts them) and of 5,000, as the
// monitor publishes it, through the list to its painted frame.
void ChangesPublishToPaintedList(benchmark::State& bench) {
    Platform::FakeMainExecutor executor;
    const WorkspaceHosts hosts(LocalWorkspaceHost::withLoginShell);
    ChangesMonitor monitor(hosts, executor);
    SourceControlModel sourceControl(monitor, executor);
    ReviewNotesModel notes(std::make_shared<InMemoryReviewNoteStore>(), executor);
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    Project project;
    project.id = QUuid::createUuid();
    LoginShellEnvironment loginShell({QStringLiteral("/bin/sh"), dir.path()});
    ChangesListView view({monitor, sourceControl, notes, nullptr, defaults, InterfaceStyle::shared()}, loginShell,
                         project, {});
    view.resize(340, 800);
    view.show();
    int generation = 0;
    for (auto _ : bench) {
        // What the view does when the monitor publishes, with a state the monitor has not read.
        view.list().setInputs({ChangesState::Kind::ready, state(int(bench.range(0)), ++generation)}, project);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(ChangesPublishToPaintedList)->Arg(GitChanges::changeLimit)->Arg(changedFiles)->Unit(benchmark::kMillisecond);

// 5,000 review notes over 50 files: the Notes section opened, from its rows to the painted frame.
void NotesSectionOpensFiveThousandNotes(benchmark::State& bench) {
    Platform::FakeMainExecutor executor;
    const WorkspaceHosts hosts(LocalWorkspaceHost::withLoginShell);
    ChangesMonitor monitor(hosts, executor);
    SourceControlModel sourceControl(monitor, executor);
    ReviewNotesModel notes(std::make_shared<InMemoryReviewNoteStore>(), executor);
    const QUuid project = QUuid::createUuid();
    for (int i = 0; i < 5000; ++i)
        notes.add({QUuid::createUuid(), QStringLiteral("src/file%1.c").arg(i % 50), i + 1, i + 1,
                   QStringLiteral("Note %1 on this line, long enough to wrap onto a second line in the panel").arg(i),
                   QDateTime::currentDateTimeUtc()},
                  project);
    QTemporaryDir dir;
    Platform::UserDefaults defaults(dir.filePath("defaults.ini"));
    NotesSection section({monitor, sourceControl, notes, nullptr, defaults, InterfaceStyle::shared()});
    section.setNotes(project, GitChanges(), {}, {});
    section.resize(340, 800);
    section.show();
    for (auto _ : bench) {
        section.header().setExpanded(true);
        benchmark::DoNotOptimize(section.grab());
        bench.PauseTiming();
        section.header().setExpanded(false);
        bench.ResumeTiming();
    }
}
BENCHMARK(NotesSectionOpensFiveThousandNotes)->Unit(benchmark::kMillisecond);

// A project list of thousands whose folders are gone, as the sidebar lists it at start: the
// monitor's longest turn on the main thread until every project was read once, and the memory.
void ChangesMonitorReadsALongListOfGoneFolders(benchmark::State& bench) {
    for (auto _ : bench) {
        const WorkspaceHosts hosts(LocalWorkspaceHost::withLoginShell);
        ChangesMonitor monitor(hosts);
        QTemporaryDir dir;
        QList<Project> projects;
        for (int i = 0; i < bench.range(0); ++i) {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("gone %1").arg(i);
            project.path = dir.filePath(QStringLiteral("gone%1").arg(i));
            projects.push_back(project);
        }
        MainThreadStalls::timedTurn([&] { monitor.watch(projects); });
        MainThreadStalls::spinUntil([&] { return monitor.checked().size() == projects.size(); });
        bench.counters["read"] = double(monitor.checked().size());
        MainThreadStalls::report(bench);
    }
}
BENCHMARK(ChangesMonitorReadsALongListOfGoneFolders)
    ->Arg(1000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
