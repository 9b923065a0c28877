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

#include <sys/types.h>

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

// Whose a connection is: a device's, or one local process's.
std::string connection_party(const std::optional<std::string>& origin, std::optional<pid_t> local_peer);

// Where a reader's buffer counts: in its party's room, then in the budget of every connection.
// A party's connections (a program's, a device's) hold long lines one at a time there: one that
// begins a long line while another of its party holds one waits until that one is done, so
// that a party holds at most one line at its bound however many connections it opens, and
// others' lines are not kept waiting by it.
struct BufferRoom {
    runtime::Budget* all = nullptr;
    std::shared_ptr<runtime::Budget> party;
};

// What one holder counts in a buffer room, given back when it goes.
class RoomCount {
public:
    explicit RoomCount(BufferRoom room) : room_(std::move(room)) {}
    ~RoomCount() { count(0); }
    RoomCount(const RoomCount&) = delete;
    RoomCount& operator=(const RoomCount&) = delete;

    // Waits until the party's room, or the budget of every connection, counts `bytes` for it.
    runtime::Task<void> reach_in_party(std::size_t bytes);
    runtime::Task<void> reach_in_all(std::size_t bytes);
    // Counts `bytes` in both, without waiting.
    void count(std::size_t bytes);
    const BufferRoom& room() const { return room_; }

private:
    BufferRoom room_;
    std::size_t party_ = 0;
    std::size_t all_ = 0;
};

struct Line {
    enum class Status { line, end, error, too_long };
    Status status = Status::end;
    std::string text;  // without its line feed
};

// A reader with an 8192-byte buffer; what it has read past a line stays for the next read.
// With a room, the buffer takes its share before it grows, and the stream is not read
// while there is none: a wait for the party's room is no stall of its sender.
class BufferedReader {
public:
    explicit BufferedReader(std::unique_ptr<ByteReader> inner, BufferRoom room = {},
                            std::chrono::steady_clock::duration stall_limit = line_stall_limit)
        : inner_(std::move(inner)), counted_(std::move(room)), stall_limit_(stall_limit) {}
    BufferedReader(const BufferedReader&) = delete;
    BufferedReader& operator=(const BufferedReader&) = delete;

    // The next line. At the end of the stream the bytes after the last line feed, when
    // there are any, count as a line.
    runtime::Task<Line> read_line(std::size_t limit = max_line_bytes);
    // Buffered bytes first, then the stream (through the buffer when `into` is smaller).
    runtime::Task<ReadResult> read_some(std::span<char> into);
    void move_to(const runtime::Executor& executor) { inner_->move_to(executor); }
    // Where the reader counts, for what is read past its buffer.
    const BufferRoom& room() const { return counted_.room(); }

private:
    static constexpr std::size_t fill_bytes = 8192;
    runtime::Task<ReadResult> fill();
    // What the next fill reads, and the room its buffer then counts.
    std::size_t next_chunk() const;
    std::size_t grown_for(std::size_t chunk) const;
    // Waits for the party's room for the next fill.
    runtime::Task<void> take_party_room();
    // Drops what was taken and lets go of room a long line needed.
    void compact();
    static std::size_t counted_size(std::size_t capacity);
    std::unique_ptr<ByteReader> inner_;
    RoomCount counted_;
    std::chrono::steady_clock::duration stall_limit_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
};

}  // namespace server
