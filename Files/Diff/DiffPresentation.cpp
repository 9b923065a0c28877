/*
 * Turns the lines of diffs into one flat list of rows to show. A Builder splits each source at its
 * hunk lines, folds long unchanged runs and puts note cards under their lines. For side by side,
 * columns() spreads that list over two lists of equal length. Word marking compares a removed row
 * with the added row at the same place in its block, and can be done for a range of rows only.
 * Rows are linked by index, so a table from pairs() fits only the list it was made from.
 */
#include "Files/Diff/DiffPresentation.h"

#include "TolvaCore/Git/WordDiff.h"

#include <QCoreApplication>

namespace {

using Kind = DiffPresentation::Kind;
using Line = DiffPresentation::Line;

// Keeps a line's index in the whole diff, hunk lines counted, after the lines are grouped. It only
// borrows the line, so the source has to outlive it.
struct Numbered {
    const DiffLine* line;
    int index;
};

Line emptyRow(Kind kind) { return {.kind = kind}; }

Line cardRow(const QString& key) {
    Line row = emptyRow(Kind::card);
    row.cardKey = key;
    return row;
}

// The prefix keeps the two columns' keys apart: card "k1" on the right has "spacer:k1" beside it
// on the left.
Line spacerRow(const Line& card) { return cardRow(QStringLiteral("spacer:") + card.cardKey); }

// Holds references to the expanded keys, the cards and the output, so all three must outlive it.
// It only appends rows.
class Builder {
public:
    Builder(const QSet<QString>& expanded, const DiffPresentation::CardTable& cards, std::vector<Line>& rows)
        : expanded_(expanded), cards_(cards), rows_(rows) {}

    // A hunk line closes the group before it and leaves a gap row. With no group before it, as at
    // the start of a diff, it leaves nothing: hunk, 3 changed lines, hunk, 2 changed lines become
    // 3 rows, a gap and 2 rows.
    void appendSource(int file, const DiffPresentation::Source& source) {
        if (source.title) rows_.push_back({.kind = Kind::header, .text = *source.title});
        std::vector<Numbered> group;
        group.reserve(size_t(source.diff.lines.size()));
        for (int index = 0; index < int(source.diff.lines.size()); ++index) {
            const DiffLine& line = source.diff.lines[index];
            if (line.kind != DiffLine::Kind::hunk) {
                group.push_back({&line, index});
                continue;
            }
            if (group.empty()) continue;
            fold(file, group);
            rows_.push_back({.kind = Kind::gap, .text = QStringLiteral("⋯")});
            group.clear();
        }
        // No hunk line follows the last group, so it is written here; an empty one adds no rows.
        fold(file, group);
    }

private:
    // Cards hang on line numbers of the new text, so a line without such a number has none.
    bool hasCards(int file, std::optional<int> newLine) const {
        return newLine && cards_.value(file).contains(*newLine);
    }

    // A line with a card stays visible, or its note would vanish into the fold. It also ends the
    // run, so the context before and after it folds separately.
    bool isFoldable(int file, const Numbered& line) const {
        return line.line->kind == DiffLine::Kind::context && !hasCards(file, line.line->newLine);
    }

    // Writes a group's rows, with each foldable run either whole or as kept lines around one
    // collapsed row. Were contextKept 3, a run of 10 between two changes would hide 10 - 3 - 3 = 4
    // lines, and the same run at the start of the group 10 - 0 - 3 = 7.
    void fold(int file, const std::vector<Numbered>& group) {
        const int count = int(group.size());
        for (int start = 0; start < count;) {
            if (!isFoldable(file, group[size_t(start)])) {
                append(file, group[size_t(start++)]);
                continue;
            }
            int end = start + 1;
            while (end < count && isFoldable(file, group[size_t(end)])) ++end;
            // Context is kept only beside a line that stays visible; at the group's edge there is
            // none.
            const int lead = start == 0 ? 0 : DiffPresentation::contextKept;
            const int trail = end == count ? 0 : DiffPresentation::contextKept;
            const int hidden = end - start - lead - trail;
            // File number and diff index of the run's first line, such as "0:12". Both are
            // independent of what is expanded, so the key still fits after a rebuild with other
            // folds open.
            const QString key = QString::number(file) + u':' + QString::number(group[size_t(start)].index);
            // Hiding a single line would save nothing, since the collapsed row takes its place.
            // For a short run the count can be negative, and the run is then written whole.
            if (hidden < 2 || expanded_.contains(key)) {
                for (int index = start; index < end; ++index) append(file, group[size_t(index)]);
            } else {
                for (int index = start; index < start + lead; ++index) append(file, group[size_t(index)]);
                Line collapsed = emptyRow(Kind::collapsed);
                collapsed.text = QCoreApplication::translate("DiffPresentation", "⋯ %1 unchanged lines").arg(hidden);
                collapsed.expandKey = key;
                rows_.push_back(std::move(collapsed));
                for (int index = end - trail; index < end; ++index) append(file, group[size_t(index)]);
            }
            start = end;
        }
    }

