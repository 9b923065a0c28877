/*
 * Turns quotes, lists and tables of a parsed Markdown tree into formatted text blocks, and falls
 * back to flat text or raw source lines when a text nests too deeply or grows too large. Quotes
 * and lists hand their children back to renderBlock and count their depth in one shared counter,
 * while the left edge of open quotes travels in member state that each quote restores when it
 * ends. Tables first ask whether another box is allowed. If not, or if they have too many cells,
 * their lines are copied from the Markdown by number, through a remembered position that makes
 * reading forward cheap.
 */
#include "Files/Editor/MarkdownRendering.h"

#include "TolvaUI/Markdown/MarkdownTree.h"
#include "TolvaUI/Style.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextTable>

#include <cmark-gfm-core-extensions.h>

namespace {

// One kind of alert a quote can be: the text that selects it, its heading, and the index handed to
// paletteColor for its bar and title.
struct Alert {
    // Must be in upper case, since it is compared with text that has been upper-cased.
    const char* marker;
    // Kept untranslated and looked up at rendering time, under the same "MarkdownPreview" context
    // the table marks it with.
    const char* title;
    int palette;
};

constexpr Alert alerts[] = {
    {"[!NOTE]", QT_TRANSLATE_NOOP("MarkdownPreview", "Note"), 4},
    {"[!TIP]", QT_TRANSLATE_NOOP("MarkdownPreview", "Tip"), 2},
    {"[!IMPORTANT]", QT_TRANSLATE_NOOP("MarkdownPreview", "Important"), 5},
    {"[!WARNING]", QT_TRANSLATE_NOOP("MarkdownPreview", "Warning"), 3},
    {"[!CAUTION]", QT_TRANSLATE_NOOP("MarkdownPreview", "Caution"), 1},
};

QString literal(cmark_node* node) { return QString::fromUtf8(cmark_node_get_literal(node)); }

// A paragraph's line can end softly, with a plain newline, or hard, with a forced break; both
// count here.
bool isBreak(cmark_node* node) {
    const cmark_node_type type = cmark_node_get_type(node);
    return type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK;
}

// Trimmed of white space other than line breaks.
QString trimmedSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    // Line breaks stop the trimming at either end: " a \n " becomes "a \n". Text of spaces alone
    // comes back empty, as the two ends meet.
    const auto isSpace = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
    while (start < end && isSpace(text[start])) ++start;
    while (end > start && isSpace(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// Past this many quotes and lists inside each other the rest is shown flat: every level costs
// the text system a nested frame or an indent, and the renderer a stack frame.
constexpr int deepestNesting = 16;

// Room owed below a quote; quotes ending at the same place each add their own.
constexpr double quoteBottom = 4;

// Blocks that renderFlat draws whole instead of looking inside. Tables come from an extension
// whose node type is registered at run time, so they are matched by name and cannot be a case
// label.
bool isLeafBlock(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK: return true;
    default: return MarkdownTree::isKind(node, "table");
    }
}

// One more level of nesting for as long as it lives.
class Nested {
public:
    // Holds the caller's counter by reference, so the level is given back on every way out of the
    // scope.
    explicit Nested(int& nesting) : nesting_(nesting) { ++nesting_; }
    ~Nested() { --nesting_; }
    // A copy would lower the counter a second time without having raised it.
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    int& nesting_;
};

}  // namespace

// Draws only the leaf blocks below the node, all at indent 0. Lists and quotes are walked through
// and never handed to renderBlock, so the nesting cannot grow any further from here.
void MarkdownRendering::renderFlat(cmark_node* node, bool quoted) {
    MarkdownTree::walk(node, [&](cmark_node* current) {
        // Containers are entered; a leaf is stepped over once drawn, or its contents would be
        // visited again.
        if (!isLeafBlock(current)) return MarkdownTree::Step::into;
        renderBlock(current, quoted, 0);
        return MarkdownTree::Step::over;
    });
}

void MarkdownRendering::appendBlockQuote(cmark_node* node, double indent) {
    // Lists and quotes share the count: with 16 of them open, the 17th is drawn flat. The check
    // comes before the level is added.
    if (nesting_ >= deepestNesting) return renderFlat(node, true);
    const Nested nested(nesting_);
    cmark_node* first = cmark_node_first_child(node);
    const Alert* alert = nullptr;
    cmark_node* markerRun = nullptr;
    // Only a quote whose first paragraph opens with a plain text run can be an alert; a marker
    // inside emphasis or a link does not count.
    if (first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
        cmark_node* run = cmark_node_first_child(first);
        if (run && cmark_node_get_type(run) == CMARK_NODE_TEXT) {
            // Makes the match ignore case, so "[!note]" selects the same alert as "[!NOTE]". The
            // text shown later is taken from the original run, not from this copy.
            const QString upper = literal(run).toUpper();
            for (const Alert& candidate : alerts)
                if (upper.startsWith(QLatin1String(candidate.marker))) {
                    alert = &candidate;
                    markerRun = run;
                    break;
                }
        }
    }
    const QColor barColor = alert ? paletteColor(alert->palette, Style::SystemColor::blue) : rule();
    const double outerLeft = quoteLeft_;
    // The bar stands at the quote's outer edge, before quoteLeft_ moves in past it. It is listed
    // before any content is added, so that the blocks inside can carry it.
    quotes_ << QuoteBar{true, quoteLeft_ + indent, barColor};
    quoteLeft_ += indent + QuoteBar::width + QuoteBar::padding;
    cmark_node* rest = first;
    if (alert) {
        QTextCharFormat title;
        title.setFont(systemFont(14, QFont::DemiBold));
        title.setForeground(barColor);
        appendBlock({{QCoreApplication::translate("MarkdownPreview", alert->title), title}},
                    {0, 4, 0, 0, std::nullopt, Qt::AlignLeading, 1.3});
        // The first paragraph without its marker, and without the line break right after it.
        MarkdownStyle style;
        style.color = dimmed();
        // For "[!NOTE] Read this" this leaves "Read this", which then opens the paragraph. For a
        // bare marker it is empty, and the line break after it is skipped instead.
        const QString after = trimmedSpaces(literal(markerRun).mid(qsizetype(strlen(alert->marker))));
        cmark_node* next = cmark_node_next(markerRun);
        StyledText text;
        if (!after.isEmpty())
            text << detectLinks(after, style);
        else if (next && isBreak(next))
            next = cmark_node_next(next);
        text << inlineChildren(next, style);
        appendBlock(text, {0, 10, 0, 0, std::nullopt, Qt::AlignLeading, 1.3});
        // The first paragraph has been written above without its marker, so the loop below must
        // not draw it again.
        rest = cmark_node_next(first);
    }
    // Children get indent 0, as quoteLeft_ already includes this quote's indent; passing it on
    // would count it twice.
    for (cmark_node* child = rest; child; child = cmark_node_next(child)) renderBlock(child, true, 0);
    // The bar and the left edge are undone together, so what follows the quote lines up with what
    // came before it.
    quotes_.removeLast();
    quoteLeft_ = outerLeft;
    // The quote's own room below it.
    if (!freshBlock_) quoteRoomOwed_ += quoteBottom;
}

// Each item's marker goes in front of its first paragraph, and what follows in the item lines up
// 24 further in. Nested lists come back here with depth and indent raised, while other blocks go
// through renderBlock.
void MarkdownRendering::appendList(cmark_node* list, bool quoted, int depth, double indent) {
    if (nesting_ >= deepestNesting) return renderFlat(list, quoted);
    const Nested nested(nesting_);
    const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
    // Ordered lists count on from their first number: one starting at 3 shows 3., 4., 5., whatever
    // numbers the later items were written with.
    const int start = ordered ? cmark_node_get_list_start(list) : 1;
    const QColor itemColor = quoted ? dimmed() : foreground();
    static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
    int position = 0;
    for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item), ++position) {
        QString marker;
        QColor markerColor = dimmed();
        if (MarkdownTree::isKind(item, "tasklist")) {
            marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? QStringLiteral("☑") : QStringLiteral("☐");
            markerColor = itemColor;
        } else {
            // Bullets repeat every three levels, so depth 3 has the same one as depth 0.
            marker = ordered ? QString::number(start + position) + u'.' : bullets[depth % 3];
        }
        QTextCharFormat markerFormat;
        markerFormat.setFont(systemFont(14, QFont::Normal));
        markerFormat.setForeground(markerColor);
        MarkdownStyle style;
        style.color = itemColor;
        // Whether this item's marker has been written; it keeps a second paragraph from getting
        // another.
        bool placed = false;
        for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
            const cmark_node_type type = cmark_node_get_type(child);
            if (type == CMARK_NODE_PARAGRAPH && !placed) {
                // The tab carries the text from the marker to indent + 24, where wrapped lines
                // start too.
                StyledText text{{marker + u'\t', markerFormat}};
                text << inlineText(child, style);
                appendBlock(text, {0, 4, indent + 6, indent + 24, indent + 24, Qt::AlignLeading, 1.3});
                placed = true;
            } else if (type == CMARK_NODE_LIST) {
                appendList(child, quoted, depth + 1, indent + 24);
            } else if (type == CMARK_NODE_PARAGRAPH) {
                appendBlock(inlineText(child, style),
                            {0, 4, indent + 24, indent + 24, std::nullopt, Qt::AlignLeading, 1.3});
            } else {
                // An item that opens with, say, a code block has no paragraph to share, so its
                // marker gets a block of its own.
                if (!placed) {
                    appendBlock({{marker, markerFormat}},
                                {0, 4, indent + 6, indent, std::nullopt, Qt::AlignLeading, 1.3});
                    placed = true;
                }
                renderBlock(child, quoted, indent + 24);
            }
        }
    }
    // The end of a list is followed by at least 6 points.
    settleQuoteRoom();
    if (!freshBlock_) {
        QTextBlockFormat last = cursor_.blockFormat();
        // The larger value is taken, not the sum: a margin of 4 becomes 6, one of 14 stays, and
        // nested lists ending together still leave 6.
        last.setBottomMargin(std::max(6.0, last.bottomMargin()));
        cursor_.setBlockFormat(last);
    }
}

