/*
 * Checks the text and format runs that DiffPresentation::attributedText() makes from rows, and the
 * syntax colours that highlights() finds for diff lines. Most tests build rows by hand, render
 * them and ask formatAt() what a character ends up with once all runs over it are merged. A row
 * reaches its colours through its source: the first number picks the table, the second the diff
 * line in it. Later tests hold the output within bounds for deeply nested code and for lines too
 * long or too costly to show whole.
 */
#include "Files/Diff/DiffPresentation.h"
#include "Files/Editor/CodeNSTextView.h"
#include "Files/Editor/CodeTextAttributes.h"
#include "Files/tests/Diff/DiffTesting.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/Theme/WindowTheme.h"

#include <QFutureWatcher>

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

using Kind = DiffPresentation::Kind;
using Line = DiffPresentation::Line;
using LineHighlights = DiffPresentation::LineHighlights;

CodeTheme theme(bool dark = true) {
    // Built by hand so that the expected colours follow from known foreground and background
    // values. Tests that need certain syntax colours set the palette themselves.
    CodeTheme theme;
    theme.isDark = dark;
    theme.foreground = dark ? ThemeColor{230, 230, 230} : ThemeColor{20, 20, 20};
    theme.background = dark ? ThemeColor{30, 30, 30} : ThemeColor{250, 250, 250};
    return theme;
}

// Every run over a position merged in order, as the code view applies them.
QTextCharFormat formatAt(const AttributedCode& code, qsizetype position) {
    QTextCharFormat format;
    for (const auto& run : code.runs)
        if (position >= run.start && position < run.start + run.length) format.merge(run.format);
    return format;
}

