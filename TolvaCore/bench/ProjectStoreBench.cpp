// Reading and writing a large "projects.json" (the whole file is decoded on every load).
#include "TolvaCore/Stores/ProjectStore.h"

#include <benchmark/benchmark.h>

namespace {

// Fills a library in memory with four sessions and one task per project, then times the two
// directions between it and the file's bytes. Both benchmarks prepare their input before the loop,
// so building the library is not measured. No file is touched: the figures are for JSON and format
// conversion alone.
ProjectLibrary library(int projects) {
    ProjectLibrary library;
    const QDateTime when = *JsonCoding::parseDate(QStringLiteral("2024-01-01T00:00:00Z"));
    for (int i = 0; i < projects; ++i) {
        const Project project{QUuid::createUuid(),
                              QStringLiteral("project %1").arg(i),
                              QStringLiteral("/Users/me/code/project-%1").arg(i),
                              Project::Kind::git,
                              when,
                              {},
                              {},
                              {}};
        library.projects.append(project);
        for (int s = 0; s < 4; ++s)
            library.sessions.append(
                Session{QUuid::createUuid(),
                        project.id,
                        project.path,
                        when,
                        QStringLiteral("shell"),
                        AgentConversation{AgentKind::claude, QStringLiteral("conversation"), {}, project.path},
                        {}});
        library.tasks.append(ProjectTask{QUuid::createUuid(),
                                         project.id,
                                         QStringLiteral("task"),
                                         QStringLiteral("tolva/task"),
                                         project.path + QStringLiteral("-task"),
                                         QStringLiteral("main"),
                                         {},
                                         when});
    }
    return library;
}

void encodeLibrary(benchmark::State& state) {
    const ProjectLibrary value = library(int(state.range(0)));
    // Covers both steps of a save, turning the library into JSON and the JSON into bytes.
    for (auto _ : state) benchmark::DoNotOptimize(JsonCoding::encode(ProjectsFileFormat::encode(value)));
}

void decodeLibrary(benchmark::State& state) {
    const QByteArray bytes = JsonCoding::encode(ProjectsFileFormat::encode(library(int(state.range(0)))));
    for (auto _ : state) {
        // Parsing stays inside the loop because a load starts from raw bytes each time. The result
        // is used unchecked, as the bytes were encoded just above.
        auto document = JsonStoreFile::parse(bytes);
        benchmark::DoNotOptimize(ProjectsFileFormat::decode(*document));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

}  // namespace

// The argument is the number of projects; 1000 of them carry 4,000 sessions and 1,000 tasks.
// Comparing it with 10 shows how the cost grows with the file.
BENCHMARK(encodeLibrary)->Arg(10)->Arg(1000);
BENCHMARK(decodeLibrary)->Arg(10)->Arg(1000);
