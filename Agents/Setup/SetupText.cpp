/*
 * Narrows a range from both ends and copies it once; text of nothing but blanks leaves start equal
 * to end, which gives an empty string.
 */
#include "Agents/Setup/SetupText.h"

namespace SetupText {

QString trimmedBlanks(QStringView text) {
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.sliced(start, end - start).toString();
}

}  // namespace SetupText
