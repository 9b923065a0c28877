/*
 * Prepares the query for feed(): folds its case and tabulates where matching goes on after a miss
 * or a match, so text already read isn't read again.
 */
#include "TolvaUI/Controls/TextMatcher.h"

TextMatcher::TextMatcher(const QString& query) : query_(folded(query)), fallback_(query_.size() + 1, 0) {
    // For "aab" the table is 0, 0, 1, 0: a miss after "aa" goes on as if only "a" had matched.
    for (int length = 2, prefix = 0; length <= int(query_.size()); ++length) {
        while (prefix > 0 && query_[prefix] != query_[length - 1]) prefix = fallback_[prefix];
        if (query_[prefix] == query_[length - 1]) ++prefix;
        fallback_[length] = prefix;
    }
}

QString TextMatcher::folded(QStringView text) {
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text[at];
        if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            const char32_t fold = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[at + 1]));
            // Positions stay one for one: a fold out of the planes beyond the first is left out.
            const bool kept = QChar::requiresSurrogates(fold);
            result[at] = kept ? QChar(QChar::highSurrogate(fold)) : unit;
            result[at + 1] = kept ? QChar(QChar::lowSurrogate(fold)) : text[at + 1];
            ++at;
        } else {
            // Half of a surrogate pair without its partner also comes here and stays as it is.
            result[at] = unit.toCaseFolded();
        }
    }
    return result;
}
