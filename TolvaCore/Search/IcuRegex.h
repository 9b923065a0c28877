#pragma once

#include "TolvaCore/Git/TextRange.h"

#include <QString>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>
#include <vector>

// ICU regular expressions over Qt text; positions are UTF-16 units either way.
namespace IcuRegex {

icu::UnicodeString unicode(const QString& text);
// None when the pattern does not compile.
std::unique_ptr<icu::RegexPattern> compile(const QString& source, uint32_t flags = 0);
// Every match, left to right. With a time limit (in ICU's steps of matching work; 0 for
// none) an expression that runs past it gives none rather than holding the thread.
std::optional<std::vector<TextRange>> find(const icu::RegexPattern& expression, const icu::UnicodeString& text,
                                           int32_t timeLimit = 0);

}  // namespace IcuRegex
