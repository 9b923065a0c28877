#include "Files/Diff/DiffPresentation.h"
#include "Files/tests/Diff/DiffTesting.h"

#include <gtest/gtest.h>

namespace {

using Kind = DiffPresentation::Kind;
using Source = DiffPresentation::Source;
using Card = DiffPresentation::Card;

// The string describe() gives for a fold row. A key is the source's index and the index of the
// run's first diff line. Hunk lines count, so in "h c9 - + c10" the first run starts at "0:1" and
// the second, after nine context lines and two changed ones, at "0:12".
QString fold(const QString& key, int hidden) {
    return QStringLiteral("fold %1 ⋯ %2 unchanged lines").arg(key).arg(hidden);
}

QStringList rowsOf(const std::vector<Source>& sources, const QSet<QString>& expanded = {},
                   const std::vector<Card>& cards = {}) {
    return describe(DiffPresentation(sources, expanded, cards).lines);
}

QStringList rowsOf(const QString& pattern, const QSet<QString>& expanded = {}, const std::vector<Card>& cards = {}) {
    return rowsOf({{std::nullopt, patternDiff(pattern)}}, expanded, cards);
}

TEST(DiffPresentation, RowsFoldUnchangedRunsAndKeepThreeLinesNextToChanges) {
    // A run keeps three lines on a side that meets a change and folds only if two or more lines
    // would hide. Between two changes seven lines leave 7 - 3 - 3 = 1 and show whole, while eight
    // leave 2 and fold. At the start only one side is kept, so five lines are enough to fold, and
    // with no change at all two are.
    const struct {
        const char* name;
        QString pattern;
        // Keys of the runs to show whole. A key has to match a run's start exactly: "0:2" lies
        // inside the first run and "1:1" names a source that isn't there, so neither opens
        // anything.
        QSet<QString> expanded;
        // rowRange() includes both ends: from 7 to 9 it gives c7, c8 and c9.
        QStringList rows;
    } cases[] = {
        {"a 20-line file with line 10 replaced",
         "h c9 - + c10",
         {},
         QStringList{fold("0:1", 6)} + rowRange("c", 7, 9) + QStringList{"r10", "a10"} + rowRange("c", 11, 13) +
             QStringList{fold("0:12", 7)}},
        {"the first run expanded",
         "h c9 - + c10",
         {"0:1"},
         rowRange("c", 1, 9) + QStringList{"r10", "a10"} + rowRange("c", 11, 13) + QStringList{fold("0:12", 7)}},
        {"a key of another run expands nothing",
         "h c9 - + c10",
         {"0:2", "1:1"},
         QStringList{fold("0:1", 6)} + rowRange("c", 7, 9) + QStringList{"r10", "a10"} + rowRange("c", 11, 13) +
             QStringList{fold("0:12", 7)}},
        {"seven between two changes show whole",
         "h + c7 +",
         {},
         QStringList{"a1"} + rowRange("c", 2, 8) + QStringList{"a9"}},
        {"eight between two changes fold two",
         "h + c8 +",
         {},
         QStringList{"a1"} + rowRange("c", 2, 4) + QStringList{fold("0:2", 2)} + rowRange("c", 7, 9) +
             QStringList{"a10"}},
        {"four at the start show whole", "h c4 +", {}, rowRange("c", 1, 4) + QStringList{"a5"}},
        {"five at the start fold two",
         "h c5 +",
         {},
         QStringList{fold("0:1", 2)} + rowRange("c", 3, 5) + QStringList{"a6"}},
        {"one unchanged line alone shows", "h c", {}, {"c1"}},
        {"two unchanged lines alone fold", "h c2", {}, {fold("0:1", 2)}},
        {"hunks with nothing between give one gap", "h + + h h +", {}, {"a1", "a2", "gap", "a3"}},
        {"no lines", "", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(rowsOf(c.pattern, c.expanded), c.rows) << c.name;
}

TEST(DiffPresentation, SourcesGiveHeadersAndKeysOfTheirOwn) {
    // The type is spelled out because a bare {} would fit both overloads of rowsOf() and not
    // compile.
    EXPECT_EQ(rowsOf(std::vector<Source>{}), QStringList());
    // A title gives its header row even when the diff has no lines; a source without a title adds
    // no row of its own.
    EXPECT_EQ(rowsOf({{QStringLiteral("a.txt"), FileDiff{}}, {std::nullopt, FileDiff{}}}), QStringList{"head a.txt"});
    // Line indexes start again in each source, so the source's index in front is what keeps "0:1"
    // and "1:1" apart.
    EXPECT_EQ(rowsOf({{QStringLiteral("a.txt"), patternDiff("h c2")}, {QStringLiteral("b.txt"), patternDiff("h c3")}}),
              (QStringList{"head a.txt", fold("0:1", 2), "head b.txt", fold("1:1", 3)}));
}

TEST(DiffPresentation, CardsFollowTheirNewLineAndSplitTheRunsAroundThem) {
    const QString run = "h c30 +";
    const struct {
        const char* name;
        std::vector<Card> cards;
        QStringList rows;
    } cases[] = {
        {"a card inside a long run",
         {{0, 15, "k"}},
         QStringList{fold("0:1", 11)} + rowRange("c", 12, 15) + QStringList{"card k"} + rowRange("c", 16, 18) +
             QStringList{fold("0:16", 9)} + rowRange("c", 28, 30) + QStringList{"a31"}},
        {"two cards on one line keep their order",
         {{0, 31, "n1"}, {0, 31, "n2"}},
         QStringList{fold("0:1", 27)} + rowRange("c", 28, 30) + QStringList{"a31", "card n1", "card n2"}},
        {"a card past the file or in another file shows nowhere",
         {{0, 40, "far"}, {1, 31, "other"}},
         QStringList{fold("0:1", 27)} + rowRange("c", 28, 30) + QStringList{"a31"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rowsOf(run, {}, c.cards), c.rows) << c.name;

    // The presentation also keeps the cards by source and line, in the order given. This doesn't
    // depend on rows: the card for source 1 is held although source 0 is the only one.
    const DiffPresentation presentation({{std::nullopt, patternDiff(run)}}, {},
                                        {{0, 5, "a"}, {0, 5, "b"}, {1, 2, "c"}});
    EXPECT_EQ(presentation.cards.value(0).value(5), (QStringList{"a", "b"}));
    EXPECT_EQ(presentation.cards.value(1).value(2), QStringList{"c"});
}

TEST(DiffPresentation, RowsCarryTheirSourceAndGutter) {
    // The hunk line takes index 0 but no row here, so four diff lines give three rows and the
    // first row's source is (0, 1).
    const DiffPresentation presentation({{std::nullopt, patternDiff("h - + c")}}, {}, {});
    ASSERT_EQ(presentation.lines.size(), 3u);
    const auto& removed = presentation.lines[0];
    EXPECT_EQ(removed.kind, Kind::removed);
    EXPECT_EQ(removed.source, std::pair(0, 1));
    // A label is the old number, then the new one. A removed row has no new number and an added
    // row no old one; the context row after the replaced line has both.
    EXPECT_EQ(removed.gutter, (GutterLabel{1, std::nullopt}));
    EXPECT_EQ(presentation.lines[2].gutter, (GutterLabel{2, 2}));
    EXPECT_EQ(DiffPresentation::gutter(presentation.lines),
              (std::vector<GutterLabel>{{1, std::nullopt}, {std::nullopt, 1}, {2, 2}}));
}

// A block of replaced lines with chosen texts; cards and context rows put in between.
std::vector<DiffPresentation::Line> block(const QStringList& kinds) {
    std::vector<DiffPresentation::Line> rows;
    // Goes up for every entry, the card included, so the number in a text is the row's place
    // counted from 1: the last row of R, R, A, K, A reads "let value = 5".
    int number = 1;
    for (const QString& kind : kinds) {
        const QString text = QStringLiteral("let value = %1").arg(number++);
        if (kind == "R") rows.push_back({.kind = Kind::removed, .text = text});
        if (kind == "A") rows.push_back({.kind = Kind::added, .text = text});
        if (kind == "C") rows.push_back({.kind = Kind::context, .text = text});
        if (kind == "K") rows.push_back({.kind = Kind::card, .cardKey = "k"});
    }
    return rows;
}

TEST(DiffPresentation, ChangedWordsPairRemovedAndAddedLinesByPosition) {
    const struct {
        const char* name;
        QString pattern;
        std::vector<int> marked;  // rows with word ranges
    } cases[] = {
        {"two removed and one added", "h c - - + c", {1, 3}},
        {"a card between still pairs", "h c - - + + c", {1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        FileDiff diff = patternDiff(c.pattern);
        // The common start leaves partners differing in their last word only, as "let value = r2"
        // and "let value = a2" do.
        for (DiffLine& line : diff.lines) line.text = QStringLiteral("let value = ") + line.text;
        const DiffPresentation presentation({{std::nullopt, diff}}, {}, {{0, 2, "k"}});
        std::vector<int> marked;
        for (int row = 0; row < int(presentation.lines.size()); ++row)
            if (!presentation.lines[size_t(row)].changed.empty()) marked.push_back(row);
        EXPECT_EQ(marked, c.marked) << c.name << ": " << describe(presentation.lines).join(", ").toStdString();
    }
    // Removed, context, added: not a block.
    FileDiff split = patternDiff("h - c +");
    for (DiffLine& line : split.lines) line.text = QStringLiteral("let value = ") + line.text;
    for (const auto& row : DiffPresentation({{std::nullopt, split}}, {}, {}).lines) EXPECT_TRUE(row.changed.empty());
}

// The pairs found once mark a window's rows as the walk over their blocks does: a row far down
// a block of a million changed lines is marked without walking back to its start.
TEST(DiffPresentation, ChangedWordsOfAWindowFollowThePairsFoundOnce) {
    const std::vector<DiffPresentation::Line> rows = block({"R", "R", "R", "A", "K", "A", "A", "C", "R", "A", "A"});
    const auto markedRows = [](const std::vector<DiffPresentation::Line>& marked) {
        std::vector<size_t> found;
        for (size_t row = 0; row < marked.size(); ++row)
            if (!marked[row].changed.empty()) found.push_back(row);
        return found;
    };
    const std::vector<qint32> pairs = DiffPresentation::pairs(rows);
    // Holds the index of the partner for each row, or -1 for a card, a context row and a row left
    // over. The card at 4 isn't counted, so row 1 pairs with row 5. Row 10 has no partner because
    // its block has a single removed row.
    EXPECT_EQ(pairs, (std::vector<qint32>{3, 5, 6, 0, -1, 1, 2, -1, 9, 8, -1}));
    const struct {
        const char* name;
        // The window is [first, last) and may end past the rows. A pair is marked on both sides
        // when either row is in the window: rows 0 and 1 also mark their partners 3 and 5.
        size_t first, last;
        std::vector<size_t> marked;
    } cases[] = {
        {"all", 0, 11, {0, 1, 2, 3, 5, 6, 8, 9}},
        {"the removed rows alone", 0, 2, {0, 1, 3, 5}},
        {"added rows past their pairs", 5, 7, {1, 2, 5, 6}},
        {"a card and context", 4, 5, {}},
        {"the next block", 7, 11, {8, 9}},
        {"past the end", 10, 40, {}},
    };
    for (const auto& c : cases) {
        // Marks are written into the rows, so each way of marking gets a fresh copy.
        std::vector<DiffPresentation::Line> walked = rows, paired = rows;
        DiffPresentation::markChangedWords(walked, c.first, c.last);
        DiffPresentation::markChangedWords(paired, pairs, c.first, c.last);
        EXPECT_EQ(markedRows(walked), c.marked) << c.name;
        EXPECT_EQ(markedRows(paired), c.marked) << c.name;
        // Compares whole rows, so the two ways must agree on the word ranges and not just on which
        // rows have some.
        EXPECT_EQ(paired, walked) << c.name;
    }
}

TEST(DiffPresentation, ColumnsFaceRemovedWithAddedRowsAndCardsWithSpacers) {
    const struct {
        const char* name;
        QStringList kinds;
        // Row n of one column faces row n of the other, so both need the same length. Fillers pad
        // the shorter side of a block, and a card on the right gets a spacer with its key on the
        // left. In the third case the second removed row therefore moves below the spacer, to face
        // the second added row.
        QStringList left, right;
    } cases[] = {
        {"three removed, one added",
         {"R", "R", "R", "A"},
         {"let value = 1", "let value = 2", "let value = 3"},
         {"let value = 4", "fill", "fill"}},
        {"one removed, three added",
         {"R", "A", "A", "A"},
         {"let value = 1", "fill", "fill"},
         {"let value = 2", "let value = 3", "let value = 4"}},
        {"a card inside a block",
         {"R", "R", "A", "K", "A"},
         {"let value = 1", "card spacer:k", "let value = 2"},
         {"let value = 3", "card k", "let value = 5"}},
        {"a card after a context row", {"C", "K"}, {"let value = 1", "card spacer:k"}, {"let value = 1", "card k"}},
    };
    for (const auto& c : cases) {
        const auto [left, right] = DiffPresentation::columns(block(c.kinds));
        EXPECT_EQ(describe(left), c.left) << c.name;
        EXPECT_EQ(describe(right), c.right) << c.name;
    }
}

TEST(DiffPresentation, OnlyContextAndAddedRowsAnchorANote) {
    const DiffPresentation presentation({{QStringLiteral("t"), patternDiff("h c9 - + h c")}}, {}, {{0, 9, "k"}});
    const auto& rows = presentation.lines;
    ASSERT_EQ(describe(rows),
              (QStringList{"head t", fold("0:1", 5), "c6", "c7", "c8", "c9", "card k", "r10", "a10", "gap", "c11"}));
    const struct {
        qsizetype index;
        // The source index and the new line number, as (0, 10) for the row "a10". An index outside
        // the rows gives nothing, and neither does a header, fold, card, removed or gap row.
        std::optional<std::pair<int, int>> anchor;
    } cases[] = {
        {-1, std::nullopt},   {qsizetype(rows.size()), std::nullopt},
        {0, std::nullopt},    {1, std::nullopt},
        {2, std::pair(0, 6)}, {6, std::nullopt},
        {7, std::nullopt},    {8, std::pair(0, 10)},
        {9, std::nullopt},    {10, std::pair(0, 11)},
    };
    for (const auto& c : cases) EXPECT_EQ(DiffPresentation::anchor(c.index, rows), c.anchor) << c.index;
    // One removed row faces two added ones, so row 1 of the left column is a filler.
    const auto sideBySide = DiffPresentation::columns(block({"R", "A", "A"}));
    EXPECT_EQ(DiffPresentation::anchor(1, sideBySide.first), std::nullopt) << "a filler row";
}

}  // namespace
