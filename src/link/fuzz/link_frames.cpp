// Feeds arbitrary bytes through the first-line reader and the frame reader, cut into arbitrary
// pieces, and every frame through decryption and stream-frame parsing. The input's own frames
// are also sealed first, so that parsing sees arbitrary plaintexts.
#include "link/frames.h"

#include <cstddef>
#include <cstdint>

using namespace machine_link;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 97;
    const ByteView input(data + 1, size - 1);

    FirstLineReader line;
    const std::size_t used = line.feed(input);
    if (used > input.size() || line.line().size() > kMaxFirstLine + 1) __builtin_trap();

    const Key key{7};
    NoiseCipher sealer(key), opener(key), stranger(key);
    FrameReader plain_frames;
    plain_frames.feed(input);
    Bytes sealed_stream;
    while (auto frame = plain_frames.next()) {
        if (frame->size() >= kFrameHeader + kTagSize) {
            Bytes buffer(frame->begin(), frame->end() - kTagSize);
            buffer.resize(frame->size());
            if (sealer.seal(buffer)) append_length_frame(sealed_stream, buffer);
        }
    }

    for (ByteView stream : {input, ByteView(sealed_stream)}) {
        FrameReader reader;
        std::size_t total = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(stream.subspan(at, std::min(piece, stream.size() - at)));
            while (auto frame = reader.next()) {
                total += kLengthPrefix + frame->size();
                NoiseCipher& cipher = stream.data() == input.data() ? stranger : opener;
                if (auto plain = cipher.open(*frame)) {
                    if (auto parsed = parse_stream_frame(*plain)) {
                        if (parsed->payload.size() + kFrameHeader != plain->size()) __builtin_trap();
                    }
                }
            }
        }
        if (total + reader.buffered() != stream.size()) __builtin_trap();
    }
    return 0;
}
