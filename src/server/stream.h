#pragma once

// The two halves of a connection's byte stream, as the connection roles take them: a unix
// socket accepted by the daemon, or (later) a stream of the network link.

#include "server/runtime/runtime.h"

#include <boost/asio/local/stream_protocol.hpp>

#include <memory>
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
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes every byte; false when the connection failed.
    virtual runtime::Task<bool> write_all(std::string_view bytes) = 0;
    // Ends the sending side.
    virtual void shutdown() = 0;
};

// Splits a connected unix socket into a reader and a writer that may be used from
// different tasks (each half owns its own descriptor of the connection).
std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(UnixSocket socket);
std::pair<std::unique_ptr<ByteReader>, std::unique_ptr<ByteWriter>> split_socket(TcpSocket socket);

// Lines longer than this end the connection.
inline constexpr std::size_t max_line_bytes = 64u << 20;

struct Line {
    enum class Status { line, end, error, too_long };
    Status status = Status::end;
    std::string text;  // without its line feed
};

// A reader with an 8192-byte buffer; what it has read past a line stays for the next read.
class BufferedReader {
public:
    explicit BufferedReader(std::unique_ptr<ByteReader> inner) : inner_(std::move(inner)) {}

    // The next line. At the end of the stream the bytes after the last line feed, when
    // there are any, count as a line.
    runtime::Task<Line> read_line(std::size_t limit = max_line_bytes);
    // Buffered bytes first, then the stream (through the buffer when `into` is smaller).
    runtime::Task<ReadResult> read_some(std::span<char> into);

private:
    static constexpr std::size_t fill_bytes = 8192;
    runtime::Task<ReadResult> fill();
    std::unique_ptr<ByteReader> inner_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
};

}  // namespace server