QColor foregroundAt(const AttributedCode& code, qsizetype position) {
    const QTextCharFormat format = formatAt(code, position);
    // An unset brush would still give a valid black, so the property is checked first. An invalid
    // colour therefore means that no run set a foreground here.
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

LineHighlights highlightsOf(const DiffLines& lines, const QString& path) {
    return Testing::resultOf(DiffPresentation::highlights(lines, path));
}

TEST(DiffRendering, OneTextLinePerRowWithALineBreakAfterACardRow) {
    const struct {
        const char* name;
        // Breaks go between rows, so the last row has none after it unless it is a card. A card
        // row is a space. An empty added row gets a space as well, because a format needs a
        // character to sit on, while an empty context row stays empty.
        std::vector<Line> rows;
        QString text;
    } cases[] = {
        {"no rows", {}, ""},
        {"two rows", {{.kind = Kind::context, .text = "a"}, {.kind = Kind::added, .text = "b"}}, "a\nb"},
        {"a card row last", {{.kind = Kind::context, .text = "a"}, {.kind = Kind::card, .cardKey = "draft"}}, "a\n \n"},
        {"an empty context row", {{.kind = Kind::context}, {.kind = Kind::context, .text = "x"}}, "\nx"},
        {"an empty added row keeps its background on a space", {{.kind = Kind::added}}, " "},
    };
    for (const auto& c : cases) EXPECT_EQ(DiffPresentation::attributedText(c.rows, theme(), {}).text, c.text) << c.name;
}

TEST(DiffRendering, RowKindsCarryTheirMarks) {
    const CodeTheme dark = theme();
    const CodeColors colors = dark.codeColors();
    const std::vector<Line> rows = {
        {.kind = Kind::added, .text = "add"},
        {.kind = Kind::removed, .text = "del"},
        {.kind = Kind::collapsed, .text = "⋯ 9 unchanged lines", .expandKey = "0:12"},
        {.kind = Kind::gap, .text = "⋯"},
        {.kind = Kind::header, .text = "a.txt"},
        {.kind = Kind::filler},
        {.kind = Kind::card, .cardKey = "note:X"},
        {.kind = Kind::context, .text = "same"},
    };
    const AttributedCode code = DiffPresentation::attributedText(rows, dark, {});
    const QStringList lines = code.text.split(u'\n');
    // The position where a row's line starts: the lengths of the lines before it plus one for each
    // break. This works because a row takes one line of text, so row and line numbers agree.
    auto at = [&](int line) {
        qsizetype position = 0;
        for (int n = 0; n < line; ++n) position += lines[n].size() + 1;
        return position;
    };
    auto lineBackground = [&](int line) {
        // The row's background is a property of the code view's own, apart from the ordinary
        // character background that marks changed words. Tests can thus ask for either without the
        // other getting in the way.
        return formatAt(code, at(line)).property(CodeNSTextView::lineBackgroundProperty);
    };
    EXPECT_EQ(lineBackground(0).value<QColor>(), codeColor(colors.diffColor(true), 0.16));
    EXPECT_EQ(lineBackground(1).value<QColor>(), codeColor(colors.diffColor(false), 0.16));
    // The last character of the fold row. Both ends are checked so that a click anywhere on the
    // row opens the run, whose key is the end of the link.
    const QTextCharFormat collapsed = formatAt(code, at(2) + lines[2].size() - 1);
    EXPECT_EQ(collapsed.anchorHref(), "tolva-diff://expand/0:12") << "the link reaches the line's end";
    EXPECT_EQ(formatAt(code, at(2)).anchorHref(), "tolva-diff://expand/0:12");
    EXPECT_EQ(collapsed.foreground().color(), codeColor(dark.foreground, 0.45));
    EXPECT_FALSE(formatAt(code, at(3)).isAnchor()) << "a gap has no link";
    EXPECT_EQ(formatAt(code, at(3)).foreground().color(), codeColor(dark.foreground, 0.45));
    EXPECT_EQ(formatAt(code, at(4)).font().weight(), QFont::Bold);
    EXPECT_EQ(formatAt(code, at(4)).font().family(), CodeTextAttributes::font(dark).family());
    EXPECT_EQ(lineBackground(4).value<QColor>(), codeColor(dark.foreground, 0.07));
    // A filler has no text of its own but still needs a background, at half the strength of a
    // header's.
    EXPECT_EQ(lineBackground(5).value<QColor>(), codeColor(dark.foreground, 0.035));
    EXPECT_EQ(formatAt(code, at(6)).property(CodeNSTextView::codeCardProperty).toString(), "note:X");
    // A context row leaves the property unset, so the view's own background shows.
    EXPECT_FALSE(lineBackground(7).isValid());

    // A light theme uses weaker tints than a dark one, 0.13 instead of 0.16 for an added row. The
    // filler follows "add" and its break, so it starts at 3 + 1 = 4.
    const AttributedCode light = DiffPresentation::attributedText({rows[0], rows[5]}, theme(false), {});
    EXPECT_EQ(formatAt(light, 0).property(CodeNSTextView::lineBackgroundProperty).value<QColor>(),
              codeColor(theme(false).codeColors().diffColor(true), 0.13));
    EXPECT_EQ(formatAt(light, 4).property(CodeNSTextView::lineBackgroundProperty).value<QColor>(),
              codeColor(theme(false).foreground, 0.03));
}

TEST(DiffRendering, RangesPastTheRowsTextAreSkippedWhole) {
    const CodeTheme dark = theme();
    const QColor plusWord = codeColor(dark.codeColors().diffColor(true), 0.3);
    // "abcd" then "x": a range 2+2 ends at the text's end, 3+2 one unit later.
    const struct {
        const char* name;
        TextRange range;
        bool applied;
    } cases[] = {{"ending at the end", {2, 2}, true}, {"one unit past", {3, 2}, false}};
    for (const auto& c : cases) {
        // Changed words and highlights are separate lists, so the same range goes into both: each
        // has to check it against the text's length.
        const Line row{.kind = Kind::added, .text = "abcd", .source = std::pair(0, 0), .changed = {c.range}};
        LineHighlights table;
        table.insert(0, {Highlight{c.range.location, c.range.length, "keyword"}});
        const AttributedCode code =
            DiffPresentation::attributedText({row, {.kind = Kind::context, .text = "x"}}, dark, {table});
        // The text is "abcd\nx". Both ranges cover character 3, so an unmarked 3 in the second
        // case shows that the range 3+2 was dropped whole, not cut to fit. Position 5 is the "x"
        // of the next row.
        EXPECT_EQ(formatAt(code, 3).background().color() == plusWord, c.applied) << c.name;
        EXPECT_EQ(foregroundAt(code, 3).isValid(), c.applied) << c.name;
        EXPECT_FALSE(formatAt(code, 5).hasProperty(QTextFormat::BackgroundBrush)) << c.name << ": nothing spills over";
    }
}

TEST(DiffRendering, AChangedWordKeepsAHighlightColourOnlyWhereItReads) {
    CodeTheme dark = theme();
    // Palette 2 (additions) green; keywords as blue, strings as a green close to the word tint.
    dark.palette = {{1, {208, 64, 64}}, {2, {64, 160, 80}}, {4, {90, 140, 255}}};
    const CodeColors colors = dark.codeColors();
    const ThemeColor background = colors.diffBackground(true);
    LineHighlights table;
    // The keyword covers 0 to 5 and the string 6 to 11, while the changed word runs from 3 to 8
    // across both. The four positions below thus take each colour once on the word and once off
    // it.
    table.insert(0, {Highlight{0, 6, "keyword"}, Highlight{6, 6, "string"}});
    const Line row{.kind = Kind::added, .text = "returnstring", .source = std::pair(0, 0), .changed = {{3, 6}}};
    const AttributedCode code = DiffPresentation::attributedText({row}, dark, {table});
    std::set<bool> seen;
    for (const qsizetype position : {qsizetype(1), qsizetype(4), qsizetype(7), qsizetype(10)}) {
        const auto name = position < 6 ? QStringLiteral("keyword") : QStringLiteral("string");
        const ThemeColor colour = *colors.color(name);
        const bool onWord = position >= 3 && position < 9;
        // On a changed word a syntax colour needs a contrast of at least 3 against the added row's
        // background. Below that the plain foreground is used; off the word the colour stays
        // whatever its contrast.
        const bool reads = ThemeColor::contrastRatio(colour, background) >= 3;
        const QColor expected = onWord && !reads ? qColor(dark.foreground) : qColor(colour);
        EXPECT_EQ(foregroundAt(code, position), expected) << position;
        if (onWord) seen.insert(reads);
    }
    // Guards the palette above: if both colours read, or neither did, one of the two branches
    // would go unchecked.
    EXPECT_EQ(seen.size(), 2u) << "one colour that reads on the word and one that doesn't";
}

TEST(DiffRendering, RowsWithoutATableShowNoSyntaxColours) {
    LineHighlights table;
    table.insert(0, {Highlight{0, 1, "keyword"}});
    // The source names table 3 but there is only table 0. The row must go without colour and not
    // borrow the entry that table 0 has for the same line.
    const Line row{.kind = Kind::context, .text = "abc", .source = std::pair(3, 0)};
    EXPECT_FALSE(foregroundAt(DiffPresentation::attributedText({row}, theme(), {table}), 0).isValid());
}

TEST(DiffRendering, HighlightsColourContextAndAddedLinesAsTheNewTextAndRemovedAsTheOld) {
    // In the new text the added line closes the string the context line opens.
    const DiffLines lines = {
        {DiffLine::Kind::hunk, std::nullopt, std::nullopt, "@@"},
        {DiffLine::Kind::removed, 1, std::nullopt, "value = 1"},
        {DiffLine::Kind::context, 2, 1, "text = \"\"\"open"},
        {DiffLine::Kind::added, std::nullopt, 2, "still\"\"\""},
    };
    // The old text is made of the removed and context lines, the new one of the context and added
    // lines. The table's keys are indexes into the diff lines, not line numbers. The extension in
    // capitals must be recognised too.
    const LineHighlights table = highlightsOf(lines, "/repo/Script.PY");
    auto names = [&](int index) {
        QStringList found;
        for (const Highlight& highlight : table.value(index)) found << highlight.name;
        return found;
    };
    EXPECT_FALSE(table.contains(0)) << "hunk lines get nothing";
    EXPECT_FALSE(names(1).isEmpty()) << "the removed line from the old text";
    // The quotes that open this string are on the context line before. The added line can be known
    // as part of it only if the two are parsed as one text.
    EXPECT_TRUE(names(3).contains("string")) << names(3).join(",").toStdString();
    EXPECT_TRUE(names(2).contains("string")) << names(2).join(",").toStdString();

    EXPECT_TRUE(highlightsOf(lines, "notes.unknownextension").isEmpty()) << "no grammar, no colours";

    // An old side over the limit stays plain; the new side is still coloured.
    DiffLines big = {{DiffLine::Kind::removed, 1, std::nullopt, QString(DiffPresentation::highlightLimit, u'x')},
                     {DiffLine::Kind::added, std::nullopt, 1, "value = 2"}};
    // Each side is measured on its own. The old text is the limit plus one for its break and so is
    // left out, while the new one is a few characters long.
    const LineHighlights limited = highlightsOf(big, "a.py");
    EXPECT_FALSE(limited.contains(0));
    EXPECT_TRUE(limited.contains(1));
    // The joined text holds each line and its break: one unit shorter, it is exactly the limit.
    big[0].text.chop(1);
    EXPECT_TRUE(highlightsOf(big, "a.py").contains(0)) << "a joined text of exactly the limit is highlighted";
}

// 1,500 string templates nested over lines, as a new file beside an ordinary one: each line
// takes its stretches of colour once, so neither the table nor the rendered text holds more
// ranges on a line than it has characters, however many constructs span it.
TEST(DiffRendering, NestedMultiLineConstructsGiveEachLineNoMoreRunsThanCharacters) {
    // 1500 opening lines, the "1" and 1500 closing lines. The break at the end adds an empty last
    // line on splitting, 3002 in all. The "1" lies inside 1500 nested strings, which would give it
    // 1500 ranges if each construct marked the line by itself.
    const QStringList kotlin =
        (QString("\"${\n").repeated(1500) + "1\n" + QString("}\"\n").repeated(1500)).split(u'\n');
    const QStringList ordinary = {"fun main() {", "    val x = \"text\"", "}"};
    std::vector<LineHighlights> tables;
    std::vector<Line> rows;
    for (const QStringList& file : {kotlin, ordinary}) {
        DiffLines lines;
        for (int at = 0; at < int(file.size()); ++at) {
            lines.push_back({DiffLine::Kind::added, std::nullopt, at + 1, file[at]});
            // The table for this file is added only after the loop, so the number of tables so far
            // is the index it will get. Adding it earlier would point the rows at the next file's
            // table.
            rows.push_back({.kind = Kind::added, .text = file[at], .source = std::pair(int(tables.size()), at)});
        }
        tables.push_back(highlightsOf(lines, "/repo/Main.kt"));
    }
    for (const Line& row : rows)
        EXPECT_LE(qsizetype(tables[size_t(row.source->first)].value(row.source->second).size()), row.text.size())
            << row.source->first << ":" << row.source->second;
    const AttributedCode code = DiffPresentation::attributedText(rows, theme(), tables);
    std::vector<qsizetype> lineStarts{0};
    for (qsizetype at = code.text.indexOf(u'\n'); at >= 0; at = code.text.indexOf(u'\n', at + 1))
        lineStarts.push_back(at + 1);
    std::vector<qsizetype> runs(rows.size());
    // Finds the row a run starts in: the first line start past the run, less one. The text opens
    // with lines of three characters, so the starts are 0, 4, 8 and so on, and a run at 5 belongs
    // to row 1. The leading 0 keeps the index from going below zero.
    for (const auto& run : code.runs)
        ++runs[size_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), run.start) - lineStarts.begin() - 1)];
    // One run for the row's background and at most one for each character. The empty last line of
    // the nested file is shown as a space, so it counts as one character.
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_LE(runs[row], std::max(qsizetype(1), rows[row].text.size()) + 1)
            << "row " << row << ": its mark and its characters";
    // Searched from the end because the ordinary file is rendered last, after thousands of lines
    // that are full of quotes.
    const qsizetype ordinaryValue = code.text.lastIndexOf(u"\"text\"");
    EXPECT_TRUE(foregroundAt(code, ordinaryValue).isValid()) << "the ordinary file is coloured";
    EXPECT_TRUE(foregroundAt(code, 0).isValid()) << "and so is the nested one";
}

