#pragma once

// The machine link's wire form: the first line, length frames and the stream frames carried,
// encrypted, inside them.

#include "link/noise.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine_link {

enum class Mode { connect, pair };

inline constexpr std::string_view kConnectLine = "tolva/1 connect";
inline constexpr std::string_view kPairLine = "tolva/1 pair";
inline constexpr std::size_t kMaxFirstLine = 64;

std::string_view first_line(Mode mode);
NoisePattern pattern_for(Mode mode);
// The Noise prologue: the first line with its line feed.
Bytes prologue_for(Mode mode);

inline constexpr std::size_t kMaxFrame = 65535;
inline constexpr std::size_t kLengthPrefix = 2;
inline constexpr std::size_t kFrameHeader = 5;  // stream id and kind
// What one frame can carry of a stream, and what the responder sends at most.
inline constexpr std::size_t kMaxDataPayload = kMaxFrame - kTagSize - kFrameHeader;
inline constexpr std::size_t kResponderDataPayload = 32768;

// Time limits of the protocol.
inline constexpr std::chrono::seconds kResponderHandshakeLimit{10};
inline constexpr std::chrono::seconds kResponderIdleLimit{60};
inline constexpr std::chrono::seconds kPingInterval{15};
inline constexpr std::chrono::seconds kPingAnswerLimit{10};
inline constexpr std::chrono::seconds kPairingConnectLimit{5};
inline constexpr std::chrono::seconds kReconnectLimit{4};

// Reads the first line byte by byte, so that nothing after the line feed is consumed.
class FirstLineReader {
public:
    enum class Status { more, done, too_long, not_text, unknown };

    // Consumes bytes up to and including the line feed and gives how many it took.
    std::size_t feed(ByteView input);

    Status status() const { return status_; }
    Mode mode() const { return mode_; }
    // The line without its line feed (for the error that names an unknown line).
    const std::string& line() const { return line_; }

private:
    void finish();

    Status status_ = Status::more;
    Mode mode_ = Mode::connect;
    std::string line_;
};

// Cuts a byte stream into length frames. Bytes fed are kept until their frame is taken.
class FrameReader {
public:
    void feed(ByteView bytes);
    // The next complete frame, valid until the next call of `feed` or `next`.
    std::optional<std::span<std::uint8_t>> next();
    std::size_t buffered() const { return buffer_.size() - start_; }

private:
    Bytes buffer_;
    std::size_t start_ = 0;
};

// Appends one length frame holding `message` (at most kMaxFrame bytes).
void append_length_frame(Bytes& out, ByteView message);

enum class FrameKind : std::uint8_t { open = 1, data = 2, close = 3, ping = 4, pong = 5 };

struct StreamFrame {
    std::uint32_t stream = 0;
    std::uint8_t kind = 0;  // unknown kinds are carried so that receivers can ignore them
    ByteView payload;

    bool is(FrameKind k) const { return kind == static_cast<std::uint8_t>(k); }
};

// A decrypted plaintext as a stream frame; none when it is shorter than the header.
std::optional<StreamFrame> parse_stream_frame(ByteView plaintext);

// Appends the length frame of one stream frame, encrypted with `cipher`.
NoiseResult<> append_sealed_frame(Bytes& out, NoiseCipher& cipher, std::uint32_t stream, FrameKind kind,
                                  ByteView payload);

}  // namespace machine_link
