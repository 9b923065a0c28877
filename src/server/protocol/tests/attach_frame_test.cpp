/*
 * Checks the binary frames of an attached session: a type byte, a four-byte little-endian payload
 * length, then the payload. Expected bytes are written out by hand, so encode() and read_frame()
 * are checked against the format and not merely against each other. Stream sends bytes through a
 * real socket pair and then closes it, which lets the tests tell a complete frame, a cut one and
 * the end of the stream apart. read_error() reduces a failed read to its message.
 */
#include "server/protocol/attach_frame.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace protocol;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    // Appending one char at a time keeps zero bytes, which a C string would end at.
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A stream holding exactly `content`, then its end.
class Stream {
public:
    // The writer works on its own copy of `content`, because callers pass temporaries that may be
    // gone before the thread ends.
    explicit Stream(const std::string& content) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        read_ = fds[0];
        // A writer thread, so that contents larger than the socket buffer do not block.
        writer_ = std::thread([fd = fds[1], content] {
            std::size_t done = 0;
            while (done < content.size()) {
                const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    }
    ~Stream() {
        // Joining comes before closing the read end: a write to a socket whose peer is closed
        // raises SIGPIPE. Content larger than the socket buffer therefore has to be read before
        // the Stream goes away.
        writer_.join();
        ::close(read_);
    }
    int fd() const { return read_; }

private:
    int read_ = -1;
    std::thread writer_;
};

std::string read_error(const std::string& content) {
    Stream stream(content);
    BufferedReader reader(stream.fd());
    auto result = read_frame(reader);
    return result ? "no error" : result.error().text();
}

}  // namespace

// Multi-byte fields are little-endian: 0x1234 in a Resize is sent as 0x34 0x12, and Exit{-1} as
// four 0xFF bytes.
TEST(AttachFrame, EncodesAsTheProtocolSays) {
    const struct {
        AttachFrame frame;
        std::string encoded;
    } cases[] = {
        {AttachFrame{AttachFrame::Input{""}}, bytes({1, 0, 0, 0, 0})},
        {AttachFrame{AttachFrame::Resize{80, 24, 0, 0}}, bytes({2, 8, 0, 0, 0, 0x50, 0, 0x18, 0, 0, 0, 0, 0})},
        {AttachFrame{AttachFrame::Exit{-1}}, bytes({4, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
        {AttachFrame{AttachFrame::SessionSize{120, 40}}, bytes({5, 4, 0, 0, 0, 0x78, 0, 0x28, 0})},
        {AttachFrame{AttachFrame::Output{"hi"}}, bytes({3, 2, 0, 0, 0, 'h', 'i'})},
        {AttachFrame{AttachFrame::Resize{0x1234, 1, 0xFFFF, 2}},
         bytes({2, 8, 0, 0, 0, 0x34, 0x12, 1, 0, 0xFF, 0xFF, 2, 0})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.frame.encode(), c.encoded);
        // The same bytes read back to the same frame, through a real stream.
        Stream stream(c.encoded);
        BufferedReader reader(stream.fd());
        auto read = read_frame(reader);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(std::get<AttachFrame>(*read), c.frame);
        // A second read must find the end, which shows that the first one consumed the whole
        // frame.
        auto end = read_frame(reader);
        ASSERT_TRUE(end);
        EXPECT_TRUE(std::holds_alternative<EndOfStream>(*end));
    }
}

TEST(AttachFrame, RefusesUnknownTypesAndWrongLengths) {
    // A known type with a wrong length gets the same error as an unknown type, and the message
    // carries the type, not the length: Resize needs 8 bytes and has 7 here.
    EXPECT_EQ(read_error(bytes({2, 7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7})), "认不得的帧：2");
    EXPECT_EQ(read_error(bytes({0, 0, 0, 0, 0})), "认不得的帧：0");
    EXPECT_EQ(read_error(bytes({9, 3, 0, 0, 0, 1, 2, 3})), "认不得的帧：9");
    EXPECT_EQ(read_error(bytes({4, 5, 0, 0, 0, 1, 2, 3, 4, 5})), "认不得的帧：4");
    EXPECT_EQ(read_error(bytes({5, 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})), "认不得的帧：5");
    // The length is 1 + 1 * 16777216 = 16777217, one past the limit. No payload follows, so the
    // refusal has to come from the header alone.
    EXPECT_EQ(read_error(bytes({3, 1, 0, 0, 1})), "帧太大：16777217");
    EXPECT_EQ(read_error(bytes({3, 0xFF, 0xFF, 0xFF, 0xFF})), "帧太大：4294967295");
}

TEST(AttachFrame, EndsOfStream) {
    for (int header_bytes = 0; header_bytes < 5; ++header_bytes) {
        // A header cut after 1 to 4 bytes still counts as the end of the stream, whereas a payload
        // cut short, as below, is an error.
        Stream stream(bytes({3, 10, 0, 0, 0}).substr(0, header_bytes));
        BufferedReader reader(stream.fd());
        auto read = read_frame(reader);
        ASSERT_TRUE(read) << header_bytes;
        EXPECT_TRUE(std::holds_alternative<EndOfStream>(*read)) << header_bytes;
    }
    EXPECT_EQ(read_error(bytes({3, 10, 0, 0, 0, 'a', 'b', 'c', 'd'})), "failed to fill whole buffer");
}

TEST(AttachFrame, LargestPayloadIsRead) {
    const std::string payload(kMaxFramePayload, 'x');
    const std::string encoded = AttachFrame{AttachFrame::Output{payload}}.encode();
    // Length bytes 0, 0, 0, 1 are 16777216, so the limit itself is still allowed.
    ASSERT_EQ(encoded.substr(0, 5), bytes({3, 0, 0, 0, 1}));
    Stream stream(encoded + AttachFrame{AttachFrame::Exit{3}}.encode());
    BufferedReader reader(stream.fd());
    auto big = read_frame(reader);
    ASSERT_TRUE(big) << big.error().text();
    EXPECT_EQ(std::get<AttachFrame::Output>(std::get<AttachFrame>(*big).value).bytes.size(), kMaxFramePayload);
    auto exit = read_frame(reader);
    ASSERT_TRUE(exit);
    EXPECT_EQ(std::get<AttachFrame>(*exit), AttachFrame{AttachFrame::Exit{3}});
}

TEST(AttachFrame, ReplyLineThenFramesFromOneBuffer) {
    Stream stream("{\"type\":\"attached\",\"created\":false}\n" + AttachFrame{AttachFrame::Output{"$ "}}.encode());
    // Line and frame must come from the same reader: bytes it has buffered past the newline are no
    // longer in the socket for another one.
    BufferedReader reader(stream.fd());
    auto line = reader.read_line(1 << 16);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, std::optional<std::string>("{\"type\":\"attached\",\"created\":false}"));
    auto frame = read_frame(reader);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<AttachFrame>(*frame), AttachFrame{AttachFrame::Output{"$ "}});
}

TEST(AttachFrame, WriteFrameSendsTheWholeFrame) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    const AttachFrame frame{AttachFrame::Input{std::string(300000, 'k')}};
    // 300000 bytes may not fit in the socket buffer, so writing and reading have to run at the
    // same time.
    std::thread writer([&] {
        EXPECT_TRUE(write_frame(fds[1], frame));
        ::close(fds[1]);
    });
    BufferedReader reader(fds[0]);
    auto read = read_frame(reader);
    // Joined before the ASSERT below, which returns on failure: destroying a joinable std::thread
    // ends the process.
    writer.join();
    ::close(fds[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<AttachFrame>(*read), frame);
}
