#pragma once

// cmark-gfm parses most text in time proportional to its length, but a few runs inside one
// paragraph cost it time that grows with their square: each link closed walks every bracket
// still open and every emphasis mark before it, each row of a table its cells, each "www."
// autolink candidate the rest of its word. Hostile or unlucky files (a README with a hundred
// thousand of them) would keep it busy for minutes. And it fills every row of a table out to its
// header's cells: a header of a thousand cells over a million short rows is a billion cells,
// gigabytes. This tells such text apart, reading it once.

#include <QByteArrayView>

namespace MarkdownCost {

struct Syntax {
    bool smartPunctuation = false;  // quotes are emphasis-like marks
    bool tables = false;
    bool autolinks = false;
};

// Steps cmark-gfm may take over one paragraph beyond a pass over it, at most.
inline constexpr qint64 paragraphBudget = 20'000'000;

// Cells the parser may add to the text's short table rows, at most.
inline constexpr qint64 fillCellBudget = 1'000'000;

// Whether no paragraph of the UTF-8 text costs the parser more than the budget, nor its tables'
// short rows more cells than theirs.
bool isBounded(QByteArrayView utf8, Syntax syntax);

}  // namespace MarkdownCost
