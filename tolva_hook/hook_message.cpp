/*
 * Checks the parts of a hook message and builds its header line. message_header() puts the names
 * into the JSON unescaped, which holds for names that pass is_agent_name() and is_session_id():
 * neither admits a quote or a backslash.
 */
#include "tolva_hook/hook_message.h"

#include <charconv>

namespace hook {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_agent_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

bool is_session_id(std::string_view id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits.
        bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place ? id[i] != '-' : !is_hex_digit(id[i])) return false;
    }
    return true;
}

std::optional<std::int32_t> parse_decimal_i32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Also catches a lone sign.
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        // Needed because from_chars() takes a minus itself: "--5" would otherwise pass.
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse the magnitude wide so that "-2147483648" fits before the sign is applied.
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Digits too many even for 64 bits end here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    std::int64_t value = negative ? -magnitude : magnitude;
    // "-2147483648" passes, "2147483648" does not.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string message_header(std::string_view agent, std::string_view session, std::optional<std::int32_t> pid) {
    std::string header = "{\"version\":1,\"agent\":\"";
    header += agent;
    header += "\",\"session\":\"";
    header += session;
    header += '"';
    // An id of 1 or below is left out like a missing one.
    if (pid && *pid > 1) {
        header += ",\"pid\":";
        header += std::to_string(*pid);
    }
    header += "}\n";
    return header;
}

}  // namespace hook
