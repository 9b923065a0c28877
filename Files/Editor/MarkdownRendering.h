#pragma once

// The state and steps of one Markdown rendering, shared by the block, inline, HTML and
// nesting parts of the renderer. Internal to the renderer.

#include "Files/Editor/MarkdownRenderer.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QTextCharFormat>
#include <QTextCursor>

#include <cmark-gfm.h>

#include <array>
#include <optional>

class QTextTable;

// The inline style handed down the inline tree.
struct MarkdownStyle {
    double size = 14;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    bool strike = false;
    bool code = false;
    std::optional<QString> link;
    QColor color;
    friend bool operator==(const MarkdownStyle&, const MarkdownStyle&) = default;
};

// Text with its character format: the renderer's attributed text.
struct StyledRun {
    QString text;
    QTextCharFormat format;
    // The source of the picture the run stands for, if it is a placeholder.
    QString picture = {};
};
using StyledText = QList<StyledRun>;

// The eight paragraph settings of a block (frames are where the cursor stands).
struct ParagraphSettings {
    double before = 0;
    double after = 10;
    double firstLineIndent = 0;
    double headIndent = 0;
    std::optional<double> tabStop;
    Qt::Alignment alignment = Qt::AlignLeading;
    double lineHeightMultiple = 1.3;
};

class MarkdownRendering {
public:
    MarkdownRendering(QTextDocument& document, const CodeTheme& theme, const QString& markdown);

    // Goes on where an earlier rendering stood: the document's first block stands for the block
    // at its cursor.
    void resume(const MarkdownResumption& at);
    // How the rendering stands now, between top-level blocks.
    MarkdownResumption resumption();

    void beginEdit() { cursor_.beginEditBlock(); }
    void endEdit() {
        settleQuoteRoom();
        cursor_.endEditBlock();
    }
    // Where the pictures' placeholders went, once the text is rendered, and their sources in
    // the order they first come.
    TextRanges takePictures() { return std::move(pictures_); }
    QStringList takePictureSources() { return std::move(pictureSources_); }

    // Blocks.
    void renderBlock(cmark_node* node, bool quoted, double indent);
    void appendBlock(const StyledText& text, const ParagraphSettings& settings, int extraProperty = 0,
                     const QString& extraValue = {});
    void appendParagraph(cmark_node* node, bool quoted, double indent);
    void appendHeading(cmark_node* node, bool quoted, double indent);
    void appendCodeBlock(cmark_node* node, double indent);
    void appendThematicBreak(double indent);
    // Gives the block at the cursor a rule for the view to draw below it.
    void setRule(const BlockRule& rule);
    void appendBlockQuote(cmark_node* node, double indent);
    void appendList(cmark_node* list, bool quoted, int depth, double indent);
    // The blocks of a quote or list nested past the limit, one after another without nesting.
    void renderFlat(cmark_node* node, bool quoted);
    void appendTable(cmark_node* table, double indent);
    // A note, then the lines of the text from `first` to `last` (from 1) as written, each a
    // plain block in the code font: a table past the cell limit, or a text the parser is not given.
    void appendSource(const QString& note, int first, int last, double indent);
    // Whether a box may still go in; past `boxedLength` or `mostBoxes`, says once that no more do.
    bool mayBox(double indent);
    void appendHTMLBlock(const QString& html, bool quoted, double indent);

    // Inline text.
    StyledText inlineText(cmark_node* node, const MarkdownStyle& style);
    StyledText inlineChildren(cmark_node* first, const MarkdownStyle& style);
    void appendInline(cmark_node* node, const MarkdownStyle& style, StyledText& into);
    QTextCharFormat attributes(const MarkdownStyle& style) const;
    StyledText detectLinks(const QString& text, const MarkdownStyle& style) const;
    StyledRun imagePlaceholder(const QString& source, const QString& alt, const MarkdownStyle& style) const;
    void appendHTML(const QString& html, StyledText& into, const MarkdownStyle& style);
    static QString decodeEntities(QString text);
    static QString plainText(cmark_node* node);

    // Colours of the theme.
    QColor foreground(double alpha = 1) const;
    QColor dimmed() const { return foreground(0.62); }
    QColor rule() const { return foreground(theme_.isDark ? 0.16 : 0.13); }
    QColor shade() const { return foreground(theme_.isDark ? 0.07 : 0.05); }
    QColor paletteColor(int number, unsigned fallback) const;
    QColor linkColor() const;
    QFont systemFont(double size, QFont::Weight weight) const;
    // The theme's code font at a size of the design; made once per size and weight.
    QFont codeFont(double size, QFont::Weight weight) const;

    // Boxes: the cursor moves inside, and after the box again when it is left.
    // A one-cell box whose cell draws only the given edges and background.
    void enterBox(const QTextTableFormat& table, const QTextTableCellFormat& cell);
    void leave();
    void makeHairline();
    // The room quotes just closed leave below the block at the cursor, given it once before the
    // cursor moves on: a format per closed quote would stay in the document, deep quotes by the million.
    void settleQuoteRoom();
    // The left of the text in the quotes open around the cursor, outside boxes.
    double quoteLeft() const { return frames_.isEmpty() ? quoteLeft_ : 0; }
    // Marks a block or a box with the bars of the quotes around it.
    void markQuoted(QTextFormat& format);

private:
    // Where line `line` (from 1) of the text starts, or -1 past its end.
    qsizetype startOfLine(int line);
    // Inserts the run at the cursor, starting a new block with the same format wherever the
    // block would pass `longestBlock` or `mostRunsInBlock`: the text system lays a block out
    // whole, in one turn.
    void insertBounded(const QString& text, const QTextCharFormat& format);
    // The paragraph goes on in a new block of the same format.
    void goOnInNewBlock();

    QTextDocument& document_;
    const QString& markdown_;
    QTextCursor cursor_;
    const CodeTheme& theme_;
    QHash<QString, int> slugs_;
    // The block at the cursor is empty and made by the structure (a frame's first, the one after it).
    bool freshBlock_ = true;
    // Quotes and lists open around the block being rendered.
    int nesting_ = 0;
    QList<QTextFrame*> frames_;
    QList<QuoteBar> quotes_;
    double quoteLeft_ = 0;
    double quoteRoomOwed_ = 0;
    mutable QHash<std::pair<double, int>, QFont> codeFonts_;
    // The format of each style without a link, made once: a text has few of them.
    mutable QList<std::pair<MarkdownStyle, QTextCharFormat>> formats_;
    mutable int placeholders_ = 0;
    mutable QList<std::pair<MarkdownStyle, std::array<QTextCharFormat, 2>>> placeholderFormats_;
    TextRanges pictures_;
    QStringList pictureSources_;
    // Characters and runs of their own format in the block at the cursor so far, and the last
    // run's format.
    qsizetype blockLength_ = 0;
    int blockRuns_ = 0;
    QTextCharFormat runFormat_;
    // The length of the text rendered before this document's first block, when it goes on
    // another's.
    int lengthBefore_ = 0;
    // Tables and code boxes made so far.
    int boxes_ = 0;
    bool isPastBoxes_ = false;
    // The last line of the text looked up and where it starts: tables shown as their source
    // come in text order.
    int sourceLine_ = 1;
    qsizetype sourceStart_ = 0;
};
