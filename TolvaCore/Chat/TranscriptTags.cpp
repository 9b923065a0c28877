/*
 * Finds tags by plain, case-sensitive string search, without parsing nesting. An element with
 * nothing inside yields an empty string, while a missing opening or closing tag yields no value.
 */
#include "TolvaCore/Chat/TranscriptTags.h"

std::optional<QString> taggedText(QStringView tag, QStringView text) {
    const QString open = u'<' + tag.toString() + u'>';
    const qsizetype begin = text.indexOf(open);
    if (begin < 0) return std::nullopt;
    const qsizetype inner = begin + open.size();
    const qsizetype end = text.indexOf(QStringLiteral("</") + tag.toString() + u'>', inner);
    if (end < 0) return std::nullopt;
    return text.mid(inner, end - inner).toString();
}

bool isTagElement(QStringView text) {
    const QStringView trimmed = text.trimmed();
    if (!trimmed.startsWith(u'<')) return false;
    const qsizetype close = trimmed.indexOf(u'>');
    if (close < 0) return false;
    const QStringView name = trimmed.mid(1, close - 1);
    if (name.isEmpty()) return false;
    // A space, slash or equals sign fails here, which rules out attributes and self-closing tags.
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_') return false;
    return trimmed.endsWith(QStringLiteral("</") + name.toString() + u'>');
}
