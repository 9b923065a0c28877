/*
 * Converts between raw bytes and the units the link exchanges. A connection begins with a text
 * line that selects the mode, and the mode in turn fixes the Noise pattern and prologue. After
 * that line, FrameReader cuts the input at two-byte lengths and parse_stream_frame splits a
 * decrypted frame into stream, kind and payload. In the other direction, append_length_frame wraps
 * a finished message, while append_sealed_frame builds and encrypts a stream frame directly in the
 * output buffer.
 */
#include "link/frames.h"

#include "base/utf8.h"

#include <cstring>
#include <stdexcept>

namespace machine_link {
namespace {

// Big-endian: 258 becomes 01 02. Higher bits are dropped, so callers check the size limit first.
void put_u16(std::uint8_t* out, std::size_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

std::string_view first_line(Mode mode) { return mode == Mode::connect ? kConnectLine : kPairLine; }

NoisePattern pattern_for(Mode mode) { return mode == Mode::connect ? NoisePattern::ik : NoisePattern::ikpsk2; }

Bytes prologue_for(Mode mode) {
    const auto line = first_line(mode);
    Bytes out(line.begin(), line.end());
    out.push_back('\n');
    return out;
}

// Stops as soon as the status leaves `more`, so later calls take nothing. The 65th byte without a
// line feed gives too_long; a line of exactly 64 is still accepted for checking.
std::size_t FirstLineReader::feed(ByteView input) {
    std::size_t used = 0;
    while (status_ == Status::more && used < input.size()) {
        const auto byte = input[used++];
        if (byte == '\n') {
            finish();
        } else {
            line_.push_back(static_cast<char>(byte));
            if (line_.size() > kMaxFirstLine) status_ = Status::too_long;
        }
    }
    return used;
}

void FirstLineReader::finish() {
    // The comparisons below are exact, so a carriage return before the line feed makes the line
    // unknown.
    if (!base::is_valid_utf8(line_)) {
        status_ = Status::not_text;
    } else if (line_ == kConnectLine) {
        status_ = Status::done, mode_ = Mode::connect;
    } else if (line_ == kPairLine) {
        status_ = Status::done, mode_ = Mode::pair;
    } else {
        status_ = Status::unknown;
    }
}

// Erasing only once the consumed part is at least half the buffer means a move never copies more
// bytes than were consumed. Either step can invalidate a span handed out by `next`.
void FrameReader::feed(ByteView bytes) {
    // Move what is left to the front before growing, so the buffer stays about one frame long.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// With 00 03 a b c buffered it returns the three bytes and moves `start_` by 5. The span is
// writable so that decryption can work in place. A length of zero yields an empty frame, which
// differs from no frame.
std::optional<std::span<std::uint8_t>> FrameReader::next() {
    if (buffered() < kLengthPrefix) return std::nullopt;
    const std::size_t length = (std::size_t{buffer_[start_]} << 8) | buffer_[start_ + 1];
    if (buffered() < kLengthPrefix + length) return std::nullopt;
    std::span<std::uint8_t> frame(buffer_.data() + start_ + kLengthPrefix, length);
    start_ += kLengthPrefix + length;
    return frame;
}

void append_length_frame(Bytes& out, ByteView message) {
    if (message.size() > kMaxFrame) throw std::length_error("message does not fit a length frame");
    const std::size_t at = out.size();
    out.resize(at + kLengthPrefix);
    put_u16(out.data() + at, message.size());
    out.insert(out.end(), message.begin(), message.end());
}

// The payload is a view into `plaintext` and lives no longer than it. A header of 00 00 00 01 02
// reads as stream 1, kind data.
std::optional<StreamFrame> parse_stream_frame(ByteView plaintext) {
    if (plaintext.size() < kFrameHeader) return std::nullopt;
    StreamFrame frame;
    frame.stream = (std::uint32_t{plaintext[0]} << 24) | (std::uint32_t{plaintext[1]} << 16) |
                   (std::uint32_t{plaintext[2]} << 8) | plaintext[3];
    frame.kind = plaintext[4];
    frame.payload = plaintext.subspan(kFrameHeader);
    return frame;
}

// Each call uses up one nonce of `cipher`, so frames must reach the peer in the order they were
// appended.
NoiseResult<> append_sealed_frame(Bytes& out, NoiseCipher& cipher, std::uint32_t stream, FrameKind kind,
                                  ByteView payload) {
    if (payload.size() > kMaxDataPayload) throw std::length_error("payload does not fit a frame");
    const std::size_t sealed = kFrameHeader + payload.size() + kTagSize;
    const std::size_t at = out.size();
    out.resize(at + kLengthPrefix + sealed);
    std::uint8_t* p = out.data() + at;
    // The length counts header, payload and tag, but not itself, and stays outside the encrypted
    // range. The largest payload brings it to exactly 65,535.
    put_u16(p, sealed);
    p[2] = static_cast<std::uint8_t>(stream >> 24);
    p[3] = static_cast<std::uint8_t>(stream >> 16);
    p[4] = static_cast<std::uint8_t>(stream >> 8);
    p[5] = static_cast<std::uint8_t>(stream);
    p[6] = static_cast<std::uint8_t>(kind);
    if (!payload.empty()) std::memcpy(p + kLengthPrefix + kFrameHeader, payload.data(), payload.size());
    if (auto ok = cipher.seal({p + kLengthPrefix, sealed}); !ok) {
        // Takes the half-built frame off again, so a failed seal leaves no plaintext in the
        // output.
        out.resize(at);
        return ok;
    }
    return {};
}

}  // namespace machine_link
