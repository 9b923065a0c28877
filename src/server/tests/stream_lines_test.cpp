// Lines of a connection's buffered reader, over a real socket pair.

#include "server/runtime/runtime.h"
#include "server/core/stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace server;

namespace {

// Sends `bytes`, closes the sending side, and reads every line the reader gives.
std::vector<Line> lines_of(const std::string& bytes, std::size_t limit = max_line_bytes) {
    static runtime::Runtime runtime(1, 1);
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    (void)::write(ends[1], bytes.data(), bytes.size());
    ::close(ends[1]);
    return runtime.block_on([](int fd, std::size_t limit) -> runtime::Task<std::vector<Line>> {
        UnixSocket socket(co_await runtime::asio::this_coro::executor);
        socket.assign(runtime::asio::local::stream_protocol(), fd);
        auto halves = split_socket(std::move(socket));
        BufferedReader reader(std::move(halves.first));
        std::vector<Line> lines;
        for (;;) {
            Line line = co_await reader.read_line(limit);
            const bool last = line.status != Line::Status::line;
            lines.push_back(std::move(line));
            if (last) co_return lines;
        }
    }(ends[0], limit));
}

}  // namespace

TEST(StreamLines, SplitsAtLineFeedsAndKeepsTheRestForTheEnd) {
    const auto lines = lines_of("one\ntwo\r\nthree\r\r\nlast");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "one");
    EXPECT_EQ(lines[1].text, "two\r");  // the control loop drops one carriage return
    EXPECT_EQ(lines[2].text, "three\r\r");
    EXPECT_EQ(lines[3].text, "last");
    EXPECT_EQ(lines[4].status, Line::Status::end);
}

TEST(StreamLines, ALineOverTheLimitIsRefused) {
    const auto lines = lines_of(std::string(20000, 'x') + "\nnext\n", 10000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].status, Line::Status::too_long);
    const auto fits = lines_of(std::string(10000, 'x') + "\n", 10000);
    EXPECT_EQ(fits[0].text.size(), 10000u);
}

namespace {

// A reader over one end of a socket pair; the test writes to the other end.
struct Pair {
    int writer = -1;
    std::unique_ptr<BufferedReader> reader;
};

runtime::Task<Pair> reader_pair(BufferRoom room, std::chrono::milliseconds stall_limit) {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    UnixSocket socket(co_await runtime::asio::this_coro::executor);
    socket.assign(runtime::asio::local::stream_protocol(), ends[0]);
    auto halves = split_socket(std::move(socket));
    co_return Pair{ends[1], std::make_unique<BufferedReader>(std::move(halves.first), std::move(room), stall_limit)};
}

void send_all(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

TEST(StreamLines, ReadersWaitForRoomInTheirSharedBudget) {
    runtime::Runtime runtime(2, 1);
    runtime::Budget budget(4u << 20);
    auto first = runtime.block_on(reader_pair({&budget, nullptr}, std::chrono::minutes(5)));
    auto second = runtime.block_on(reader_pair({&budget, nullptr}, std::chrono::minutes(5)));
    std::promise<Line> first_line, second_line;
    std::atomic<bool> first_ended{false};
    runtime::spawn(runtime.executor(), [](BufferedReader& reader, std::promise<Line>& out) -> runtime::Task<void> {
        out.set_value(co_await reader.read_line());
    }(*first.reader, first_line));
    // The first line takes most of the budget and is not finished yet.
    send_all(first.writer, std::string(2560u << 10, 'a'));
    for (int i = 0; i < 24000 && budget.used() < (2560u << 10); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(budget.used(), 2560u << 10);

    runtime::spawn(
        runtime.executor(),
        [](BufferedReader& reader, std::promise<Line>& out, std::atomic<bool>& ended) -> runtime::Task<void> {
            Line line = co_await reader.read_line();
            EXPECT_TRUE(ended.load()) << "the second line did not wait for room";
            out.set_value(std::move(line));
        }(*second.reader, second_line, first_ended));
    std::thread sender([&] { send_all(second.writer, std::string(1536u << 10, 'b') + "\n"); });
    first_ended = true;
    send_all(first.writer, "\n");
    EXPECT_EQ(first_line.get_future().get().text.size(), 2560u << 10);
    EXPECT_EQ(second_line.get_future().get().text.size(), 1536u << 10);
    sender.join();
    EXPECT_LE(budget.used(), 4u << 20);
    first.reader.reset();
    second.reader.reset();
    EXPECT_EQ(budget.used(), 0u);
    ::close(first.writer);
    ::close(second.writer);
}

TEST(StreamLines, ALineThatStopsHalfWayEndsTheReadButSilenceBetweenLinesDoesNot) {
    runtime::Runtime runtime(1, 1);
    auto pair = runtime.block_on(reader_pair({}, std::chrono::milliseconds(200)));
    // Nothing yet for longer than the limit, then a whole line: it is read.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        send_all(pair.writer, "whole\nhalf");
    });
    auto read = [&] { return runtime.block_on(pair.reader->read_line()); };
    EXPECT_EQ(read().text, "whole");
    // The half line never ends: the read gives up.
    EXPECT_EQ(read().status, Line::Status::error);
    late.join();
    pair.reader.reset();
    ::close(pair.writer);
}

// Readers of one party hold long lines one at a time: the second waits for the first's room
// longer than its stall limit, and that wait is no stall of its sender.
TEST(StreamLines, AReaderWaitingForItsPartysRoomIsNotStalled) {
    runtime::Runtime runtime(2, 1);
    const auto party = std::make_shared<runtime::Budget>(max_line_bytes);
    constexpr auto stall_limit = std::chrono::milliseconds(200);
    auto first = runtime.block_on(reader_pair({nullptr, party}, std::chrono::minutes(5)));
    auto second = runtime.block_on(reader_pair({nullptr, party}, stall_limit));
    std::promise<Line> first_line, second_line;
    auto read = [](BufferedReader& reader, std::promise<Line>& out) -> runtime::Task<void> {
        out.set_value(co_await reader.read_line());
    };
    runtime::spawn(runtime.executor(), read(*first.reader, first_line));
    send_all(first.writer, std::string(256u << 10, 'a'));
    for (int i = 0; i < 24000 && party->used() < (256u << 10); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(party->used(), 256u << 10);

    runtime::spawn(runtime.executor(), read(*second.reader, second_line));
    std::thread sender([&] { send_all(second.writer, std::string(128u << 10, 'b') + "\n"); });
    // The second line waits for the room past its stall limit before the first one ends.
    std::this_thread::sleep_for(3 * stall_limit);
    send_all(first.writer, "\n");
    EXPECT_EQ(first_line.get_future().get().text.size(), 256u << 10);
    const Line line = second_line.get_future().get();
    EXPECT_EQ(line.status, Line::Status::line);
    EXPECT_EQ(line.text.size(), 128u << 10);
    sender.join();
    first.reader.reset();
    second.reader.reset();
    EXPECT_EQ(party->used(), 0u);
    ::close(first.writer);
    ::close(second.writer);
}
