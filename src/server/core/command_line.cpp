#include "server/core/command_line.h"

#include <algorithm>
#include <cstdio>

namespace server {

std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name) {
    auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end() || found + 1 == args.end()) return std::nullopt;
    return *(found + 1);
}

bool has_flag(std::span<const std::string> args, std::string_view name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::optional<std::uint32_t> parse_decimal_u32(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

void print_usage() {
    std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace server
