// The payloads of both handshake messages come from the other end; neither reader may fail
// on any input other than by refusing it.
#include "link/payloads.h"

#include <cstddef>
#include <cstdint>

using namespace machine_link;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView input(data, size);
    if (auto hello = decode_device_hello(input)) {
        auto again = decode_device_hello(encode_device_hello(*hello));
        if (!again || again->offer != hello->offer) __builtin_trap();
    }
    if (auto welcome = decode_welcome(input)) (void)encode_welcome(*welcome);
    return 0;
}
