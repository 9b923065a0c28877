#pragma once

// Command-line helpers shared by the entry and the server start-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace server {

inline constexpr std::string_view version_line = "tolvad 0.1.0 (protocol 1)";

// Written on standard error wherever a command line is refused.
inline constexpr std::string_view usage_text =
    "用法：tolvad server (--dir <目录> [--detach] | --app <Bundle ID>) | tolvad attach --dir <目录> "
    "--session <ID> | tolvad bridge --dir <目录> | tolvad hook <agent> | tolvad version\n";

// The argument after the first one equal to `name`; absent when there is none or `name`
// is the last argument.
std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name);

// Whether any argument equals `name`.
bool has_flag(std::span<const std::string> args, std::string_view name);

// An optional "+", then decimal digits, at most 4294967295.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

void print_usage();

}  // namespace server
