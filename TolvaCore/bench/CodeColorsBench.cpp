/*
 * Measures how long CodeColors takes to give the colour for one highlight capture name, cycling
 * through a list of plain and dotted names so that the result averages over them.
 */
#include "TolvaCore/Theme/CodeColors.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// The captures of a C highlight query as tree-sitter's grammars name them, with the
// dotted forms editors add.
const QStringList captures = {
    "keyword",
    "keyword.function",
    "keyword.return",
    "keyword.operator",
    "conditional",
    "repeat",
    "include",
    "preproc",
    "define",
    "string",
    "string.escape",
    "string.special",
    "character",
    "number",
    "float",
    "boolean",
    "constant",
    "constant.builtin",
    "type",
    "type.builtin",
    "type.qualifier",
    "function",
    "function.call",
    "function.macro",
    "function.builtin",
    "method",
    "property",
    "field",
    "variable",
    "variable.builtin",
    "variable.member",
    "parameter",
    "label",
    "operator",
    "punctuation.bracket",
    "punctuation.delimiter",
    "punctuation.special",
    "comment",
    "comment.documentation",
    "attribute",
    "spell",
    "markup.heading.1",
    "markup.raw",
    "markup.link.url",
    "tag",
    "tag.attribute",
    "tag.delimiter",
};

void colourPerCapture(benchmark::State& state) {
    const auto theme = TerminalTheme::builtIn("Tokyo Night");
    // Arg 1 makes the colours from the theme's name as well as its terminal theme, Arg 0 from the
    // terminal theme alone. Either way they are built before the loop and stay out of the timing.
    const CodeColors colors =
        state.range(0) ? CodeColors::make(QStringLiteral("Tokyo Night"), theme) : CodeColors::make(theme, std::nullopt);
    qsizetype index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(colors.color(captures[index]));
        // Wraps to the first name after the last, however many iterations the library chooses to
        // run.
        index = (index + 1) % captures.size();
    }
}
BENCHMARK(colourPerCapture)->Arg(0)->Arg(1);

}  // namespace
