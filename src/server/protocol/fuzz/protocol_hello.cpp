/*
 * The first byte modulo four picks the role: 5 gives "attach".
 */
#include "round_trip.h"
#include "server/protocol/hello.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_tagged<protocol::Hello>(data, size);
}
