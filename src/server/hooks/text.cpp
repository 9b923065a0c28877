#include "server/hooks/text.h"

namespace server::hooks {

namespace {

// Length of the UTF-8 sequence starting at `i` (1 for a stray byte) and its code point.
std::size_t next_character(std::string_view text, std::size_t i, char32_t& code) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    code = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        auto follow = static_cast<unsigned char>(text[i + k]);
        if ((follow & 0xC0) != 0x80) {
            code = byte;
            return 1;
        }
        code = (code << 6) | (follow & 0x3F);
    }
    return length;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
    std::size_t start = 0, end = 0;
    bool seen = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length = next_character(text, i, code);
        if (!is_space(code)) {
            if (!seen) start = i;
            seen = true;
            end = i + length;
        }
        i += length;
    }
    return seen ? text.substr(start, end - start) : std::string_view();
}

std::string collapse_space(std::string_view text) {
    std::string out;
    bool pending_blank = false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        std::size_t length = next_character(text, i, code);
        if (is_space(code)) {
            pending_blank = !out.empty();
        } else {
            if (pending_blank) out += ' ';
            pending_blank = false;
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string_view first_characters(std::string_view text, std::size_t count, bool& cut) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        char32_t code;
        i += next_character(text, i, code);
    }
    cut = i < text.size();
    return text.substr(0, i);
}

}  // namespace server::hooks
