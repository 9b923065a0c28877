// A download through DaemonWorkspaceHost: the reply header, then 256 MiB of content in
// 256 KiB chunks written to the temporary file, beside writing the same chunks to a file
// directly (the floor).

#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Files/WriteAll.h"
#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// DownloadStream plays the daemon's end and feeds canned replies to a real DaemonWorkspaceHost,
// which saves them in a temporary directory. Work posted to the executor runs when the benchmark's
// own loop calls runPosted(), so that loop has to turn until the future finishes. The second
// benchmark writes the same shared chunk with plain system calls, and both count the same number
// of bytes, so their rates compare directly.
constexpr qint64 total = 256 * 1024 * 1024;
constexpr qint64 chunkSize = 256 * 1024;

// Answers a download with a fixed file; what the host sends is ignored.
class DownloadStream final : public DaemonStream {
public:
    std::optional<QByteArray> receive() override {
        if (closed_) return std::nullopt;
        if (!headerSent_) {
            headerSent_ = true;
            return QByteArray("{\"size\":") + QByteArray::number(total) + ",\"length\":" + QByteArray::number(total) +
                   "}\n";
        }
        // The total is a whole number of chunks, so 1,024 calls after the header bring sent_ to
        // exactly the promised length, and the next call ends the stream.
        if (sent_ >= total) return std::nullopt;
        sent_ += chunkSize;
        return chunk();
    }
    void send(QByteArray) override {}
    void sendAndWait(QByteArray) override {}
    void close() override { closed_ = true; }

    static const QByteArray& chunk() {
        static const QByteArray bytes(chunkSize, 'd');
        return bytes;
    }

private:
    // Atomic so that close() can come from another thread during receive(); the two fields below
    // are touched by receive() alone.
    std::atomic<bool> closed_{false};
    bool headerSent_ = false;
    qint64 sent_ = 0;
};

void downloadThroughTheHost(benchmark::State& state) {
    QTemporaryDir dir;
    Platform::FakeMainExecutor executor;
    DaemonWorkspaceHost host([] { return std::make_shared<DownloadStream>(); }, executor);
    for (auto _ : state) {
        const auto future = host.download("/remote/big.bin", dir.filePath("big.bin"), {});
        while (!future.isFinished()) executor.runPosted();
        if (!future.result()) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * total);
}
// Wall time, because the default CPU time covers this thread alone and would miss work done on
// others.
BENCHMARK(downloadThroughTheHost)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeTheSameChunks(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("plain.bin"));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (qint64 written = 0; written < total; written += chunkSize) Platform::writeAll(DownloadStream::chunk(), fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(writeTheSameChunks)->Unit(benchmark::kMillisecond);

}  // namespace
