/*
 * Decodes arbitrary bytes and drops the result, so a decoding error is a normal outcome.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/protocol/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)protocol::Incoming::deserialize(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
