#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hook {

// Largest agent event passed on; anything bigger is dropped whole.
inline constexpr std::size_t max_payload = 33'554'432;

// 1 to 32 bytes of a-z, 0-9 and "-": safe to put into the header unescaped.
bool is_agent_name(std::string_view name);

// 36 bytes, "-" at offsets 8, 13, 18 and 23, hexadecimal digits (either case) elsewhere.
bool is_session_id(std::string_view id);

// Optional "+" or "-", then decimal digits only, in the signed 32-bit range.
std::optional<std::int32_t> parse_decimal_i32(std::string_view text);

// The header line with its line feed; a pid of 0 or 1 is left out like an unknown one.
std::string message_header(std::string_view agent, std::string_view session, std::optional<std::int32_t> pid);

}  // namespace hook
