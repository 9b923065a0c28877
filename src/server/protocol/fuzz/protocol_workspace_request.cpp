#include "round_trip.h"
#include "server/protocol/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return decode_and_round_trip<protocol::WorkspaceRequest>(data, size);
}
