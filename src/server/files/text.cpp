#include "server/files/text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "base/utf8.h"

namespace server::files {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Decodes one code point at `i` into `out` and returns its length; for an invalid sequence
// returns the negated length of its longest valid prefix (at least 1), which becomes one U+FFFD.
long decode(std::string_view s, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else
        return -1;
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return -static_cast<long>(k);
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return -static_cast<long>(k);
        cp = (cp << 6) | (b & 0x3F);
    }
    out = cp;
    return static_cast<long>(len);
}

template <typename Map>
std::string transform(std::string_view bytes, Map map) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const long len = decode(bytes, i, cp);
        if (len < 0) {
            out += replacement;
            i += static_cast<std::size_t>(-len);
        } else {
            base::append_utf8(out, static_cast<std::uint32_t>(map(cp)));
            i += static_cast<std::size_t>(len);
        }
    }
    return out;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    return transform(bytes, [](char32_t cp) { return cp; });
}

std::string lower_case(std::string_view text) {
    // The process locale may be "C"; case mapping needs a UTF-8 one.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return transform(text, [](char32_t cp) {
        if (utf8 == nullptr) return cp >= U'A' && cp <= U'Z' ? static_cast<char32_t>(cp + 32) : cp;
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
    });
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto begin = text.find_first_not_of(space);
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(space) - begin + 1));
}

}  // namespace server::files
