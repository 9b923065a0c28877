/*
 * Encodes code points to UTF-8, checks sequences and shortens text without splitting a character.
 * Validation walks the text by the length each checked sequence reports, while the cutting
 * functions only look for continuation bytes and so rely on their input being well formed.
 */
#include "base/utf8.h"

namespace base {

void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead byte's high bits give the sequence length and each later byte carries six bits:
        // U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (b0 < 0x80) return 1;
    // C0 and C1 could only start overlong two-byte forms, so they are refused here and the range
    // check below needs no case for n == 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 decodes to 0 and F4 90 80 80 to 0x110000.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t boundary_before(std::string_view text, std::size_t limit) {
    // text[end] is the first byte left out, so `limit` must be below the text's size. With 61 E2
    // 82 AC and limit 2, it steps back from 82 to E2 and returns 1.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

std::string cut_text(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(text.substr(0, boundary_before(text, limit))) + "\u2026";
}

std::string cut_to_fit(std::string_view text, std::size_t most) {
    constexpr std::size_t ellipsis_bytes = 3;
    if (text.size() <= most) return std::string(text);
    // `cut_text` adds the ellipsis on top of its limit, so its three bytes are taken off first: 10
    // leaves 7 for the prefix.
    return cut_text(text, most - ellipsis_bytes);
}

}  // namespace base
