/*
 * Trims typed text and reads whole numbers from it; decimal does not trim, so blanks around a
 * number must be removed first.
 */
#include "TolvaCore/TypedText.h"

namespace TypedText {

bool isSpaceOrNewline(QChar c) { return c.isSpace() || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029); }

QString trimmed(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceOrNewline(text[begin])) ++begin;
    while (end > begin && isSpaceOrNewline(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

std::optional<qint64> decimal(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const qsizetype digits = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (digits == text.size()) return std::nullopt;
    // toLongLong alone would skip surrounding white space; here " 5" is refused.
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // ok is false beyond 64 bits, as for "9223372036854775808".
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace TypedText
