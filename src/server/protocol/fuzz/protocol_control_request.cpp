#include "round_trip.h"
#include "server/protocol/control_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return decode_and_round_trip<protocol::ControlRequest>(data, size);
}
