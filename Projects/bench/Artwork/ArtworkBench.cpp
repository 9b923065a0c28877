// Costs of finding project icons: one search of a very large repository beside the git
// listing it stands on, and a sidebar's worth of projects through the cache's queue.
#include "Platform/Process/ProcessRunner.h"
#include "Projects/Artwork/ProjectArtworkFinder.h"
#include "Projects/Artwork/ProjectArtworks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray run(const QString& directory, const QStringList& arguments, const QByteArray& input = {}) {
    Platform::ProcessRunner::Request request;
    request.program = QStringLiteral("/usr/bin/git");
    request.arguments = arguments;
    request.directory = directory;
    request.input = input;
    const auto outcome = Platform::ProcessRunner::run(request);
    if (!outcome || outcome->status != 0) qFatal("git %s failed", qPrintable(arguments.join(u' ')));
    return outcome->output;
}

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray png(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <class T>
T wait(const QFuture<T>& future) {
    while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

// 200,000 tracked files, as a large monorepo has: the index lists them all (entered straight
// into it, so the fixture is quick to make), while only the few the search reads are on disk.
// Among them, 300 icon-like names of packages, which rank before the real icon.
struct HugeRepository {
    static constexpr int files = 200'000;
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    HugeRepository() {
        run(root(), {"init", "-q"});
        put(dir.filePath("assets/icon.png"), png(512));
        put(dir.filePath("README.md"), "# Monorepo\n\n<img src=\"assets/icon.png\" width=\"64\">\n");
        run(root(), {"add", "assets/icon.png", "README.md"});
        const QByteArray blob = run(root(), {"hash-object", "-w", "--stdin"}, "export {}\n").trimmed();
        QByteArray entries;
        for (int i = 0; i < files; ++i)
            entries += "100644 " + blob + "\tpackages/p" + QByteArray::number(i % 2000) + "/src/module" +
                       QByteArray::number(i) + ".ts\n";
        for (int i = 0; i < 300; ++i)
            entries += "100644 " + blob + "\tpackages/p" + QByteArray::number(i) + "/logo.png\n";
        run(root(), {"update-index", "--index-info"}, entries);
    }
};

void BM_IconSearchOfAHugeRepository(benchmark::State& state) {
    static HugeRepository repository;
    QStringList listing = {QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--")};
    listing << ProjectArtworkFinder::listingPathspecs();
    qint64 searchTime = 0;
    qint64 listingTime = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const auto found = wait(ProjectArtworkFinder::find(repository.root()));
        searchTime += clock.nsecsElapsed();
        if (!found) state.SkipWithError("no icon found");
        state.PauseTiming();
        clock.restart();
        run(repository.root(), listing);
        listingTime += clock.nsecsElapsed();
        state.ResumeTiming();
    }
    state.counters["listing_ms"] = benchmark::Counter(double(listingTime) / 1e6 / double(state.iterations()));
    state.counters["ratio_to_listing"] = double(searchTime) / double(std::max<qint64>(listingTime, 1));
}
BENCHMARK(BM_IconSearchOfAHugeRepository)->Unit(benchmark::kMillisecond)->Iterations(5);

// git's own listing of every tracked file, the floor of any search that asks git.
void BM_GitListsEveryFile(benchmark::State& state) {
    static HugeRepository repository;
    for (auto _ : state) benchmark::DoNotOptimize(run(repository.root(), {"ls-files", "-z"}));
}
BENCHMARK(BM_GitListsEveryFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// 50 repositories, each with its icon, loaded as a sidebar shows them: one worker runs the jobs
// one after the other until every icon is stored.
struct FiftyProjects {
    QTemporaryDir dir;
    QList<Project> projects;
    FiftyProjects() {
        const QByteArray icon = png(256);
        for (int i = 0; i < 50; ++i) {
            const QString root = dir.filePath(QStringLiteral("project-%1").arg(i));
            put(root + QStringLiteral("/src/main.c"), "int main() {}\n");
            put(root + QStringLiteral("/assets/icon.png"), icon);
            run(root, {"init", "-q"});
            run(root, {"add", "-A"});
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("project %1").arg(i);
            project.path = root;
            project.kind = Project::Kind::git;
            projects << project;
        }
    }
};

void BM_FiftyProjectsThroughTheQueue(benchmark::State& state) {
    static FiftyProjects fifty;
    for (auto _ : state) {
        // A fresh cache each time: results stay for the run, so a second pass would do nothing.
        ProjectArtworks artworks([](const QString&, std::shared_ptr<WorkspaceHost>, const QString&) {
            return QtFuture::makeReadyFuture(std::optional(ProjectArtworks::Lookup{}));
        });
        for (const Project& project : fifty.projects) artworks.load(project, true, false);
        while (!artworks.projectIconLookup(fifty.projects.last()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["per_project_ms"] =
        benchmark::Counter(50, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FiftyProjectsThroughTheQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// A project showing an icon the user chose, as the phone layout asks for it.
struct ChosenIcon {
    QTemporaryDir dir;
    Project project;
    ChosenIcon() {
        put(dir.filePath("chosen.png"), png(512));
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("chosen");
        project.path = dir.filePath("project");
        project.kind = Project::Kind::folder;
        project.icon = ProjectIconChoice::image;
    }
    std::unique_ptr<ProjectArtworks> artworks() const {
        auto made =
            std::make_unique<ProjectArtworks>([](const QString&, std::shared_ptr<WorkspaceHost>, const QString&) {
                return QtFuture::makeReadyFuture(std::optional(ProjectArtworks::Lookup{}));
            });
        made->configure(dir.filePath("project-icons"), {}, {});
        if (!made->saveCustomIcon(dir.filePath("chosen.png"), project.id)) qFatal("the icon was not saved");
        return made;
    }
};

// The first time: the thumbnails are drawn, encoded and hashed.
void BM_SharedIconFirstTime(benchmark::State& state) {
    static ChosenIcon chosen;
    for (auto _ : state) {
        state.PauseTiming();
        const auto artworks = chosen.artworks();
        state.ResumeTiming();
        benchmark::DoNotOptimize(artworks->sharedIcon(chosen.project, true, true));
    }
}
BENCHMARK(BM_SharedIconFirstTime)->Unit(benchmark::kMicrosecond);

// Every later layout while the pictures stay: the stored icon again, nothing encoded.
void BM_SharedIconAskedAgain(benchmark::State& state) {
    static ChosenIcon chosen;
    const auto artworks = chosen.artworks();
    artworks->sharedIcon(chosen.project, true, true);
    for (auto _ : state) benchmark::DoNotOptimize(artworks->sharedIcon(chosen.project, true, true));
}
BENCHMARK(BM_SharedIconAskedAgain)->Unit(benchmark::kMicrosecond);

}  // namespace
