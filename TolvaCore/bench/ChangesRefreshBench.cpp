// The changes of a working tree of 5,000 changed files read again after one file changed,
// with and without the memory of the read before, beside `git status --porcelain`.

#include "../tests/Git/ScratchRepository.h"
#include "Waited.h"

#include "Platform/Files/FileMarks.h"
#include "TolvaCore/Git/GitChangesReader.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

constexpr int changedCount = 5000;

QString fileName(int index) { return QStringLiteral("src/d%1/f%2.txt").arg(index % 50).arg(index); }

QByteArray content(int index, int version) {
    QByteArray text;
    for (int line = 0; line < 40; ++line)
        text += "line " + QByteArray::number(line) + " of file " + QByteArray::number(index) + " version " +
                QByteArray::number(line % 7 == 0 ? version : 0) + '\n';
    return text;
}

struct ChangedTree : GitTesting::ScratchRepository {
    ChangedTree() {
        QByteArray stream = "commit refs/heads/main\ncommitter Bench <b@b> 1700000000 +0000\ndata 4\nbase\n";
        for (int file = 0; file < changedCount; ++file) {
            const QByteArray bytes = content(file, 0);
            stream += "M 100644 inline " + fileName(file).toUtf8() + "\ndata " + QByteArray::number(bytes.size()) +
                      '\n' + bytes + '\n';
        }
        git({"fast-import", "--quiet"}, stream);
        git({"checkout", "-q", "-f", "main"});
        for (int file = 0; file < changedCount; ++file) write(file, 1);
        // Files changed just now are diffed at every read, as this machine's host does.
        host()->settled = Platform::FileMarks::settling;
        std::this_thread::sleep_for(Platform::FileMarks::settling + std::chrono::milliseconds(200));
    }
    void write(int file, int version) const {
        QFile out(root() + u'/' + fileName(file));
        if (out.open(QIODevice::WriteOnly)) out.write(content(file, version));
    }
};

const ChangedTree& tree() {
    static const ChangedTree made;
    return made;
}

// Arg 0: every read from nothing; 1: each read after the one before.
void ChangesAfterOneFileChanged(benchmark::State& state) {
    const ChangedTree& changed = tree();
    const auto memory = state.range(0) ? std::make_shared<GitChangesReader::Memory>() : nullptr;
    waited(GitChangesReader::read(changed.root(), changed.host(), memory));
    int version = 2;
    for (auto _ : state) {
        state.PauseTiming();
        changed.write(17, version++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(waited(GitChangesReader::read(changed.root(), changed.host(), memory)));
    }
}
BENCHMARK(ChangesAfterOneFileChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void GitStatusPorcelainOfTheSameTree(benchmark::State& state) {
    const ChangedTree& changed = tree();
    for (auto _ : state) benchmark::DoNotOptimize(changed.git({"status", "--porcelain"}));
}
BENCHMARK(GitStatusPorcelainOfTheSameTree)->Unit(benchmark::kMillisecond);

}  // namespace
