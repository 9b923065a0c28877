#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// Decodes `line` as E and checks the error text, or success when `error` is empty.
template <class E>
void expect_decode(std::string_view line, std::string_view error) {
    auto decoded = E::deserialize(line);
    if (error.empty()) {
        EXPECT_TRUE(decoded.has_value()) << line << "\n  failed: " << decoded.error().message;
    } else {
        ASSERT_FALSE(decoded.has_value()) << line << "\n  decoded, expected: " << error;
        EXPECT_EQ(decoded.error().message, error) << line;
    }
}

// Decodes `line`, which must succeed (a failure throws), and gives the value.
template <class E>
E decode_ok(std::string_view line) {
    auto decoded = E::deserialize(line);
    EXPECT_TRUE(decoded.has_value()) << line << "\n  failed: " << (decoded ? "" : decoded.error().message);
    return std::move(decoded).value();
}

// The encoder writes `value` as exactly `line`, and `line` reads back to an equal value.
template <class E>
void expect_round_trip(const E& value, std::string_view line) {
    EXPECT_EQ(value.serialize(), line);
    auto decoded = E::deserialize(line);
    ASSERT_TRUE(decoded.has_value()) << line << "\n  failed: " << decoded.error().message;
    EXPECT_TRUE(*decoded == value) << line;
}

struct DecodeCase {
    const char* line;
    const char* error;  // empty: decodes
};
