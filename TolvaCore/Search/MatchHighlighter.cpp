/*
 * Compiles a search into one ICU expression in the constructor, then applies it to single lines in
 * ranges.
 */
#include "TolvaCore/Search/MatchHighlighter.h"

#include "TolvaCore/Search/IcuRegex.h"

namespace {

// Every ASCII character but letters and digits is quoted: ICU reads a backslash before
// any of them as the character itself.
QString escaped(const QString& query) {
    QString pattern;
    pattern.reserve(query.size() * 2);
    for (const QChar c : query) {
        const bool plain =
            c.unicode() >= 128 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!plain) pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

MatchHighlighter::MatchHighlighter(GitGrep::Options given) : options(std::move(given)) {
    QString pattern = options.regex ? options.query : escaped(options.query);
    // The group keeps an alternation such as a|b inside both lookarounds. A neighbouring letter,
    // digit or underscore rules a match out, so "cat" is not found in "cat_1".
    if (options.wholeWord)
        pattern = QStringLiteral("(?<![\\p{L}\\p{N}_])(?:") + pattern + QStringLiteral(")(?![\\p{L}\\p{N}_])");
    expression = IcuRegex::compile(pattern, options.matchCase ? 0 : UREGEX_CASE_INSENSITIVE);
}

std::vector<TextRange> MatchHighlighter::ranges(const QString& text) const {
    if (!expression) return {};
    // A line that runs past the time limit ends up like one without matches.
    std::vector<TextRange> found =
        IcuRegex::find(*expression, IcuRegex::unicode(text), lineTimeLimit).value_or(std::vector<TextRange>());
    // An expression such as x* also matches between characters, where there is nothing to mark.
    std::erase_if(found, [](const TextRange& range) { return range.length == 0; });
    return found;
}