// Past the longest coloured line a row shows without syntax colours; its marks stay.
TEST(DiffRendering, RowsTooLongToColourShowPlain) {
    const struct {
        const char* name;
        qsizetype length;
        bool coloured;
    } cases[] = {
        {"a short row", 10, true},
        {"a row as long as coloured rows go", CodeTextAttributes::longestColouredLine, true},
        {"one character longer", CodeTextAttributes::longestColouredLine + 1, false},
    };
    for (const auto& c : cases) {
        LineHighlights table;
        // The highlight lies in the first five characters in all cases, so only the length of the
        // row decides whether it is used. The limit itself still counts as short enough.
        table.insert(0, {Highlight{0, 5, "keyword"}});
        const Line row{.kind = Kind::added, .text = QString(c.length, u'x'), .source = std::pair(0, 0)};
        const AttributedCode code = DiffPresentation::attributedText({row}, theme(), {table});
        EXPECT_EQ(foregroundAt(code, 0).isValid(), c.coloured) << c.name;
        EXPECT_TRUE(formatAt(code, 0).hasProperty(CodeNSTextView::lineBackgroundProperty)) << c.name;
    }
}

// Past the longest shown line a row is cut, an ellipsis after, and its changed words with it: a
// change past the cut marks the ellipsis.
TEST(DiffRendering, RowsTooLongToShowAreCutWithTheirChangedWords) {
    constexpr qsizetype longest = CostlyLines::longestShownLine;
    const struct {
        const char* name;
        qsizetype length;
        TextRange changed;
        QString shownEnd;
        // The changed range as it should come out. Across the cut, ten characters remain of it and
        // the ellipsis makes eleven. Wholly past the cut, only the ellipsis is marked, at index
        // longest. A change in the part that is shown stays as it was.
        std::optional<TextRange> shownChange;
    } cases[] = {
        {"a row as long as shown rows go", longest, {longest - 10, 10}, "xx", TextRange{longest - 10, 10}},
        {"one character longer", longest + 1, {0, 4}, "x…", TextRange{0, 4}},
        {"a change across the cut", 2'000'000, {longest - 10, 100}, "x…", TextRange{longest - 10, 11}},
        {"a change past the cut", 2'000'000, {longest + 10, 5}, "x…", TextRange{longest, 1}},
    };
    for (const auto& c : cases) {
        // The second row gives the first a break to be found by, and shows that cutting one row
        // leaves the next one whole.
        const std::vector<Line> rows{{.kind = Kind::added, .text = QString(c.length, u'x'), .changed = {c.changed}},
                                     {.kind = Kind::context, .text = "after"}};
        const AttributedCode code = DiffPresentation::attributedText(rows, theme(), {});
        const QStringView shown = QStringView(code.text).first(code.text.indexOf(u'\n'));
        // A cut row has the longest shown length plus one for the ellipsis. At one character over
        // the limit that is as long as the row was, with its last character replaced.
        EXPECT_EQ(shown.size(), std::min(c.length, longest + 1)) << c.name;
        EXPECT_TRUE(shown.endsWith(c.shownEnd)) << c.name;
        EXPECT_TRUE(code.text.endsWith(u"\nafter")) << c.name;
        EXPECT_TRUE(formatAt(code, shown.size() - 1).hasProperty(CodeNSTextView::lineBackgroundProperty))
            << c.name << ": the row's background runs to its end";
        // The context row has no marks, so all runs here belong to the first row. A run still
        // measured on the uncut text would reach into the break or the row after.
        for (const auto& run : code.runs)
            EXPECT_LE(run.start + run.length, shown.size()) << c.name << ": no mark past the row";
        std::optional<TextRange> marked;
        for (qsizetype at = 0; at < shown.size(); ++at) {
            // Looks for the changed word's background and not for the row's, which covers the
            // whole line. The range grows from the first marked character to the last.
            if (!formatAt(code, at).hasProperty(QTextFormat::BackgroundBrush)) continue;
            if (!marked) marked = TextRange{at, 0};
            marked->length = at + 1 - marked->location;
        }
        EXPECT_EQ(marked, c.shownChange) << c.name;
    }
}

// A row of joined emoji under the longest shown line in characters is still too costly to lay
// out whole: it is cut too, and the rendering says so.
TEST(DiffRendering, RowsCostlyToLayOutAreCut) {
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                                             "\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6");
    const QString emoji = family.repeated(1'700);
    // Keeps the row under the plain length limit, so that a cut can only come from what it costs
    // to lay out.
    ASSERT_LT(emoji.size(), CostlyLines::longestShownLine);
    const std::vector<Line> rows{{.kind = Kind::added, .text = emoji}, {.kind = Kind::context, .text = "after"}};
    const AttributedCode code = DiffPresentation::attributedText(rows, theme(), {});
    const QStringView shown = QStringView(code.text).first(code.text.indexOf(u'\n'));
    // The cut has to fall where CostlyLines says, with one more character for the ellipsis.
    EXPECT_EQ(shown.size(), CostlyLines::shownLength(emoji) + 1);
    EXPECT_LT(shown.size(), emoji.size() / 4);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // Row starts have to be counted on the shown text: the second row begins after the cut row and
    // its break. Counted on the uncut text, they would point far past it.
    EXPECT_EQ(DiffPresentation::rowStarts(rows), (std::vector<qsizetype>{0, shown.size() + 1}));
}

}  // namespace
