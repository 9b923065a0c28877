// Lines of a connection's buffered reader, over a real socket pair.

#include "server/runtime/runtime.h"
#include "server/stream.h"

#include <gtest/gtest.h>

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
