/*
 * Turns file name bytes into text and back so that the same bytes come out again. Decoding takes
 * one whole UTF-8 character at a time and maps each byte that fits none to a lone low surrogate.
 * Encoding sends the text between such surrogates through toUtf8() and puts the single bytes back
 * in between.
 */
#include "Platform/Files/FileNameBytes.h"

#include <optional>
#include <utility>

namespace Platform {
namespace {

// Added to a byte from 0x80 to 0xFF: byte 0xE9 becomes U+DCE9. ASCII bytes are whole characters
// and never get here.
constexpr char16_t escapeBase = 0xDC00;

// The length of the whole UTF-8 character at `at` and its code; none when the bytes there
// are not one (a stray continuation, a cut or overlong sequence, a surrogate, past U+10FFFF).
std::optional<std::pair<int, char32_t>> character(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = byte(at);
    if (lead < 0x80) return std::pair(1, char32_t(lead));
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > bytes.size()) return std::nullopt;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Lead and continuation bytes can look right and still be refused here: E0 80 AF gives 0x2F,
    // below the 0x800 a three-byte form must reach, and F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::pair(length, code);
}

}  // namespace

QString decodedFileName(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        if (const auto found = character(bytes, at)) {
            const char32_t code = found->second;
            name += QStringView(QChar::fromUcs4(code));
            at += found->first;
        } else {
            // Just one byte is used up, so the next is tried afresh: E2 82 41 becomes U+DCE2,
            // U+DC82 and "A".
            name += QChar(char16_t(escapeBase + uchar(bytes[at])));
            ++at;
        }
    }
    return name;
}

QByteArray encodedFileName(QStringView name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype done = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        // The low half of a real pair can fall in the escape range, as in U+1F480 (D83D DC80), so
        // pairs are skipped whole.
        const bool paired = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        if (paired) {
            ++i;
            continue;
        }
        if (unit < escapeBase + 0x80 || unit > escapeBase + 0xFF) continue;
        bytes += name.sliced(done, i - done).toUtf8();
        bytes += char(unit - escapeBase);
        done = i + 1;
    }
    bytes += name.sliced(done).toUtf8();
    return bytes;
}

QString localFileName(const QUrl& url) {
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing.
    return decodedFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

}  // namespace Platform
