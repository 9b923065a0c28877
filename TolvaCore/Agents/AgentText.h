#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text rules shared by the hook parsers, prompt summaries and session titles.
namespace AgentText {

// Whitespace and newlines (the Unicode White_Space property).
bool isWhitespace(QChar c);
// Spaces and tabs: the space separators and the tab, no line breaks.
bool isBlank(QChar c);

QString trimmed(QStringView text);        // whitespace and newlines at both ends
QString trimmedBlanks(QStringView text);  // spaces and tabs at both ends

// Non-empty lines, split at every newline character (LF, VT, FF, CR, NEL, LS, PS).
QStringList lines(QStringView text);
// Pieces between whitespace characters, empty pieces dropped.
QStringList words(QStringView text);

// Pieces between the characters for which isSeparator holds, empty pieces dropped.
template <typename Predicate>
QStringList split(QStringView text, Predicate isSeparator) {
    QStringList pieces;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || isSeparator(text[i]);
        if (separator && start >= 0) {
            pieces.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return pieces;
}

// The part after the last "/".
QString lastPathComponent(QStringView path);

// The first `count` user-perceived characters (grapheme clusters).
QStringView graphemePrefix(QStringView text, qsizetype count);

}  // namespace AgentText
