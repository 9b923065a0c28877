#pragma once

// The two halves of a connection's byte stream, as the connection roles take them: a unix
// socket accepted by the daemon, or (later) a stream of the network link.

#include "server/runtime/channels.h"

#include <boost/asio/local/stream_protocol.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace server {

using UnixSocket = boost::asio::local::stream_protocol::socket;
using TcpSocket = boost::asio::ip::tcp::socket;

struct ReadResult {
    std::size_t count = 0;  // 0 without error: the end of the stream
    boost::system::error_code error;
};

class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual runtime::Task<ReadResult> read_some(std::span<char> into) = 0;
    // Lets the stream's waits complete on `executor`'s worker from now on, so that a task
    // there reading it is woken on its own thread. Nothing may be pending on it.
    virtual void move_to(const runtime::Executor&) {}
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes every byte; false when the connection failed.
    virtual runtime::Task<bool> write_all(std::string_view bytes) = 0;
    // Ends the sending side.
    virtual void shutdown() = 0;
    // A count that grows whenever the peer takes some of what was written, and only then, where
    // the stream can tell: a write waiting for room says nothing of how the peer reads meanwhile.
    virtual std::optional<std::int64_t> peer_progress() { return std::nullopt; }
    // As ByteReader::move_to.
    virtual void move_to(const runtime::Executor&) {}
};

// Splits a connected unix socket into a reader and a writer that may be used from
// different tasks (each half owns its own descriptor of the connection).
std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(UnixSocket socket);
std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(TcpSocket socket);

// Lines longer than this end the connection.
inline constexpr std::size_t max_line_bytes = 64u << 20;
// What the buffers of every connection may hold together.
inline constexpr std::size_t connection_buffers_limit = 256u << 20;
// A connection's buffers count in that budget only past this size, so that hellos, short
// requests and keystrokes are read even while long lines fill it.
inline constexpr std::size_t uncounted_buffer_bytes = 32u << 10;
// A line begun and not ended whose connection brings nothing more for this long ends it.
inline constexpr std::chrono::seconds line_stall_limit{30};
// A piece of a write (64 KiB to a control connection, a frame to an attach one) that the peer
// does not take within this long ends the connection.
inline constexpr std::chrono::seconds write_stall_limit{30};

struct Line {
    enum class Status { line, end, error, too_long };
    Status status = Status::end;
    std::string text;  // without its line feed
};

// A reader with an 8192-byte buffer; what it has read past a line stays for the next read.
// With a budget, the buffer takes its share before it grows, and the stream is not read
// while there is no room.
class BufferedReader {
public:
    explicit BufferedReader(std::unique_ptr<ByteReader> inner, runtime::Budget* budget = nullptr,
                            std::chrono::steady_clock::duration stall_limit = line_stall_limit)
        : inner_(std::move(inner)), budget_(budget), stall_limit_(stall_limit) {}
    ~BufferedReader();
    BufferedReader(const BufferedReader&) = delete;
    BufferedReader& operator=(const BufferedReader&) = delete;

    // The next line. At the end of the stream the bytes after the last line feed, when
    // there are any, count as a line.
    runtime::Task<Line> read_line(std::size_t limit = max_line_bytes);
    // Buffered bytes first, then the stream (through the buffer when `into` is smaller).
    runtime::Task<ReadResult> read_some(std::span<char> into);
    void move_to(const runtime::Executor& executor) { inner_->move_to(executor); }

private:
    static constexpr std::size_t fill_bytes = 8192;
    runtime::Task<ReadResult> fill();
    // Drops what was taken and lets go of room a long line needed.
    void compact();
    // Makes the budget's count match what the buffer holds.
    void recount();
    static std::size_t counted_size(std::size_t capacity);
    std::unique_ptr<ByteReader> inner_;
    runtime::Budget* budget_;
    std::chrono::steady_clock::duration stall_limit_;
    std::size_t counted_ = 0;  // of the budget
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
};

}  // namespace server
