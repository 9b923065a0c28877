/*
 * Checks the tables that tie offsets in a text to its lines: LineStarts, built whole or updated by
 * an edit, and HighlightedLines, which joins separate lines into one text and splits its
 * highlights up again.
 */
#include "Grammars/HighlightedLines.h"
#include "Grammars/LineStarts.h"

#include <gtest/gtest.h>

namespace {

using Starts = std::vector<qsizetype>;

// Even an empty text has a line at 0, and a final line feed opens one more. Offsets count UTF-16
// units, so the emoji puts "x" at 3.
TEST(LineStarts, StartBehindEveryLineFeed) {
    const std::pair<QString, Starts> cases[] = {
        {"", {0}},          {"a\nb", {0, 2}},    {"a\n", {0, 2}},
        {"a\r\nb", {0, 3}}, {"\n\n", {0, 1, 2}}, {QString::fromUtf8("😀\nx"), {0, 3}},
    };
    for (const auto& [text, starts] : cases) EXPECT_EQ(LineStarts(text).starts, starts) << text.toStdString();
    EXPECT_EQ(LineStarts("abc").lineContaining(2), 0);
    EXPECT_EQ(LineStarts("a\nb").lineContaining(2), 1);
    // A line feed belongs to the line it ends.
    EXPECT_EQ(LineStarts("a\nb").lineContaining(1), 0);
}

TEST(LineStarts, EditsRescanOnlyTheChangeAndShiftWhatFollows) {
    struct Case {
        QString before;
        qsizetype location, oldLength, newLength;
        QString after;
    };
    const Case cases[] = {
        {"ab", 1, 0, 3, "ax\nyb"},           {"ax\nyb", 1, 3, 0, "ab"},    {"a\nb\nc", 1, 1, 1, "a b\nc"},
        {"a\nb\nc", 0, 0, 2, "\n\na\nb\nc"}, {"a\nb\nc", 2, 3, 1, "a\nx"},
    };
    for (const auto& [before, location, oldLength, newLength, after] : cases) {
        LineStarts lines(before);
        // Lengths are those before and after the change, with the whole new text: two line feeds
        // put before "a\nb\nc" turn starts 0, 2, 4 into 0, 1, 2, 4, 6.
        lines.edit(location, oldLength, newLength, after);
        EXPECT_EQ(lines, LineStarts(after)) << before.toStdString() << " -> " << after.toStdString();
    }
}

TEST(HighlightedLines, HandsHighlightsBackToTheUsedLinesTheyFallOn) {
    HighlightedLines lines;
    EXPECT_FALSE(lines.hasUsedLines());
    lines.append("ab", 7, true);
    lines.append("cd", 9, true);
    lines.append("ef", 11, false);
    EXPECT_TRUE(lines.hasUsedLines());
    EXPECT_EQ(lines.text, "ab\ncd\nef\n");

    QHash<int, std::vector<Highlight>> byLine;
    lines.distribute({{1, 3, "string"}, {6, 2, "keyword"}, {2, 1, "newline"}}, byLine);
    EXPECT_EQ(byLine.value(7), (std::vector<Highlight>{{1, 1, "string"}}));
    EXPECT_EQ(byLine.value(9), (std::vector<Highlight>{{0, 1, "string"}}));
    EXPECT_FALSE(byLine.contains(11));

    HighlightedLines unused;
    unused.append("x", 1, false);
    EXPECT_FALSE(unused.hasUsedLines());
}

}  // namespace
