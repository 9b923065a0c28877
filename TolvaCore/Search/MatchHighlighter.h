#pragma once

#include "TolvaCore/Git/TextRange.h"
#include "TolvaCore/Search/GitGrep.h"

#include <QString>

#include <unicode/regex.h>

#include <memory>
#include <vector>

// Where a search's text occurs in one matching line, for marking it: git says only which
// lines match. Built once per search; copies share the compiled expression.
struct MatchHighlighter {
    // ICU's steps of matching work one line may take; a line that needs more (an expression
    // that backtracks without end) gets no ranges instead of holding the main thread.
    static constexpr int32_t lineTimeLimit = 10;

    GitGrep::Options options;
    std::shared_ptr<const icu::RegexPattern> expression;  // none when the pattern doesn't compile

    explicit MatchHighlighter(GitGrep::Options options);
    // Non-empty matches in ascending order; none without an expression.
    std::vector<TextRange> ranges(const QString& text) const;
};
