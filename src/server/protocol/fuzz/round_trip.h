#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes the text as E; whatever decodes must encode to a text that decodes to an equal value.
template <class E>
void check_round_trip(std::string_view text) {
    auto decoded = E::deserialize(text);
    if (!decoded) return;
    auto again = E::deserialize(decoded->serialize());
    if (!again || !(*again == *decoded)) __builtin_trap();
}

// The first byte picks a variant whose tag is written ahead of the rest, so that the member
// decoders are reached often; the last choice passes the rest on as it is.
template <class E>
int fuzz_tagged(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t choice = data[0] % (E::tags.size() + 1);
    if (choice == E::tags.size()) {
        check_round_trip<E>(rest);
        return 0;
    }
    std::string text = "{\"";
    text += E::tag_member;
    text += "\":\"";
    text += E::tags[choice];
    text += "\",";
    text += rest;
    check_round_trip<E>(text);
    return 0;
}
