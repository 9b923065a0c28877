// Costs of the projects model and the ways work starts, each beside the floor it stands on.
#include "Files/LocalWorkspaceHost.h"
#include "Platform/Process/ProcessRunner.h"
#include "Projects/Creation/AddProjectView.h"
#include "Projects/Creation/FolderInput.h"
#include "Projects/Creation/Launcher.h"
#include "Projects/ProjectsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// Turns the event loop while waiting, since work that continues on this thread would never finish
// if the thread simply blocked.
template <class T>
T wait(const QFuture<T>& future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A `QFuture<void>` has no result to return, so the statement is dropped at compile time for
    // it.
    if constexpr (!std::is_void_v<T>) return future.result();
}

// Waits for the program to end. A failure aborts the whole benchmark, so a broken fixture or
// command never yields a timing.
void run(const QString& program, const QStringList& arguments, const QString& directory) {
    Platform::ProcessRunner::Request request;
    request.program = program;
    request.arguments = arguments;
    request.directory = directory;
    const auto outcome = Platform::ProcessRunner::run(request);
    if (!outcome || outcome->status != 0) qFatal("%s failed", qPrintable(program + u' ' + arguments.join(u' ')));
}

void git(const QString& directory, const QStringList& arguments) {
    run(QStringLiteral("/usr/bin/git"), arguments, directory);
}

void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x\n");
}

Project project(int i, const QString& path) {
    return Project{QUuid::createUuid(),
                   QStringLiteral("project %1").arg(i),
                   path,
                   Project::Kind::git,
                   QDateTime::currentDateTime(),
                   {},
                   {},
                   {}};
}

// A repository of 20,000 committed files, and a home folder for the worktrees.
struct BigRepository {
    QTemporaryDir home;
    QString repo;
    BigRepository() {
        // This holds for the whole process: the worktrees land in the temporary folder, and later
        // calls of `QDir::homePath()` give it too.
        qputenv("HOME", QFile::encodeName(home.path()));
        // The new home has no git configuration, and a commit needs a name and an address for both
        // author and committer.
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) qputenv(name, "Bench");
        for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) qputenv(name, "bench@example.org");
        repo = home.path() + QStringLiteral("/repo");
        QDir().mkpath(repo);
        // The branch is named outright because git's default may differ, and the direct benchmark
        // starts its worktrees from "main".
        git(repo, {"init", "-q", "-b", "main"});
        for (int folder = 0; folder < 100; ++folder) {
            const QString dir = repo + QStringLiteral("/d%1").arg(folder);
            QDir().mkpath(dir);
            for (int file = 0; file < 200; ++file) touch(dir + QStringLiteral("/f%1").arg(file));
        }
        git(repo, {"add", "."});
        // A worktree is checked out from a commit, so staging the files would not be enough.
        git(repo, {"commit", "-q", "-m", "files"});
    }
};

// Built on first use and shared by the two worktree benchmarks, so the costly commit is made once.
// The branches and worktrees they add stay in it until the process ends.
BigRepository& bigRepository() {
    static BigRepository shared;
    return shared;
}

void BM_CreateTask(benchmark::State& state) {
    BigRepository& big = bigRepository();
    auto store = std::make_shared<InMemoryProjectStore>();
    const Project repo = project(0, big.repo);
    store->save(ProjectLibrary{{repo}, {}, {}});
    ProjectsModel model(store, std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(big.home.path()));
    // Must come after `bigRepository()`, which sets the home folder that the worktrees directory
    // lies in.
    model.worktreeTasks.emplace(std::make_shared<LocalWorkspaceHost>(), WorktreeTaskGit::worktreesDirectory());
    wait(model.load());
    for (auto _ : state) {
        const auto task = wait(model.createTask({repo.id, "Bench task", {}, {}, {}, {}, false}));
        // A task that is returned but leaves an entry in `taskStates()` counts as failed too.
        if (!task || !model.taskStates().isEmpty()) state.SkipWithError("the task failed");
    }
}
BENCHMARK(BM_CreateTask)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor for `BM_CreateTask`: the same repository and checkout, with git run directly. The
// running count gives each pass a new branch and folder, such as "direct-1" in "direct/1", because
// git refuses to create a branch that exists.
void BM_GitWorktreeAddDirectly(benchmark::State& state) {
    BigRepository& big = bigRepository();
    int count = 0;
    for (auto _ : state)
        git(big.repo, {"worktree", "add", "-q", "-b", QStringLiteral("direct-%1").arg(++count),
                       big.home.path() + QStringLiteral("/direct/%1").arg(count), "main"});
}
BENCHMARK(BM_GitWorktreeAddDirectly)->Unit(benchmark::kMillisecond)->Iterations(5);

