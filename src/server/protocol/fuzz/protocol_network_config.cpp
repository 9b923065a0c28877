/*
 * Round-trips the whole input as text, with no byte spent on a tag.
 */
#include "round_trip.h"
#include "server/protocol/network_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_round_trip<protocol::Config>(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