    void append(int file, const Numbered& numbered) {
        const DiffLine& line = *numbered.line;
        const Kind kind = line.kind == DiffLine::Kind::added     ? Kind::added
                          : line.kind == DiffLine::Kind::removed ? Kind::removed
                                                                 : Kind::context;
        rows_.push_back({.kind = kind,
                         .text = line.text,
                         .gutter = {line.oldLine, line.newLine},
                         .source = std::pair(file, numbered.index)});
        // Cards follow the row of their new line directly, in the order their keys were given; a
        // removed row gets none.
        if (kind == Kind::removed || !line.newLine) return;
        for (const QString& key : cards_.value(file).value(*line.newLine)) rows_.push_back(cardRow(key));
    }

    const QSet<QString>& expanded_;
    const DiffPresentation::CardTable& cards_;
    std::vector<Line>& rows_;
};

// When the comparison gives no ranges, both rows keep what they had.
void markPair(Line& old, Line& now) {
    if (auto ranges = WordDiff::changes(old.text, now.text)) {
        old.changed = std::move(ranges->first);
        now.changed = std::move(ranges->second);
    }
}

// Each removed row and the added row it is paired with, in the blocks of changes that hold a
// row of [first, last): a block's removed rows in order with its added rows.
template <class Pair>
void eachPair(const std::vector<Line>& rows, size_t first, size_t last, Pair pair) {
    const size_t count = rows.size();
    // From the start of the block of changes that holds the first row, to the end of the last.
    const auto inBlock = [&](size_t row) {
        return rows[row].kind == Kind::removed || rows[row].kind == Kind::added || rows[row].kind == Kind::card;
    };
    // Pairing counts from the block's first removed row, so a start in mid-block would match wrong
    // rows. With rows 4 and 5 removed, 6 and 7 added and first at 7, the walk goes back to 4 and
    // pairs 4 with 6 and 5 with 7.
    size_t start = std::min(first, count);
    while (start > 0 && inBlock(start - 1)) --start;
    for (size_t at = start; at < count && (at < last || inBlock(at));) {
        if (rows[at].kind != Kind::removed) {
            ++at;
            continue;
        }
        std::vector<size_t> removed, added;
        while (at < count && rows[at].kind == Kind::removed) removed.push_back(at++);
        // A card among the added rows neither ends the block nor takes part in the pairing.
        for (; at < count && (rows[at].kind == Kind::added || rows[at].kind == Kind::card); ++at)
            if (rows[at].kind == Kind::added) added.push_back(at);
        // The shorter side sets the number of pairs: 3 removed and 2 added rows give two, and the
        // third removed row stays unpaired.
        for (size_t index = 0; index < std::min(removed.size(), added.size()); ++index)
            pair(removed[index], added[index]);
    }
}

}  // namespace

DiffPresentation::DiffPresentation(const std::vector<Source>& sources, const QSet<QString>& expanded,
                                   const std::vector<Card>& givenCards, bool withWords) {
    // Must be filled before the Builder runs, as folding depends on which lines have cards.
    for (const Card& card : givenCards) cards[card.file][card.line].append(card.key);
    Builder builder(expanded, cards, lines);
    // Rows are about one a line: a diff of millions of lines is not moved at every growth.
    size_t diffLines = 0;
    for (const Source& source : sources) diffLines += size_t(source.diff.lines.size());
    lines.reserve(diffLines);
    for (int file = 0; file < int(sources.size()); ++file) builder.appendSource(file, sources[size_t(file)]);
    if (withWords) markChangedWords(lines, 0, lines.size());
}

