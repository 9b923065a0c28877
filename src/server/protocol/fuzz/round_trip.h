#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the input as E; whatever decodes must encode to a text that decodes to an equal value.
template <class E>
int decode_and_round_trip(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto decoded = E::deserialize(text);
    if (!decoded) return 0;
    auto again = E::deserialize(decoded->serialize());
    if (!again || !(*again == *decoded)) __builtin_trap();
    return 0;
}
