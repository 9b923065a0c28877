/*
 * Filters pasted text byte by byte into what the program receives, between markers when bracketed.
 */
#include "vt/paste.h"

namespace vt {

std::string encode_paste(std::string_view text, bool bracketed) {
    std::string out;
    // Room for the two markers of six bytes each.
    out.reserve(text.size() + 12);
    if (bracketed) out += "\x1b[200~";
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' || byte == '\r') {
            if (bracketed) {
                out += static_cast<char>(byte);
            } else {
                out += '\r';
                // CR LF is a single line end, so its LF is skipped.
                if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            }
        } else if (byte == '\t' || (byte >= 0x20 && byte != 0x7f)) {
            out += static_cast<char>(byte);
        }
    }
    if (bracketed) out += "\x1b[201~";
    return out;
}

}  // namespace vt
