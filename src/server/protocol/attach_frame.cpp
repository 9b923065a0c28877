#include "server/protocol/attach_frame.h"

#include "server/protocol/file_io.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace protocol {

namespace {

constexpr std::uint8_t kInput = 1;
constexpr std::uint8_t kResize = 2;
constexpr std::uint8_t kOutput = 3;
constexpr std::uint8_t kExit = 4;
constexpr std::uint8_t kSessionSize = 5;

void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint16_t get_u16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string frame(std::uint8_t type, std::size_t length) {
    std::string out;
    out.reserve(kFrameHeaderSize + length);
    out += static_cast<char>(type);
    put_u32(out, static_cast<std::uint32_t>(length));
    return out;
}

std::string with_payload(std::uint8_t type, const std::string& payload) {
    std::string out = frame(type, payload.size());
    out += payload;
    return out;
}

base::Error unknown_frame(std::uint8_t type) { return base::Error("认不得的帧：" + std::to_string(type)); }

}  // namespace

std::string AttachFrame::encode() const {
    struct Encode {
        std::string operator()(const Input& f) const { return with_payload(kInput, f.bytes); }
        std::string operator()(const Output& f) const { return with_payload(kOutput, f.bytes); }
        std::string operator()(const Resize& f) const {
            std::string out = frame(kResize, 8);
            put_u16(out, f.cols);
            put_u16(out, f.rows);
            put_u16(out, f.width);
            put_u16(out, f.height);
            return out;
        }
        std::string operator()(const Exit& f) const {
            std::string out = frame(kExit, 4);
            put_u32(out, static_cast<std::uint32_t>(f.status));
            return out;
        }
        std::string operator()(const SessionSize& f) const {
            std::string out = frame(kSessionSize, 4);
            put_u16(out, f.cols);
            put_u16(out, f.rows);
            return out;
        }
    };
    return std::visit(Encode{}, value);
}

base::Result<AttachFrame> AttachFrame::decode(std::uint8_t type, std::string payload) {
    switch (type) {
    case kInput: return AttachFrame{Input{std::move(payload)}};
    case kOutput: return AttachFrame{Output{std::move(payload)}};
    case kResize:
        if (payload.size() != 8) break;
        return AttachFrame{Resize{get_u16(payload, 0), get_u16(payload, 2), get_u16(payload, 4), get_u16(payload, 6)}};
    case kExit:
        if (payload.size() != 4) break;
        return AttachFrame{
            Exit{static_cast<std::int32_t>(get_u32(reinterpret_cast<const unsigned char*>(payload.data())))}};
    case kSessionSize:
        if (payload.size() != 4) break;
        return AttachFrame{SessionSize{get_u16(payload, 0), get_u16(payload, 2)}};
    default: break;
    }
    return base::fail(unknown_frame(type));
}

base::Result<FrameHeader> parse_frame_header(std::span<const std::uint8_t, kFrameHeaderSize> header) {
    const std::uint32_t length = get_u32(header.data() + 1);
    if (length > kMaxFramePayload) return base::fail("帧太大：" + std::to_string(length));
    return FrameHeader{header[0], length};
}

std::span<char> PayloadBuffer::next_piece() {
    const std::size_t had = bytes_.size();
    bytes_.resize(had + std::min<std::size_t>(length_ - had, kPayloadPiece));
    return std::span<char>(bytes_).subspan(had);
}

base::Result<bool> BufferedReader::fill() {
    begin_ = 0;
    end_ = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) return false;
        if (errno != EINTR) return base::fail(base::Error::os(errno));
    }
}

base::Result<bool> BufferedReader::read_exact(std::span<char> out, std::size_t* filled) {
    std::size_t done = 0;
    auto report = [&] {
        if (filled) *filled = done;
    };
    const std::size_t buffered = std::min(end_ - begin_, out.size());
    std::memcpy(out.data(), buffer_.data() + begin_, buffered);
    begin_ += buffered;
    done = buffered;
    while (done < out.size()) {
        const std::size_t want = out.size() - done;
        if (want >= buffer_.size()) {
            // Large remainders go straight into the caller's buffer.
            const ssize_t n = ::read(fd_, out.data() + done, want);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                report();
                return false;
            }
            if (errno == EINTR) continue;
            report();
            return base::fail(base::Error::os(errno));
        }
        auto more = fill();
        if (!more || !*more) {
            report();
            return more;
        }
        const std::size_t take = std::min(end_ - begin_, want);
        std::memcpy(out.data() + done, buffer_.data() + begin_, take);
        begin_ += take;
        done += take;
    }
    report();
    return true;
}

base::Result<std::optional<std::string>> BufferedReader::read_line(std::size_t max) {
    std::string line;
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : end_ - begin_;
        if (line.size() + take > max) return base::fail("行太长");
        line.append(start, take);
        begin_ += take;
        if (newline) {
            ++begin_;
            return std::optional<std::string>(std::move(line));
        }
        auto more = fill();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return std::optional<std::string>();
    }
}

base::Result<std::variant<AttachFrame, EndOfStream>> read_frame(BufferedReader& reader) {
    std::array<std::uint8_t, kFrameHeaderSize> header{};
    auto got = reader.read_exact(std::span<char>(reinterpret_cast<char*>(header.data()), header.size()));
    if (!got) return std::unexpected(std::move(got.error()));
    if (!*got) return EndOfStream{};
    auto parsed = parse_frame_header(header);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    PayloadBuffer payload(parsed->length);
    while (!payload.complete()) {
        got = reader.read_exact(payload.next_piece());
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) return base::fail("failed to fill whole buffer");
    }
    auto frame = AttachFrame::decode(parsed->type, payload.take());
    if (!frame) return std::unexpected(std::move(frame.error()));
    return std::move(*frame);
}

base::Result<> write_frame(int fd, const AttachFrame& frame) { return write_all(fd, frame.encode()); }

}  // namespace protocol
