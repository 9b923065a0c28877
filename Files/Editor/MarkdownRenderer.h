#pragma once

// Markdown as one styled, read-only text document: cmark-gfm's tree laid out block by block
// with frames and tables drawn by the text system, fenced code coloured by its grammar.
// Pictures, diagrams and heading anchors are only marked (character properties below) for
// the preview to complete. A pure function of the text and the theme, for any thread.

#include "TolvaCore/Theme/CodeTheme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextDocument>
#include <QTextFormat>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

namespace MarkdownProperty {
// Character properties, each a string: a heading's anchor slug over its whole text; a
// diagram's code over its block.
inline constexpr int anchor = QTextFormat::UserProperty + 0x4d31;
inline constexpr int mermaid = anchor + 2;
// On a block or a box inside quotes: their bars, outermost first, a string too (`QuoteBar::encoded`).
inline constexpr int quoteBars = anchor + 3;
// On a picture's placeholder, 0 or 1 by turns, an int: two placeholders side by side never
// share a format, so never run together into one (and a README's 100,000 pictures make two
// formats, not 100,000).
inline constexpr int placeholder = anchor + 4;
// On a block: the rule drawn below it, a string too (`BlockRule::encoded`).
inline constexpr int rule = anchor + 5;
}  // namespace MarkdownProperty

// The bar a quote draws beside what it holds. Quotes are indents with bars, not boxes inside
// boxes: the text system lays out nested frames in time that grows with every level.
struct QuoteBar {
    static constexpr double width = 3;
    // Between the bar and the quote's text.
    static constexpr double padding = 12;

    // The first of the quote's blocks and boxes: its bar starts there, apart from the one of a
    // quote just before it. Only that, not which quote: each quote's formats alike.
    bool starts = false;
    double left = 0;  // from the left of the document's text
    QColor color;
    friend bool operator==(const QuoteBar&, const QuoteBar&) = default;

    static QVariant encoded(const QList<QuoteBar>& bars);
    static QList<QuoteBar> of(const QTextFormat& format);
};

// The rule under a large heading or standing for a thematic break: drawn by the view across
// the block's width, not a box's edge, since each box the text holds makes every later edit of
// it cost the text system time that grows with their number.
struct BlockRule {
    double below = 0;  // from the bottom of the block's last line
    double thickness = 1;
    QColor color;
    friend bool operator==(const BlockRule&, const BlockRule&) = default;

    QVariant encoded() const;
    static std::optional<BlockRule> of(const QTextFormat& format);
};

// Past this many cells, rows times columns, a table is shown as its source: the text system
// lays out a table whole, in one turn, and each cell costs it about as much as a paragraph.
inline constexpr int tableCellLimit = 500;
// Past this many characters, or this many boxes, a rendering makes no more boxes: tables are
// shown as their source and code blocks without their boxes, once with a note. The text system
// goes over every box and every run before it at each edit that brings a box in, and over every
// box at any edit.
inline constexpr int boxedLength = 200'000;
inline constexpr int mostBoxes = 2'000;
// A paragraph longer than this goes on in a new block, broken after a space where it can be.
inline constexpr qsizetype longestBlock = 10'000;
// A paragraph of more runs of their own format than this (pictures, emphasis) goes on in a new
// block too: the text system shapes each run as a piece of its own, however short.
inline constexpr int mostRunsInBlock = 500;

// For each value (a picture's source as written, a diagram's code), the ranges (position,
// length) of the text that stand for it, in text order.
using TextRanges = QHash<QString, QList<std::pair<int, int>>>;

// Where a rendering stood before one of its top-level blocks, to be taken up again there.
struct MarkdownResumption {
    // The block at the cursor: where the cursor stands in the document, whether the block is
    // empty and made by the structure (the next block goes into it), its format, and its own
    // character format when it is fresh, else the one at the cursor (a block after it starts with).
    int position = 0;
    bool isFresh = true;
    QTextBlockFormat blockFormat;
    QTextCharFormat charFormat;
    // How long the rendered text was there, before anything was put in its place.
    int renderedLength = 0;
    // What the rest of a rendering follows from what came before.
    QHash<QString, int> slugs;
    int placeholders = 0;
    int boxes = 0;
    bool isPastBoxes = false;
};

// Where a top-level block stands in the text, as the parser places it.
struct MarkdownBlockSpan {
    int startLine = 0;
    int startColumn = 0;
    int endLine = 0;
    int endColumn = 0;
    friend bool operator==(const MarkdownBlockSpan&, const MarkdownBlockSpan&) = default;
};

// What taking a whole rendering up again after more text is appended needs: where its
// top-level blocks stand in its text, and how it stood before the last of them and after it.
struct MarkdownEnds {
    qsizetype textLength = 0;
    QList<MarkdownBlockSpan> spans;
    MarkdownResumption beforeLast;
    MarkdownResumption atEnd;
};

struct RenderedMarkdown {
    // Made on the rendering thread; whoever shows it moves it to its own.
    std::shared_ptr<QTextDocument> text;
    // False when the rendering stopped at `longest`, before the last block.
    bool isWhole = true;
    // A rendering of the blocks an appended text changed: it replaces the earlier rendering from
    // this position on, the block at the position going on in its first block. None: whole.
    std::optional<MarkdownResumption> replacing;
    // Where it can be taken up again, its positions in `text`; none when it cannot (cut short,
    // or the text not parsed).
    std::optional<MarkdownEnds> ends;
    // The pictures' placeholders. Kept beside the text, not in its formats: a format a source
    // would stay in the document's formats, a README's 100,000 pictures as 100,000 of them.
    TextRanges pictures;
    // Their sources, in the order they first come: a README's first pictures are the first looked for.
    QStringList pictureSources;

    // Stops after the top-level block that brings the text to `longest` characters, or after the
    // one under way once `stopped` is set.
    static RenderedMarkdown render(const QString& markdown, const CodeTheme& theme,
                                   qsizetype longest = std::numeric_limits<qsizetype>::max(),
                                   const std::atomic<bool>* stopped = nullptr);
    // The text is an earlier rendering's text with more appended: renders only the top-level
    // blocks from the first the addition changed on, taken up where the earlier one stood
    // there. None when the addition reaches further back (a link definition, a block before
    // the last one changed) or the text is not parsed: it is rendered whole then.
    static std::optional<RenderedMarkdown> renderAppended(const QString& markdown, const CodeTheme& theme,
                                                          const MarkdownEnds& earlier,
                                                          const std::atomic<bool>* stopped = nullptr);
};
