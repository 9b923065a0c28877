// The git readers against git itself, on one generated repository: 20,000 files, 10,000
// commits, 500 changed files and 200 untracked ones.

#include "../tests/Git/ScratchRepository.h"
#include "Waited.h"

#include "TolvaCore/Git/CommitGraph.h"
#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaCore/Git/GitChangesReader.h"
#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/UnifiedDiff.h"
#include "TolvaCore/Git/WordDiff.h"
#include "TolvaCore/Search/ContentSearch.h"

#include <benchmark/benchmark.h>

namespace {

// Builds one scratch repository on first use and runs each reader over it, next to a git command
// doing comparable work through gitAlone(). The readers are asynchronous, so waited() turns the
// event loop until each result is there, and that wait is part of the measured time. The last two
// benchmarks need no repository: they time the diff parser and the word diff on text made in
// memory.
constexpr int fileCount = 20000, commitCount = 10000, changedCount = 500, untrackedCount = 200;

// Spreads the files evenly over 100 directories: index 12345 becomes src/d45/f12345.txt.
QString fileName(int index) { return QStringLiteral("src/d%1/f%2.txt").arg(index % 100).arg(index); }

// The version makes the content differ between writes of one file: 0 in the first commit, the
// commit's number later, -1 for local changes and -2 for untracked files. Every line holds
// "needle", so the search benchmarks match ten lines in each file.
QByteArray content(int index, int version) {
    QByteArray text;
    for (int line = 0; line < 10; ++line)
        text += "line " + QByteArray::number(line) + " of file " + QByteArray::number(index) + " version " +
                QByteArray::number(version) + " needle\n";
    return text;
}

// A fast-import data block: the count must be the exact number of bytes, since git reads that many
// without looking for an end mark.
QByteArray data(const QByteArray& bytes) { return "data " + QByteArray::number(bytes.size()) + '\n' + bytes + '\n'; }

struct Repository : GitTesting::ScratchRepository {
    Repository() {
        QByteArray stream;
        for (int commit = 0; commit < commitCount; ++commit) {
            // Each commit is one second later than the one before, so ordering by date is
            // unambiguous.
            stream += "commit refs/heads/main\ncommitter Bench <b@b> " + QByteArray::number(1700000000 + commit) +
                      " +0000\n" + data("commit " + QByteArray::number(commit));
            // The first commit adds every file and each later one rewrites a single file. Commit
            // 3000 touches 21000 % 20000, file 1000; as 7 and 20,000 share no factor, no file is
            // rewritten twice.
            if (commit == 0)
                for (int file = 0; file < fileCount; ++file)
                    stream += "M 100644 inline " + fileName(file).toUtf8() + '\n' + data(content(file, 0));
            else
                stream += "M 100644 inline " + fileName(commit * 7 % fileCount).toUtf8() + '\n' +
                          data(content(commit * 7 % fileCount, commit));
        }
        git({"fast-import", "--quiet"}, stream);
        // fast-import fills the object store and the branch but not the index or the work tree, so
        // the files have to be checked out before some are changed.
        git({"checkout", "-q", "-f", "main"});
        // The largest product, 499 * 37 = 18463, stays below the file count, so these are 500
        // different files.
        for (int file = 0; file < changedCount; ++file) write(fileName(file * 37 % fileCount), content(file, -1));
        for (int file = 0; file < untrackedCount; ++file)
            write(QStringLiteral("new/u%1.txt").arg(file), content(file, -2));
    }
    void write(const QString& name, const QByteArray& bytes) const {
        const QString path = root() + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
};

const Repository& repository() {
    // Made once, on the first call, which each benchmark makes before its timed loop. They all
    // share it, so a benchmark that changed the work tree would alter the figures of those after
    // it.
    static const Repository made;
    return made;
}

void gitAlone(benchmark::State& state, const QStringList& arguments) {
    const Repository& repo = repository();
    for (auto _ : state) benchmark::DoNotOptimize(repo.git(arguments));
}

void StatusRead(benchmark::State& state) {
    const Repository& repo = repository();
    for (auto _ : state) benchmark::DoNotOptimize(waited(GitChangesReader::read(repo.root(), repo.host())));
}
BENCHMARK(StatusRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gitAlone, Status, {"status", "--porcelain=v2", "-z"})->Unit(benchmark::kMillisecond);

void AllChangesDiff(benchmark::State& state) {
    const Repository& repo = repository();
    // Read ahead of the loop so that only the diff is timed, not the status it starts from.
    const GitChanges changes = *waited(GitChangesReader::read(repo.root(), repo.host()));
    for (auto _ : state) benchmark::DoNotOptimize(waited(DiffLoader::allChanges(repo.root(), changes, repo.host())));
}
BENCHMARK(AllChangesDiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gitAlone, DiffHead, {"diff", "HEAD"})->Unit(benchmark::kMillisecond);

void LogPageWithGraph(benchmark::State& state) {
    const Repository& repo = repository();
    for (auto _ : state) {
        const auto page = waited(GitHistoryReader::log(GitLogFilter{}, 0, 200, repo.root(), repo.host()));
        benchmark::DoNotOptimize(CommitGraph::rows(page.value_or(std::vector<GitCommit>())));
    }
}
BENCHMARK(LogPageWithGraph)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gitAlone, LogGraph, {"log", "--graph", "-n", "200"})->Unit(benchmark::kMillisecond);

void Search(benchmark::State& state) {
    const Repository& repo = repository();
    ContentSearch search(repo.root(), repo.host());
    // The query is set once; each round repeats the whole search on the same object.
    search.setQuery(QStringLiteral("needle"));
    for (auto _ : state) {
        waited(search.search());
        benchmark::DoNotOptimize(search.matchCount());
    }
}
BENCHMARK(Search)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gitAlone, Grep, GitGrep::arguments(GitGrep::Options{"needle", false, false, false, {}, {}}, true))
    ->Unit(benchmark::kMillisecond);

void ParseMillionLineDiff(benchmark::State& state) {
    QString text = QStringLiteral("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,500000 +1,500000 @@\n");
    for (int line = 0; line < 1000000; ++line)
        text += (line % 3 == 0   ? u'+'
                 : line % 3 == 1 ? u'-'
                                 : u' ') +
                QStringLiteral("some text on line %1\n").arg(line);
    for (auto _ : state) benchmark::DoNotOptimize(UnifiedDiff::parse(text));
}
BENCHMARK(ParseMillionLineDiff)->Unit(benchmark::kMillisecond);

void WordDiffOfLongLines(benchmark::State& state) {
    QString oldLine, newLine;
    for (int token = 0; token < 150; ++token) {
        oldLine += QStringLiteral("w%1 ").arg(token);
        // Every fifth word differs, w5 against w1005, which gives 30 changes scattered among 120
        // equal words.
        newLine += QStringLiteral("w%1 ").arg(token % 5 == 0 ? token + 1000 : token);
    }
    for (auto _ : state) benchmark::DoNotOptimize(WordDiff::changes(oldLine, newLine));
}
BENCHMARK(WordDiffOfLongLines)->Unit(benchmark::kMicrosecond);

}  // namespace