// Measures the rows first, then decides between a real table and its source, and only then inserts
// and fills the cells.
void MarkdownRendering::appendTable(cmark_node* table, double indent) {
    QList<cmark_node*> rows;
    QList<int> counts;
    for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
        // The parser pads a short row with cells of no place in the text.
        int count = 0;
        for (cmark_node* cell = cmark_node_first_child(row); cell && cmark_node_get_start_column(cell) > 0;
             cell = cmark_node_next(cell))
            ++count;
        rows << row;
        counts << count;
    }
    if (rows.isEmpty()) return;
    // As wide as the fullest row, and at least 1, so that the table inserted below has a column
    // even if no cell was counted.
    const int columns = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
    if (!mayBox(indent))
        return appendSource({}, cmark_node_get_start_line(table), cmark_node_get_end_line(table), indent);
    // Counted as if every row were full: the text system's table costs follow its columns in
    // every row, even where a short row's empty end is one cell.
    if (rows.size() * columns > tableCellLimit)
        return appendSource(QCoreApplication::translate("MarkdownPreview",
                                                        "This table has over %1 cells, so it is shown as its source.")
                                .arg(QLocale().toString(tableCellLimit)),
                            cmark_node_get_start_line(table), cmark_node_get_end_line(table), indent);
    const uint8_t* alignments = cmark_gfm_extensions_get_table_alignments(table);
    // Alignments are known for this many columns only; the check in the loop keeps reads within
    // the array.
    const int aligned = cmark_gfm_extensions_get_table_columns(table);
    QTextTableFormat format;
    format.setBorderCollapse(true);
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setLeftMargin(quoteLeft() + indent);
    // The table is a frame of its own, so it has to carry the quote bars in its own format to be
    // drawn as part of the quote.
    markQuoted(format);
    format.setTopMargin(10);
    format.setBottomMargin(14);
    makeHairline();
    QTextTable* text = cursor_.insertTable(int(rows.size()), columns, format);
    // Counted as soon as it is inserted; mayBox compares this with mostBoxes before the next one.
    ++boxes_;
    frames_ << text;
    for (int r = 0; r < rows.size(); ++r) {
        // A short row ends in one empty cell without edges, so it is as wide as its own cells;
        // merged first, while the cells are empty.
        if (counts[r] < columns) text->mergeCells(r, counts[r], 1, columns - counts[r]);
        int column = 0;
        // Bounded by the counted cells, which stops it before the parser's padding.
        for (cmark_node* cell = cmark_node_first_child(rows[r]); column < counts[r]; cell = cmark_node_next(cell)) {
            QTextTableCellFormat edges;
            edges.setBorder(1);
            edges.setBorderBrush(rule());
            edges.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            edges.setTopPadding(6);
            edges.setBottomPadding(6);
            edges.setLeftPadding(16);
            edges.setRightPadding(16);
            if (r == 0) edges.setBackground(shade());
            text->cellAt(r, column).setFormat(edges);
            Qt::Alignment alignment = Qt::AlignLeading;
            if (alignments && column < aligned) {
                if (alignments[column] == 'c') alignment = Qt::AlignHCenter;
                if (alignments[column] == 'r') alignment = Qt::AlignRight;
            }
            MarkdownStyle style;
            style.weight = r == 0 ? QFont::DemiBold : QFont::Normal;
            style.color = foreground();
            // Qt gives each new cell an empty block. The cursor moves there and freshBlock_ marks
            // it as still unwritten.
            cursor_ = text->cellAt(r, column).firstCursorPosition();
            freshBlock_ = true;
            appendBlock(inlineText(cell, style), {0, 0, indent, indent, std::nullopt, alignment, 1.3});
            ++column;
        }
    }
    leave();
}

