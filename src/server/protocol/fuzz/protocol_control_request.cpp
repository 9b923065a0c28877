/*
 * The first byte picks a request tag; whatever decodes must round-trip.
 */
#include "round_trip.h"
#include "server/protocol/control_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_tagged<protocol::ControlRequest>(data, size);
}
