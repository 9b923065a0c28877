/*
 * Puts the input in an in-memory file, rewinds it and reads frames until an error or the end of
 * the stream. Each frame is encoded, then decoded again from its first byte and what follows the
 * header, and a failure or difference traps.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "server/protocol/attach_frame.h"

// Reads frames from the input as a stream; every frame read must encode back to what decodes to it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("frames", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return 0;
    }
    protocol::BufferedReader reader(fd, 64);
    for (;;) {
        auto read = protocol::read_frame(reader);
        if (!read || std::holds_alternative<protocol::EndOfStream>(*read)) break;
        const auto& frame = std::get<protocol::AttachFrame>(*read);
        const std::string encoded = frame.encode();
        // Checked first, as encoded[0] and substr below rely on the header being there.
        if (encoded.size() < protocol::kFrameHeaderSize) __builtin_trap();
        auto again = protocol::AttachFrame::decode(static_cast<std::uint8_t>(encoded[0]),
                                                   encoded.substr(protocol::kFrameHeaderSize));
        if (!again || !(*again == frame)) __builtin_trap();
    }
    ::close(fd);
    return 0;
}