// Writes the note, if there is one, then the source lines first to last, counted from 1 with both
// ends included. If first is greater than last, only the note is written.
void MarkdownRendering::appendSource(const QString& note, int first, int last, double indent) {
    if (!note.isEmpty()) {
        QTextCharFormat noteFormat;
        noteFormat.setFont(systemFont(12, QFont::Normal));
        noteFormat.setForeground(foreground(0.55));
        appendBlock({{note, noteFormat}}, {10, 6, indent, indent, std::nullopt, Qt::AlignLeading, 1.3});
    }
    QTextCharFormat code;
    code.setFont(codeFont(12.5, QFont::Normal), QTextCharFormat::FontPropertiesAll);
    code.setForeground(foreground());
    // Its lines as written, one block each: plain blocks are laid out a few at a time.
    for (int line = first; line <= last; ++line) {
        const qsizetype start = startOfLine(line);
        // The text has fewer lines than asked for, so there is nothing more to copy.
        if (start < 0) return;
        const qsizetype end = markdown_.indexOf(u'\n', start);
        // The final line may have no newline and then runs to the end of the text.
        const qsizetype stop = end < 0 ? markdown_.size() : end;
        appendBlock({{markdown_.mid(start, stop - start).remove(u'\r'), code}},
                    {0, line == last ? 14.0 : 0.0, indent, indent, std::nullopt, Qt::AlignLeading, 1.12});
    }
}

