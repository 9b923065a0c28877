// Connecting a client to a daemon with 100 sessions and a full event log: the client's
// decoding and handling beside a reader that only splits lines (the floor).

#include "TestSupport/FakeMainExecutor.h"
#include "TolvaCore/Daemon/DaemonClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The daemon's side of the connection, already written: the replay, then "replayed".
QByteArray eventLog() {
    // The log is 2,103 lines: the welcome, 20 hooks and a title for each of 100 sessions, the
    // session list, and the closing "replayed".
    QByteArray log = R"({"type":"welcome","protocol":1,"features":["create","resume","session_edits","project_icons"]})"
                     "\n";
    // Built beside the log in the same loop, so that the list carries the ids the hooks and titles
    // refer to.
    QByteArray sessions = R"({"type":"sessions","sessions":[)";
    for (int i = 0; i < 100; ++i) {
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        if (i) sessions += ',';
        sessions +=
            R"({"id":")" + id + R"(","foreground":)" + QByteArray::number(1000 + i) +
            R"(,"process":{"name":"claude","executable":"/usr/local/bin/claude","arguments":["claude"]},"directory":"/home/u/src/p)" +
            QByteArray::number(i) + R"(","title":"claude"})";
        for (int n = 0; n < 20; ++n) {
            // A hook message is two JSON documents with a newline between them. Base64 keeps that
            // newline from splitting the log line that carries it.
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
    // Built once, since the ids are random: every later use gets the same bytes.
    static const QByteArray log = eventLog();
    return log;
}

// Chunks of 256 KiB, as a socket reader hands them over.
class ReplayStream final : public DaemonStream {
public:
    explicit ReplayStream(const QByteArray& log) { feed(log); }
    void feed(const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        // The cuts ignore line ends, so a reader has to keep an unfinished line for the next
        // chunk. 600 KiB, for example, becomes chunks of 256, 256 and 88 KiB.
        for (qsizetype at = 0; at < bytes.size(); at += 256 * 1024) chunks_.push_back(bytes.mid(at, 256 * 1024));
        changed_.notify_all();
    }
    std::optional<QByteArray> receive() override {
        std::unique_lock lock(mutex_);
        // Blocks until there is a chunk or the stream is closed. Chunks still queued at closing
        // are handed out first, and only then does the reader get the empty result.
        changed_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
        if (chunks_.empty()) return std::nullopt;
        QByteArray chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }
    void send(QByteArray bytes) override {
        std::lock_guard lock(mutex_);
        // Each send replaces the one before, so lastId has to be read before the next request goes
        // out.
        sent_ = std::move(bytes);
    }
    void sendAndWait(QByteArray bytes) override { send(std::move(bytes)); }
    bool isDrained() {
        std::lock_guard lock(mutex_);
        return chunks_.empty();
    }
    // The id of the last request sent.
    QByteArray lastId() {
        std::lock_guard lock(mutex_);
        // The searched text is 6 characters long, so start lands on the id's first character: in
        // {"id":"A1"} it is 7, and the closing quote at 9 gives a length of 2.
        const qsizetype start = sent_.indexOf(R"("id":")") + 6;
        return sent_.mid(start, sent_.indexOf('"', start) - start);
    }
    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Wakes a receive that is waiting with nothing queued, which would otherwise block for
        // good.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QByteArray> chunks_;
    bool closed_ = false;
    QByteArray sent_;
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
// Wall time, because the default CPU time covers only the benchmark's own thread and would miss
// work done on others.
BENCHMARK(connectToReady)->Unit(benchmark::kMillisecond)->UseRealTime();

// A chat shown asks for its 24 pasted pictures at once, and the daemon answers each with 16 MiB
// of base64, a picture of 8,000 pixels a side, read while the main thread was busy: the longest
// turn the main thread then takes to take them in ("turn_ms").
void pictureAnswers(benchmark::State& state) {
    constexpr int pictures = 24;
    // Base64 turns 3 bytes into 4 characters, so 12 MiB becomes the 16 MiB of one answer, and 24
    // answers make about 384 MiB.
    const QByteArray text = QByteArray(12 * 1024 * 1024, 'p').toBase64();
    for (auto _ : state) {
        Platform::FakeMainExecutor executor;
        auto stream =
            std::make_shared<ReplayStream>(R"({"type":"welcome","protocol":1,"features":["transcript_image"]})"
                                           "\n");
        DaemonClient client(stream, executor);
        while (!client.supports(QStringLiteral("transcript_image"))) executor.runPosted();
        std::vector<QFuture<std::optional<QByteArray>>> answers;
        QByteArray replies;
        for (int index = 0; index < pictures; ++index) {
            answers.push_back(client.transcriptImage(QUuid::createUuid(), QStringLiteral("/t.jsonl"), 0, index));
            // The answer must repeat the id the client chose for this request, so it is taken from
            // what was just sent.
            replies += R"({"type":"transcript_image","id":")" + stream->lastId() + R"(","data":")" + text + "\"}\n";
        }
        stream->feed(replies);
        // Read while the main thread was busy with something else: the answers wait together.
        while (!stream->isDrained()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // An empty queue shows only that the last chunk was taken, not that it was decoded, hence
        // the extra wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        double longest = 0;
        while (!std::ranges::all_of(answers, [](const auto& answer) { return answer.isFinished(); })) {
            const auto start = std::chrono::steady_clock::now();
            // The futures are checked between turns, so each measured span is one runPosted call
            // and the waits above stay out of it.
            executor.runPosted();
            const double turn =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, turn);
        }
        state.counters["turn_ms"] = longest;
    }
}
// The reported time includes the sleeps; the figure to compare is turn_ms.
BENCHMARK(pictureAnswers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void plainLineReader(benchmark::State& state) {
    for (auto _ : state) {
        ReplayStream stream(theLog());
        // Closed before reading: the queued chunks still come, and then the loop ends instead of
        // waiting.
        stream.close();
        QByteArray buffer;
        qsizetype lines = 0;
        while (auto chunk = stream.receive()) {
            buffer.append(*chunk);
            qsizetype start = 0;
            for (qsizetype newline; (newline = buffer.indexOf('\n', start)) >= 0; start = newline + 1) ++lines;
            // Keeps the unfinished line for the next chunk: "ab\ncd" counts one line and leaves
            // "cd".
            buffer.remove(0, start);
        }
        benchmark::DoNotOptimize(lines);
    }
    // The same bytes as in connectToReady, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * theLog().size());
}
BENCHMARK(plainLineReader)->Unit(benchmark::kMillisecond);

}  // namespace