// 10,000 ignored files named by ".worktreeinclude".
struct IgnoredFiles {
    QTemporaryDir folder;
    QString source;
    IgnoredFiles() {
        source = folder.path() + QStringLiteral("/source");
        QDir().mkpath(source + QStringLiteral("/cache"));
        git(source, {"init", "-q"});
        touch(source + QStringLiteral("/.gitignore"));
        QFile ignore(source + QStringLiteral("/.gitignore"));
        ignore.open(QIODevice::WriteOnly);
        ignore.write("cache/\n");
        ignore.close();
        QFile include(source + QStringLiteral("/.worktreeinclude"));
        include.open(QIODevice::WriteOnly);
        // The same pattern stands in both files because a file is copied only if it is ignored and
        // also named here.
        include.write("cache/\n");
        include.close();
        // Exactly as many files as the limit allows, so the largest permitted copy is measured and
        // no file is left out.
        for (int i = 0; i < WorktreeTaskGit::copyLimit; ++i) touch(source + QStringLiteral("/cache/%1").arg(i));
    }
};

void BM_CopyIncludedFiles(benchmark::State& state) {
    static IgnoredFiles files;
    const WorktreeTaskGit git(std::make_shared<LocalWorkspaceHost>(), files.folder.path());
    int count = 0;
    for (auto _ : state) {
        // A new folder for each pass, so the files are always created and never found already
        // there.
        const QString destination = files.folder.path() + QStringLiteral("/copy-%1").arg(++count);
        QDir().mkpath(destination);
        wait(git.copyIncludedFiles(files.source, destination));
    }
}
BENCHMARK(BM_CopyIncludedFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyWithCp(benchmark::State& state) {
    static IgnoredFiles files;
    int count = 0;
    for (auto _ : state) {
        const QString destination = files.folder.path() + QStringLiteral("/cp-%1").arg(++count);
        QDir().mkpath(destination);
        // The destination exists, so `cp` puts the folder inside it, as "cp-1/cache/0", which is
        // the layout the included copy has to produce.
        run(QStringLiteral("cp"), {"-R", files.source + QStringLiteral("/cache"), destination}, files.folder.path());
    }
}
BENCHMARK(BM_CopyWithCp)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LauncherKeystroke(benchmark::State& state) {
    QList<Project> projects;
    for (int i = 0; i < 1000; ++i) projects.append(project(i, QStringLiteral("/home/me/code/project-%1").arg(i)));
    ProjectsModel model(std::make_shared<InMemoryProjectStore>(ProjectLibrary{projects, {}, {}}),
                        std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(QDir::homePath()));
    wait(model.load());
    Launcher launcher(model, [] {});
    const QStringList queries{"p", "pr", "pro", "proj", "proje", "projec", "project", "project 9", "project 99"};
    qsizetype next = 0;
    for (auto _ : state) {
        // The queries go round in turn: the tenth pass starts again at "p". The time is thus a
        // mean over broad and narrow searches.
        launcher.setQuery(queries[next++ % queries.size()]);
        benchmark::DoNotOptimize(launcher.entries());
    }
}
BENCHMARK(BM_LauncherKeystroke)->Unit(benchmark::kMicrosecond);

struct ManyFolders {
    QTemporaryDir folder;
    explicit ManyFolders(int count) {
        for (int i = 0; i < count; ++i) QDir(folder.path()).mkdir(QStringLiteral("folder-%1").arg(i));
    }
};

void BM_ListSubfolders(benchmark::State& state) {
    static ManyFolders many(10'000);
    for (auto _ : state) benchmark::DoNotOptimize(FolderInput::folderNames(many.folder.path()));
}
BENCHMARK(BM_ListSubfolders)->Unit(benchmark::kMillisecond);

// The floor for `BM_ListSubfolders`, though it includes starting a process. `find` also prints the
// folder itself, so it gives 10,001 lines.
void BM_ListSubfoldersWithFind(benchmark::State& state) {
    static ManyFolders many(10'000);
    for (auto _ : state)
        run(QStringLiteral("find"), {many.folder.path(), "-maxdepth", "1", "-type", "d"}, many.folder.path());
}
BENCHMARK(BM_ListSubfoldersWithFind)->Unit(benchmark::kMillisecond);

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 25,600 pages of 4,096 bytes give 100 MB. An
    // unreadable or short file gives 0.
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// One key in the add-project sheet on a folder of 20,000 subfolders, as the user sees it: the
// field, the rows filtered in place and the list laid out and painted. Typing "folder-19" and
// deleting it again: from every row to a handful and back. Run under xvfb-run for the X server.
void BM_AddProjectKeystroke(benchmark::State& state) {
    static ManyFolders many(20'000);
    ProjectsModel model(std::make_shared<InMemoryProjectStore>(), std::make_shared<PlainFolderResolver>(),
                        QUrl::fromLocalFile(QDir::homePath()));
    wait(model.load());
    QElapsedTimer shown;
    // Started before the view is made, so "first rows ms" covers building the sheet, listing the
    // folder and showing the rows.
    shown.start();
    AddProjectView view(model, many.folder.path(), std::nullopt, std::nullopt);
    view.show();
    while (view.folderList()->rows().rowCount() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    state.counters["first rows ms"] = double(shown.nsecsElapsed()) / 1e6;
    state.counters["listed MB"] = residentMegabytes();
    const QString word = QStringLiteral("folder-19");
    qsizetype typed = 0;
    bool deleting = false;
    qint64 slowest = 0;
    QElapsedTimer key;
    // Nine passes type the word and nine delete it. The ninth insert makes `typed` equal to the
    // word's length and turns to deleting; the ninth backspace brings it to 0 and turns back, so
    // the field is empty again every 18 passes.
    for (auto _ : state) {
        key.start();
        if (deleting) {
            view.folderField()->backspace();
            deleting = --typed > 0;
        } else {
            view.folderField()->insert(word.mid(typed, 1));
            deleting = ++typed == word.size();
        }
        // Layout and painting wait in the event queue, so they must be run here to count towards
        // the key.
        QCoreApplication::processEvents();
        // The mean hides a single slow key, so the worst one is kept as well.
        slowest = std::max(slowest, key.nsecsElapsed());
    }
    state.counters["typed MB"] = residentMegabytes();
    state.counters["slowest key ms"] = double(slowest) / 1e6;
}
BENCHMARK(BM_AddProjectKeystroke)->Unit(benchmark::kMillisecond);

void BM_SaveThousandSessions(benchmark::State& state) {
    QTemporaryDir folder;
    const Project one = project(0, QStringLiteral("/home/me/code"));
    QList<Session> sessions;
    for (int i = 0; i < 1000; ++i)
        sessions.append(Session{QUuid::createUuid(),
                                one.id,
                                QStringLiteral("/home/me/code/%1").arg(i),
                                QDateTime::currentDateTime(),
                                QStringLiteral("terminal %1").arg(i),
                                {},
                                {}});
    auto store = std::make_shared<FileProjectStore>(folder.filePath(QStringLiteral("projects.json")));
    // The file must be complete before the model loads it; otherwise the timed saves might not
    // hold the thousand sessions.
    wait(store->save(ProjectLibrary{{one}, sessions, {}}));
    ProjectsModel model(store, std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(QDir::homePath()));
    wait(model.load());
    for (auto _ : state) wait(model.save());
}
BENCHMARK(BM_SaveThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace
