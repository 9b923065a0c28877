/*
 * Converts between code points and UTF-8, replacing malformed input instead of failing. The lossy
 * string form decodes to code points and encodes them again, so its result is valid UTF-8 whatever
 * came in. Cutting a prefix looks only at the bytes around the cut, without decoding.
 */
#include "vt/utf8.h"

namespace vt {

// Expects a valid code point, as surrogates and values past U+10FFFF are encoded unchecked. U+20AC
// takes the three-byte branch and gives e2 82 ac.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // Zero marks a byte that cannot start a character: a continuation byte, c0 or c1 (overlong
        // forms only), or f5 and above.
        std::size_t length = lead < 0x80                    ? 1
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
        if (length == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        char32_t c = length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        std::size_t n = 1;
        for (; length > 0 && n < length && i + n < bytes.size(); ++n) {
            auto next = static_cast<unsigned char>(bytes[i + n]);
            // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
            unsigned char low = 0x80, high = 0xbf;
            if (n == 1 && lead == 0xe0) low = 0xa0;
            if (n == 1 && lead == 0xed) high = 0x9f;
            if (n == 1 && lead == 0xf0) low = 0x90;
            if (n == 1 && lead == 0xf4) high = 0x8f;
            if (next < low || next > high) break;
            c = (c << 6) | (next & 0x3f);
        }
        if (length == 0 || n < length) {
            out.push_back(U'\uFFFD');
            // Skips only the bytes accepted so far, so the one that broke the sequence is read
            // again as a lead: e2 82 41 gives one U+FFFD, then 'A'.
            i += n;
            continue;
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char32_t c : decode_utf8_lossy(bytes)) append_utf8(out, c);
    return out;
}

std::string_view utf8_prefix(std::string_view bytes, std::size_t max) {
    if (bytes.size() <= max) return bytes;
    // Here `bytes[end]` is the first byte left out; while it is a continuation byte, the cut would
    // split a character. For 61 e2 82 ac and max 3, end falls to 1.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xc0) == 0x80) --end;
    return bytes.substr(0, end);
}

}  // namespace vt
