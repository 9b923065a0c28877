/*
 * Implements the character tests and passes them as predicates to the shared trimming and
 * splitting templates, so trimming and word splitting agree on what whitespace is.
 */
#include "TolvaCore/Agents/AgentText.h"

#include <QTextBoundaryFinder>

namespace AgentText {

namespace {

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Text made only of trimmed characters ends with begin equal to end and gives an empty string.
template <typename Predicate>
QString trimmedBy(QStringView text, Predicate isTrimmed) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.sliced(begin, end - begin).toString();
}

}  // namespace

bool isWhitespace(QChar c) { return c.isSpace(); }

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmed(QStringView text) { return trimmedBy(text, isWhitespace); }

QString trimmedBlanks(QStringView text) { return trimmedBy(text, isBlank); }

QStringList lines(QStringView text) { return split(text, isNewline); }

QStringList words(QStringView text) { return split(text, isWhitespace); }

// Without a slash lastIndexOf gives -1, so the slice starts at 0 and keeps everything; a trailing
// slash gives an empty string.
QString lastPathComponent(QStringView path) { return path.sliced(path.lastIndexOf(u'/') + 1).toString(); }

// The result is a view into the caller's text, which must outlive it. Fewer clusters than count
// returns the whole text.
QStringView graphemePrefix(QStringView text, qsizetype count) {
    if (text.size() <= count) return text;  // never more clusters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        end = finder.toNextBoundary();
        if (end < 0) return text;
    }
    return text.first(end);
}

}  // namespace AgentText
