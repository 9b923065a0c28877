/*
 * Checks which named node types patternRoots finds a query pattern can begin at.
 */
#include "Grammars/PatternRoots.h"

#include <gtest/gtest.h>

namespace {

using Roots = std::optional<std::vector<QByteArray>>;

// An empty list and nullopt differ: "return" has no named root, while a wildcard, sibling nodes in
// a row or a repeated node give no answer at all. One wildcard branch is enough to lose a whole
// alternation, and parentheses inside a comment do not count.
TEST(PatternRoots, ReadsWhereEachFormOfPatternBegins) {
    const struct {
        const char* source;
        Roots roots;
    } cases[] = {
        {"(identifier) @variable", std::vector<QByteArray>{"identifier"}},
        {"(call_expression function: (identifier) @function)", std::vector<QByteArray>{"call_expression"}},
        {"((identifier) @constant (#match? @constant \"^[A-Z]\"))", std::vector<QByteArray>{"identifier"}},
        {"[(true) (false) \"null\"] @constant", std::vector<QByteArray>{"true", "false"}},
        {"\"return\" @keyword", std::vector<QByteArray>{}},
        {"(string ; a comment ( with a paren\n \"x\" ) @string", std::vector<QByteArray>{"string"}},
        {"(_ type: (identifier) @type)", std::nullopt},
        {"_ @anything", std::nullopt},
        {"((comment) @doc . (function_definition))", std::nullopt},
        {"(comment)+ @comment", std::nullopt},
        {"[(a) (_ (b))] @x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(patternRoots(c.source), c.roots) << c.source;
}

}  // namespace
