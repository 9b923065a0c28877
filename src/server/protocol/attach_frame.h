#pragma once

// The binary frames of an attach connection: a 5-byte header (type, little-endian 32-bit
// payload length) and the payload, back to back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace protocol {

inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::uint32_t kMaxFramePayload = 16 * 1024 * 1024;

// The alternatives of `AttachFrame`, complete before the variant that holds them.
namespace attach_frame {

struct Input {  // attach client: bytes typed by the user
    std::string bytes{};
    bool operator==(const Input&) const = default;
};
struct Resize {  // attach client: its window size
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool operator==(const Resize&) const = default;
};
struct Output {  // daemon: the screen replay, then live output
    std::string bytes{};
    bool operator==(const Output&) const = default;
};
struct Exit {  // daemon: the program's exit status, the last frame
    std::int32_t status = 0;
    bool operator==(const Exit&) const = default;
};
struct SessionSize {  // daemon: the session's new size
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    bool operator==(const SessionSize&) const = default;
};

}  // namespace attach_frame

struct AttachFrame {
    using Input = attach_frame::Input;
    using Resize = attach_frame::Resize;
    using Output = attach_frame::Output;
    using Exit = attach_frame::Exit;
    using SessionSize = attach_frame::SessionSize;

    std::variant<Input, Resize, Output, Exit, SessionSize> value;

    // Header and payload in one buffer.
    std::string encode() const;
    // The frame of a type byte and its whole payload; Input and Output keep the buffer itself.
    static base::Result<AttachFrame> decode(std::uint8_t type, std::string payload);

    bool operator==(const AttachFrame&) const = default;
};

struct FrameHeader {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
};

// Reads a header; a length above the limit fails with "帧太大：<length>".
base::Result<FrameHeader> parse_frame_header(std::span<const std::uint8_t, kFrameHeaderSize> header);

// A payload that grows with what has arrived, so that a header announcing a large frame
// costs nothing until its bytes come.
class PayloadBuffer {
public:
    explicit PayloadBuffer(std::uint32_t length) : length_(length) {}

    bool complete() const { return bytes_.size() == length_; }
    // Room for the next piece, at most `kPayloadPiece` bytes; the caller fills all of it.
    std::span<char> next_piece();
    std::string take() { return std::move(bytes_); }

    static constexpr std::size_t kPayloadPiece = 64 * 1024;

private:
    std::uint32_t length_;
    std::string bytes_{};
};

// A blocking reader over a descriptor with a buffer of its own, so that the attach reply
// line and the frames after it come from one stream.
class BufferedReader {
public:
    explicit BufferedReader(int fd, std::size_t capacity = 8192) : fd_(fd), buffer_(capacity) {}

    // Fills `out` completely. False at end of stream (with `filled` saying how much arrived).
    base::Result<bool> read_exact(std::span<char> out, std::size_t* filled = nullptr);
    // One line without its line feed; none at end of stream before a line feed. A line
    // longer than `max` bytes fails.
    base::Result<std::optional<std::string>> read_line(std::size_t max);

private:
    base::Result<bool> fill();

    int fd_;
    std::vector<char> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

struct EndOfStream {
    bool operator==(const EndOfStream&) const = default;
};

// One frame, or the end of the stream at a frame boundary (or inside a header). An end of
// stream inside a payload is an error.
base::Result<std::variant<AttachFrame, EndOfStream>> read_frame(BufferedReader& reader);

// Writes the whole encoded frame in one write-all; the caller serialises writers.
base::Result<> write_frame(int fd, const AttachFrame& frame);

}  // namespace protocol