qsizetype MarkdownRendering::startOfLine(int line) {
    if (line < sourceLine_) {
        sourceLine_ = 1;
        sourceStart_ = 0;
    }
    for (; sourceLine_ < line && sourceStart_ >= 0; ++sourceLine_) {
        const qsizetype end = markdown_.indexOf(u'\n', sourceStart_);
        sourceStart_ = end < 0 ? -1 : end + 1;
    }
    return sourceStart_;
}

// Whether one more box may go in. The first refusal also writes a note saying why, so call it only
// when a box is about to be added.
bool MarkdownRendering::mayBox(double indent) {
    if (isPastBoxes_) return false;
    const bool isTooLong = lengthBefore_ + document_.characterCount() > boxedLength;
    if (!isTooLong && boxes_ < mostBoxes) return true;
    // Set for good, so the note appears once and later calls refuse at the first line, even where
    // a box might still fit.
    isPastBoxes_ = true;
    appendSource(
        isTooLong
            ? QCoreApplication::translate("MarkdownPreview", "From here on, tables are shown as their source and code "
                                                             "without its box: the text is too long for more of them.")
            : QCoreApplication::translate("MarkdownPreview", "From here on, tables are shown as their source and code "
                                                             "without its box: the text has too many of them."),
        1, 0, indent);
    return false;
}
