/*
 * Turns a shell's working-directory report into a plain path. The scheme decides whether escapes
 * are undone, everything before the first slash is dropped as the host, and the checks run on the
 * decoded text, because an escape can hide a byte that the raw URL doesn't show.
 */
#include "child/cwd_url.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace child {
using base::hex_digit_value;
using base::is_valid_utf8;
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%2F" decodes while a trailing "%2" stays as
        // written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit_value(text[i + 1]);
            const int low = hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own step passes the "%". Decoded bytes aren't
                // scanned again, so "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

namespace {

// C0, DEL and C1: a path holding one would be shown or stored as a control sequence.
bool holds_control_characters(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte < 0x20 || byte == 0x7f) return true;
        // C1 controls U+0080 to U+009F are C2 followed by 80 to 9F in UTF-8. The mask keeps the
        // top three bits, so C2 9B matches while C2 A0, a no-break space, doesn't.
        if (byte == 0xc2 && i + 1 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xe0) == 0x80)
            return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> cwd_from_url(std::string_view url) {
    constexpr std::string_view file = "file://";
    constexpr std::string_view kitty = "kitty-shell-cwd://";
    bool decode = false;
    std::string_view rest;
    if (url.starts_with(file)) {
        rest = url.substr(file.size());
        decode = true;
    } else if (url.starts_with(kitty)) {
        rest = url.substr(kitty.size());
    } else {
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view path = rest.substr(slash);
    std::string decoded = decode ? percent_decoded(path) : std::string(path);
    // Escapes can name arbitrary bytes, such as "%FF", so the result needs checking even when the
    // URL itself is plain ASCII.
    if (decode && !is_valid_utf8(decoded)) return std::nullopt;
    if (holds_control_characters(decoded)) return std::nullopt;
    return decoded;
}

}  // namespace child
