// Connecting a client to a daemon with 100 sessions and a full event log: the client's
// decoding and handling beside a reader that only splits lines (the floor).

#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Daemon/DaemonClient.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The daemon's side of the connection, already written: the replay, then "replayed".
QByteArray eventLog() {
    QByteArray log = R"({"type":"welcome","protocol":1,"features":["create","resume","session_edits","project_icons"]})"
                     "\n";
    QByteArray sessions = R"({"type":"sessions","sessions":[)";
    for (int i = 0; i < 100; ++i) {
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        if (i) sessions += ',';
        sessions +=
            R"({"id":")" + id + R"(","foreground":)" + QByteArray::number(1000 + i) +
            R"(,"process":{"name":"claude","executable":"/usr/local/bin/claude","arguments":["claude"]},"directory":"/home/u/src/p)" +
            QByteArray::number(i) + R"(","title":"claude"})";
        for (int n = 0; n < 20; ++n) {
            const QByteArray message =
                R"({"version":1,"agent":"claude","session":")" + id +
                R"("})"
                "\n" +
                R"({"session_id":"c)" + QByteArray::number(i) +
                R"(","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"make test"}})";
            log += R"({"type":"hook","data":")" + message.toBase64() +
                   R"(","at":1700000000000})"
                   "\n";
        }
        log += R"({"type":"title","session":")" + id +
               R"(","title":"make test"})"
               "\n";
    }
    log += sessions + "]}\n" +
           R"({"type":"replayed"})"
           "\n";
    return log;
}

const QByteArray& theLog() {
    static const QByteArray log = eventLog();
    return log;
}

// Chunks of 256 KiB, as a socket reader hands them over.
class ReplayStream final : public DaemonStream {
public:
    explicit ReplayStream(const QByteArray& log) {
        for (qsizetype at = 0; at < log.size(); at += 256 * 1024) chunks_.push_back(log.mid(at, 256 * 1024));
    }
    std::optional<QByteArray> receive() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
        if (chunks_.empty()) return std::nullopt;
        QByteArray chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }
    void send(QByteArray) override {}
    void sendAndWait(QByteArray) override {}
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    bool closed_ = false;
};

void connectToReady(benchmark::State& state) {
    for (auto _ : state) {
        Platform::FakeMainExecutor executor;
        DaemonClient client(std::make_shared<ReplayStream>(theLog()), executor);
        while (!client.isReady()) executor.runPosted();
        benchmark::DoNotOptimize(client.activities().size());
    }
    state.SetBytesProcessed(state.iterations() * theLog().size());
}
BENCHMARK(connectToReady)->Unit(benchmark::kMillisecond)->UseRealTime();

void plainLineReader(benchmark::State& state) {
    for (auto _ : state) {
        ReplayStream stream(theLog());
        stream.close();
        QByteArray buffer;
        qsizetype lines = 0;
        while (auto chunk = stream.receive()) {
            buffer.append(*chunk);
            qsizetype start = 0;
            for (qsizetype newline; (newline = buffer.indexOf('\n', start)) >= 0; start = newline + 1) ++lines;
            buffer.remove(0, start);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * theLog().size());
}
BENCHMARK(plainLineReader)->Unit(benchmark::kMillisecond);

}  // namespace
