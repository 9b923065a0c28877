// 100 MB through one link stream each way, over TCP on loopback to an answering end built from
// the link library's responder pieces. Beside src/link/bench/link_throughput.cpp (the initiator
// alone, and plain loopback TCP): what the transport, the link's thread and the stream add.
// The "our_cpu" counter is the process's CPU time less the answering end's threads.
#include "TolvaCore/Link/MachineLink.h"
#include "TolvaCore/tests/ScriptedResponder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <ctime>

using LinkTesting::ScriptedResponder;
using machine_link::FrameKind;

namespace {

constexpr qsizetype total = 100 * 1000 * 1000;
constexpr qsizetype chunkSize = 1 << 20;

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A link to a fresh answering end, open, with its first stream.
struct OpenLink {
    ScriptedResponder responder;
    std::shared_ptr<MachineLink> link = MachineLink::make(QStringLiteral("127.0.0.1"), responder.port());
    std::shared_ptr<LinkStream> stream;

    OpenLink() {
        responder.act([](auto& peer) { peer.keep_frames = false; });
        const auto connected = link->connect(machine_link::KeyPair::generate().private_key, responder.publicKey(),
                                             QStringLiteral("Bench"), std::nullopt, std::chrono::seconds(10));
        responder.waitUntil([](auto& peer) { return peer.hello().has_value(); });
        responder.act([](auto& peer) { peer.welcome({"BENCH", "host", "Host", false}); });
        QDeadlineTimer bound(std::chrono::seconds(60));
        while (!connected.isFinished() && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (connected.isFinished() && connected.result()) stream = link->openStream();
    }
    ~OpenLink() { link->close(); }
};

// What one carry gives: whether every byte came, and the CPU time the answering end spent
// outside its reading thread.
struct Carried {
    bool arrived = false;
    double otherEndCpu = 0;
};

// Times `carry` over a fresh open link per iteration.
template <class Carry>
void throughput(benchmark::State& state, Carry carry) {
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpenLink open;
        if (!open.stream) {
            state.SkipWithError("the link did not open");
            return;
        }
        const double responderBefore = open.responder.readerCpuSeconds();
        const double before = processCpuSeconds();
        state.ResumeTiming();
        const Carried carried = carry(open);
        state.PauseTiming();
        ours +=
            processCpuSeconds() - before - carried.otherEndCpu - (open.responder.readerCpuSeconds() - responderBefore);
        state.ResumeTiming();
        if (!carried.arrived) {
            state.SkipWithError("bytes were lost");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["our_cpu"] = benchmark::Counter(ours, benchmark::Counter::kAvgIterations);
}

void LinkStreamSend(benchmark::State& state) {
    const QByteArray chunk(chunkSize, 'x');
    throughput(state, [&](OpenLink& open) {
        for (qsizetype sent = 0; sent < total; sent += chunkSize) {
            QByteArray bytes = chunk.first(std::min(chunkSize, total - sent));
            if (sent + chunkSize >= total)
                open.stream->sendAndWait(std::move(bytes));
            else
                open.stream->send(std::move(bytes));
        }
        return Carried{open.responder.waitUntil([](auto& peer) { return peer.data_bytes >= std::size_t(total); }), 0};
    });
}
BENCHMARK(LinkStreamSend)->Unit(benchmark::kMillisecond)->UseRealTime();

void LinkStreamReceive(benchmark::State& state) {
    const std::string frame(machine_link::kMaxDataPayload, 'y');
    throughput(state, [&](OpenLink& open) {
        const std::uint32_t id = open.stream->id();
        double writerCpu = 0;
        std::thread writer([&] {
            const double start = threadCpuSeconds();
            for (qsizetype sent = 0; sent < total; sent += qsizetype(frame.size())) {
                const auto size = std::min(qsizetype(frame.size()), total - sent);
                open.responder.act([&](auto& peer) {
                    peer.send(
                        id, FrameKind::data,
                        machine_link::ByteView(reinterpret_cast<const std::uint8_t*>(frame.data()), std::size_t(size)));
                });
            }
            writerCpu = threadCpuSeconds() - start;
        });
        qsizetype received = 0;
        while (received < total) {
            const auto bytes = open.stream->receive();
            if (!bytes) break;
            received += bytes->size();
        }
        writer.join();
        return Carried{received == total, writerCpu};
    });
}
BENCHMARK(LinkStreamReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