void DiffPresentation::markChangedWords(std::vector<Line>& rows, size_t first, size_t last) {
    const auto within = [&](size_t row) { return row >= first && row < last; };
    eachPair(rows, first, last, [&](size_t old, size_t now) {
        // One row inside the range is enough, so its partner outside is marked as well.
        if (within(old) || within(now)) markPair(rows[old], rows[now]);
    });
}

// Links both ways, with -1 for a row without a partner: rows 0 and 1 removed and row 2 added give
// 2, -1, 0.
std::vector<qint32> DiffPresentation::pairs(const std::vector<Line>& rows) {
    std::vector<qint32> pairs(rows.size(), -1);
    eachPair(rows, 0, rows.size(), [&](size_t old, size_t now) {
        pairs[old] = qint32(now);
        pairs[now] = qint32(old);
    });
    return pairs;
}

// Marks the same pairs as the search through blocks, but by lookup, and compares each pair in the
// range once.
void DiffPresentation::markChangedWords(std::vector<Line>& rows, const std::vector<qint32>& pairs, size_t first,
                                        size_t last) {
    for (size_t row = first; row < std::min({last, rows.size(), pairs.size()}); ++row) {
        if (pairs[row] < 0) continue;
        const auto other = size_t(pairs[row]);
        // A removed row comes before its pair: a pair within the range is marked from its removed row.
        if (rows[row].kind == Kind::removed)
            markPair(rows[row], rows[other]);
        else if (other < first)
            markPair(rows[other], rows[row]);
    }
}

// Partners already share an index here, because columns() places them by the same counting as
// eachPair().
void DiffPresentation::markChangedWords(Columns& columns, size_t first, size_t last) {
    auto& [left, right] = columns;
    for (size_t row = first; row < std::min({last, left.size(), right.size()}); ++row)
        if (left[row].kind == Kind::removed && right[row].kind == Kind::added) markPair(left[row], right[row]);
}

// Each step adds one row to both sides, so an index means the same height in both. Removed A and B
// with added C, a card and D give A, spacer, B on the left and C, card, D on the right.
DiffPresentation::Columns DiffPresentation::columns(const std::vector<Line>& rows) {
    Columns columns;
    auto& [left, right] = columns;
    left.reserve(rows.size());
    right.reserve(rows.size());
    const size_t count = rows.size();
    for (size_t at = 0; at < count;) {
        const Line& row = rows[at];
        if (row.kind == Kind::card) {
            left.push_back(spacerRow(row));
            right.push_back(row);
            ++at;
            continue;
        }
        if (row.kind != Kind::removed && row.kind != Kind::added) {
            left.push_back(row);
            right.push_back(row);
            ++at;
            continue;
        }
        std::vector<size_t> removed;
        while (at < count && rows[at].kind == Kind::removed) removed.push_back(at++);
        size_t placed = 0;
        for (; at < count && (rows[at].kind == Kind::added || rows[at].kind == Kind::card); ++at) {
            if (rows[at].kind == Kind::card) {
                left.push_back(spacerRow(rows[at]));
            } else {
                // Only added rows advance the count, so a card does not use up a removed row. Once
                // those run out, fillers stand on the left.
                left.push_back(placed < removed.size() ? rows[removed[placed]] : emptyRow(Kind::filler));
                ++placed;
            }
            right.push_back(rows[at]);
        }
        // Removed rows beyond the number of added ones get fillers on the right.
        for (; placed < removed.size(); ++placed) {
            left.push_back(rows[removed[placed]]);
            right.push_back(emptyRow(Kind::filler));
        }
    }
    return columns;
}

// Gives the file's number and the new line a note on this row would belong to. An index outside
// the list, and rows such as removed lines, cards and gaps, give nothing.
std::optional<std::pair<int, int>> DiffPresentation::anchor(qsizetype index, const std::vector<Line>& rows) {
    if (index < 0 || index >= qsizetype(rows.size())) return std::nullopt;
    const Line& row = rows[size_t(index)];
    if (!row.source || !row.gutter.newNumber || (row.kind != Kind::context && row.kind != Kind::added))
        return std::nullopt;
    return std::pair(row.source->first, *row.gutter.newNumber);
}

// One label for every row, numbered or not, so labels and rows share their indexes.
std::vector<GutterLabel> DiffPresentation::gutter(const std::vector<Line>& rows) {
    std::vector<GutterLabel> labels;
    labels.reserve(rows.size());
    for (const Line& row : rows) labels.push_back(row.gutter);
    return labels;
}
