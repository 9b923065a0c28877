/*
 * Round-trips workspace requests, the first byte choosing the tag to prepend.
 */
#include "round_trip.h"
#include "server/protocol/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_tagged<protocol::WorkspaceRequest>(data, size);
}
