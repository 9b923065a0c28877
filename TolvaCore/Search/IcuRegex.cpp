/*
 * Wraps ICU's compile and match calls, turning Qt text into ICU text and status codes into empty
 * results.
 */
#include "TolvaCore/Search/IcuRegex.h"

namespace IcuRegex {

icu::UnicodeString unicode(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

std::unique_ptr<icu::RegexPattern> compile(const QString& source, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(unicode(source), flags, error, status));
    if (U_FAILURE(status)) return nullptr;
    return pattern;
}

std::optional<std::vector<TextRange>> find(const icu::RegexPattern& expression, const icu::UnicodeString& text,
                                           int32_t timeLimit) {
    std::vector<TextRange> ranges;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the expression and the text without copying them, so both must outlive
    // this loop.
    std::unique_ptr<icu::RegexMatcher> matcher(expression.matcher(text, status));
    if (U_FAILURE(status)) return ranges;
    if (timeLimit > 0) matcher->setTimeLimit(timeLimit, status);
    // Empty matches are reported too, with length 0; ICU moves on after one by itself.
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status), end = matcher->end(status);
        ranges.push_back({start, end - start});
    }
    // A timeout discards the ranges found so far, while another error ends the loop and keeps
    // them.
    if (status == U_REGEX_TIME_OUT) return std::nullopt;
    return ranges;
}

}  // namespace IcuRegex
