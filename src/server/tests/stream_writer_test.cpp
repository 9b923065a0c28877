// What a socket's writer can tell of its peer's reading, over a real socket pair.

#include "server/runtime/runtime.h"
#include "server/core/stream.h"

#include "TestSupport/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

using namespace server;

namespace {

std::size_t waiting_in(int fd) {
    int waiting = 0;
    ::ioctl(fd, SIOCOUTQ, &waiting);
    return static_cast<std::size_t>(waiting);
}

// A write far larger than the socket holds waits for room; meanwhile the writer's count of the
// peer's progress stands still while the peer reads nothing, and grows with each read.
TEST(StreamWriter, ThePeersProgressGrowsWithWhatItReadsWhileAWriteWaitsForRoom) {
    runtime::Runtime runtime(2, 1);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Both halves kept: the reader's holds `ends[0]`, which the test asks what waits in it.
    auto [reader, writer] = runtime.block_on(
        [](int fd) -> runtime::Task<std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>>> {
            UnixSocket socket(co_await runtime::asio::this_coro::executor);
            socket.assign(runtime::asio::local::stream_protocol(), fd);
            co_return split_socket(std::move(socket));
        }(ends[0]));
    const std::string bytes(4u << 20, 'x');
    std::atomic<int> written = -1;
    runtime::spawn(runtime.executor(),
                   [](ByteWriter& writer, const std::string& bytes, std::atomic<int>& written) -> runtime::Task<void> {
                       written = co_await writer.write_all(bytes);
                   }(*writer, bytes, written));
    ASSERT_TRUE(Testing::until([&] { return waiting_in(ends[0]) > 0 && writer->peer_progress(); }));

    const std::int64_t before = *writer->peer_progress();
    EXPECT_LE(*writer->peer_progress(), before) << "nothing was read: only a write moves it, down";
    std::string into(64u << 10, '\0');
    std::size_t read = 0;
    for (int reads = 0; reads < 4; ++reads) {
        const std::int64_t progress = *writer->peer_progress();
        const ssize_t n = ::recv(ends[1], into.data(), into.size(), 0);
        ASSERT_GT(n, 0);
        read += static_cast<std::size_t>(n);
        EXPECT_TRUE(Testing::until([&] { return *writer->peer_progress() > progress; })) << "read " << read;
    }
    EXPECT_GT(*writer->peer_progress(), before);

    while (read < bytes.size()) {
        const ssize_t n = ::recv(ends[1], into.data(), into.size(), 0);
        ASSERT_GT(n, 0);
        read += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(Testing::until([&] { return written != -1; }));
    EXPECT_EQ(written, 1);
    ::close(ends[1]);
}

}  // namespace
