/*
 * Renders short Markdown sources and checks the resulting text documents: their lines, character
 * and block formats, frames, and the properties that carry anchors, diagrams, rules, quote bars
 * and pictures. A typical test builds a document with the shared helpers, finds a piece by its
 * text, and compares that piece's format with colours taken from the same theme. Most expectations
 * sit in tables of cases, with the failing case streamed into the message. Later tests turn from
 * looks to cost: they bound cells, block lengths, runs, frames and distinct formats, and check
 * what is rendered again when text is appended.
 */
#include "Files/tests/Editor/MarkdownTesting.h"

#include "TestSupport/Patience.h"
#include "TolvaUI/Style.h"

#include <QFontInfo>
#include <QRegularExpression>
#include <QTextTable>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

using namespace markdown_test;

namespace {

// A font sized in pixels reports a point size of -1, so a comparison through this also requires
// the renderer to have set its sizes in points.
double points(const QTextCharFormat& format) { return format.font().pointSizeF(); }

// Finds the innermost table around a block by climbing from the frame at its position to the root,
// passing through frames that are not tables. Returns null when the block stands in no table.
QTextTable* tableOf(const QTextBlock& block) {
    // An invalid block has no document to ask for a frame. One arrives here when a search finds
    // nothing, as with the header looked for in a table shown as its source.
    if (!block.isValid()) return nullptr;
    for (QTextFrame* frame = block.document()->frameAt(block.position()); frame; frame = frame->parentFrame())
        if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
    return nullptr;
}

}  // namespace

// The plain text has one line break between two blocks, however many blank lines the source has
// between them. A break left after the last block would show as an extra line at the end.
TEST(MarkdownRenderer, BlocksEndWithOneBreakAndTheLastNone) {
    EXPECT_TRUE(render("")->toPlainText().isEmpty());
    EXPECT_EQ(render("Just one paragraph.")->toPlainText(), "Just one paragraph.");
    EXPECT_EQ(render("First.\n\nSecond.")->toPlainText(), "First.\nSecond.");
    EXPECT_EQ(render("\"Quoted\" -- and... done")->toPlainText(), "“Quoted” – and… done") << "smart punctuation";
}

TEST(MarkdownRenderer, AHeadStopsAfterTheBlockThatReachesItsLength) {
    // "First." is 6 characters, 7 with the document's last line break. A limit of 7 is therefore
    // reached by the first block, while 8 lets the code block in too. Blocks are never cut: a
    // limit of 2 still gives all of "First.".
    const QString text = "First.\n\n```\ncode\n```\n\nThird one.\n\nFourth.";
    struct Case {
        qsizetype longest;
        QStringList lines;
        bool isWhole;
    };
    const Case cases[] = {
        {1, {}, false},  // an empty document holds its last line break
        {2, {"First."}, false},
        {7, {"First."}, false},
        {8, {"First.", "code"}, false},
        {1000, {"First.", "code", "Third one.", "Fourth."}, true},
    };
    for (const Case& c : cases) {
        const RenderedMarkdown rendered = RenderedMarkdown::render(text, theme(), c.longest);
        EXPECT_EQ(lines(*rendered.text), c.lines) << c.longest;
        EXPECT_EQ(rendered.isWhole, c.isWhole) << c.longest;
    }
    // Without a limit the rendering runs to the end of the text.
    EXPECT_TRUE(RenderedMarkdown::render(text, theme()).isWhole);
    // One asked to stop, as a preview asks a rendering a newer text overtook.
    const std::atomic<bool> stopped = true;
    // The flag is already set when rendering begins, so not even the first block is taken, though
    // the limit of 1000 would have let the whole text through.
    const RenderedMarkdown stoppedShort = RenderedMarkdown::render(text, theme(), 1000, &stopped);
    EXPECT_EQ(lines(*stoppedShort.text), QStringList());
    EXPECT_FALSE(stoppedShort.isWhole);
}

// Its last holder is often on the main thread: the preview that copied it, a finished future.
TEST(MarkdownRenderer, ARenderingLetGoOfIsFreedAwayFromTheMainThread) {
    // Only the document is kept from the rendering, which makes this pointer the last holder once
    // the temporary is gone.
    std::shared_ptr<QTextDocument> rendered = RenderedMarkdown::render("# Title\n\nSome text.", theme()).text;
    std::atomic<QThread*> freedOn = nullptr;
    // Connected without a receiver, the lambda runs directly on the thread that destroys the
    // document, so the current thread inside it is the one that freed it. It writes from that
    // thread while the test reads, hence the atomic.
    QObject::connect(rendered.get(), &QObject::destroyed, [&] { freedOn = QThread::currentThread(); });
    rendered.reset();
    // The freeing happens some time after reset returns, so the test has to wait for it before it
    // can compare threads.
    ASSERT_TRUE(Testing::eventually([&] { return freedOn.load() != nullptr; }));
    EXPECT_NE(freedOn.load(), QThread::currentThread());
}

// Letters are lowered, spaces become hyphens and other marks are dropped, so "Q & A!" loses its
// "&" but keeps both spaces around it as "q--a". Tags count as plain characters here:
// "<b>World</b>" leaves "bworldb". Repeats are counted across heading levels, and an empty slug
// counts as well: "!!" gives "" and the "?" after it gives "-1".
TEST(MarkdownRenderer, HeadingAnchorsAreSlugsNumberedOnRepeat) {
    const auto document = render(
        "# Setup\n## Setup\n### Setup\n# Q & A!\n# Ünïcode Tëst\n# `init` steps\n# Hello <b>World</b>\n# !!\n# ?\n");
    EXPECT_EQ(
        values(*document, MarkdownProperty::anchor),
        (QStringList{"setup", "setup-1", "setup-2", "q--a", "ünïcode-tëst", "init-steps", "hello-bworldb", "", "-1"}));
}

// The rules of large headings and thematic breaks are drawn by the view, not boxes: every box
// in a text makes each later edit of it cost the text system time that grows with their number.
TEST(MarkdownRenderer, HeadingsSizeRuleAndDim) {
    const CodeTheme colors = theme();
    const auto document = render("# One\n## Two\n### Three\n###### Six\n\n---\n\n## Code\n\n```\nx\n```\n");
    // Only the first two levels have a rule under them, and of these four levels only the sixth is
    // dimmed. The texts also serve as search keys, so each has to be found in its own heading
    // first.
    const struct {
        const char* text;
        double size;
        bool hasRule;
        double alpha;
    } cases[] = {{"One", 28, true, 1}, {"Two", 22, true, 1}, {"Three", 18, false, 1}, {"Six", 13, false, 0.62}};
    for (const auto& c : cases) {
        const Piece heading = run(*document, c.text);
        EXPECT_DOUBLE_EQ(points(heading.format), Style::typePoints(c.size)) << c.text;
        EXPECT_EQ(heading.format.font().weight(), QFont::DemiBold) << c.text;
        EXPECT_NEAR(heading.format.foreground().color().alphaF(), c.alpha, 0.01) << c.text;
        const std::optional<BlockRule> rule = BlockRule::of(heading.block.blockFormat());
        EXPECT_EQ(rule.has_value(), c.hasRule) << c.text;
        if (rule) {
            EXPECT_EQ(*rule, (BlockRule{16, 1, color(colors.foreground, 0.16)})) << c.text;
        }
    }
    // Gathered in document order: "One", "Two", the thematic break, then "Code", which is why the
    // break is at index 2.
    QList<BlockRule> rules;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        if (const auto rule = BlockRule::of(block.blockFormat())) rules << *rule;
    EXPECT_EQ(rules.size(), 4);
    EXPECT_EQ(rules[2], (BlockRule{0, 2, color(colors.foreground, 0.16)})) << "the thematic break";
    EXPECT_EQ(document->rootFrame()->childFrames().size(), 1) << "the code block's box alone";
    // The room below a ruled block, where its rule stands, stays above the box after it.
    const QTextBlock ruled = run(*document, "Code").block;
    // The block right after the heading has a fixed line height of 0, so it adds no visible line
    // between the rule and the code box.
    EXPECT_EQ(ruled.next().blockFormat().lineHeight(), 0);
    EXPECT_EQ(ruled.next().blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);
}

TEST(MarkdownRenderer, InlineRunsCarryTheirStyle) {
    const CodeTheme colors = theme();
    // The second paragraph is a heading with a code span, which shows whether the span's size
    // follows the text around it or is fixed.
    const auto document =
        render("*outer **inner** end* ~~gone~~ `span` [link `code` text](docs/a.md#x) see https://example.com/x and "
               "ftp://files.example.com/y or me@example.com\n\n# Head `big`\n");
    const struct {
        const char* text;
        bool italic;
        QFont::Weight weight;
        bool strike;
    } flags[] = {{"outer ", true, QFont::Normal, false},
                 {"inner", true, QFont::Bold, false},
                 {"gone", false, QFont::Normal, true}};
    for (const auto& c : flags) {
        const QTextCharFormat format = run(*document, c.text).format;
        EXPECT_EQ(format.font().italic(), c.italic) << c.text;
        EXPECT_EQ(format.font().weight(), c.weight) << c.text;
        EXPECT_EQ(format.fontStrikeOut(), c.strike) << c.text;
    }
    const QTextCharFormat span = run(*document, "span").format;
    // Code spans are 0.88 of the size around them: 14 × 0.88 = 12.32 here, and 28 × 0.88 = 24.64
    // inside the first-level heading below.
    EXPECT_DOUBLE_EQ(points(span), Style::typePoints(12.32));
    EXPECT_EQ(span.background().color(), color(colors.foreground, 0.07));
    const QTextCharFormat big = run(*document, "big").format;
    EXPECT_DOUBLE_EQ(points(big), Style::typePoints(24.64));
    // A code span splits the link into three pieces. Each has to carry the address and the link
    // colour, or part of the link would look or act like plain text.
    for (const char* linked : {"link ", "code", " text"}) {
        const QTextCharFormat format = run(*document, linked).format;
        EXPECT_EQ(format.anchorHref(), "docs/a.md#x") << linked;
        EXPECT_EQ(format.foreground().color(), color(colors.palette[4])) << linked;
    }
    EXPECT_EQ(run(*document, "https://example.com/x").format.anchorHref(), "https://example.com/x");
    // The piece ends where the address ends, so the " and" after it is not part of the link.
    EXPECT_EQ(run(*document, "https://example.com/x").text, "https://example.com/x");
    EXPECT_FALSE(run(*document, "ftp://").format.isAnchor()) << "other schemes stay plain";
    EXPECT_FALSE(run(*document, "me@example.com").format.isAnchor());
}

TEST(MarkdownRenderer, PicturesArePlaceholdersCarryingTheirSource) {
    const CodeTheme colors = theme();
    const RenderedMarkdown rendered = RenderedMarkdown::render(
        "![logo](img/logo.png) ![](a.png) ![web](https://x.io/p.png) [![inner](b.png)](https://out.io)", colors);
    const auto& document = rendered.text;
    // A picture inside a link leads where the link does. One with a web source and no link around
    // it leads to that source, while one with a local path leads nowhere. A picture without
    // alternative text is shown as "[Image]".
    const struct {
        const char* text;
        const char* source;
        const char* link;
    } cases[] = {{"[logo]", "img/logo.png", ""},
                 {"[Image]", "a.png", ""},
                 {"[web]", "https://x.io/p.png", "https://x.io/p.png"},
                 {"[inner]", "b.png", "https://out.io"}};
    for (const auto& c : cases) {
        const Piece placeholder = run(*document, c.text);
        EXPECT_EQ(placeholder.text, c.text);
        EXPECT_EQ(pictureOf(rendered, c.text), c.source) << c.text;
        EXPECT_EQ(placeholder.format.anchorHref(), c.link) << c.text;
        // Only placeholders that are not links are dimmed.
        if (!*c.link) {
            EXPECT_EQ(placeholder.format.foreground().color(), color(colors.foreground, 0.62)) << c.text;
        }
    }
}

// A README of a thousand pictures, each of its own source, in one paragraph and in a list:
// their sources stand beside the text, listed in text order, and their placeholders share a few formats.
TEST(MarkdownRenderer, ManyPicturesOfTheirOwnSourcesMakeAFewFormats) {
    // The first separator puts all pictures in one paragraph. The second starts a list item before
    // each picture but the first, and leaves an empty item at the end.
    for (const char* separator : {"\n", "\n- "}) {
        QString markdown;
        QStringList sources;
        for (int i = 0; i < 1000; ++i) {
            sources << QStringLiteral("img/%1.png").arg(i);
            markdown += QStringLiteral("![p](%1)").arg(sources.back()) + QString::fromLatin1(separator);
        }
        const RenderedMarkdown rendered = RenderedMarkdown::render(markdown, theme());
        // Read back from the placeholders in the text, then compared below with the list beside
        // it, so the two have to agree in content and in order.
        EXPECT_EQ(pictures(rendered), sources) << separator;
        EXPECT_EQ(rendered.pictureSources, sources) << separator;
        // A format holding its own source would be one per picture, over 1000 here. A bound of 60
        // fails as soon as formats grow with the number of pictures.
        EXPECT_LT(rendered.text->allFormats().size(), 60) << separator;
    }
    // A source named again is listed once, where it first comes.
    EXPECT_EQ(RenderedMarkdown::render("![a](x.png) ![b](y.png) ![c](x.png)", theme()).pictureSources,
              (QStringList{"x.png", "y.png"}));
}

TEST(MarkdownRenderer, BreaksAndInlineHTML) {
    // A single line break in the source is only a space in the text.
    EXPECT_EQ(render("soft\nbreak")->toPlainText(), "soft break");
    // A hard break is the line separator U+2028 inside one block, so the list has a single entry.
    // The comparison uses lines rather than the plain text because toPlainText turns that
    // separator into an ordinary line break, which would look like a new block.
    EXPECT_EQ(lines(*render("hard  \nbreak\\\nagain")), QStringList{QString::fromUtf16(u"hard\u2028break\u2028again")});
    EXPECT_EQ(lines(*render("one<br>two <kbd>Ctrl</kbd>")), QStringList{QString::fromUtf16(u"one\u2028two Ctrl")});
}

TEST(MarkdownRenderer, HTMLBlocksKeepTextBreaksAndPictures) {
    // A null source means the case has no picture to look for; an empty one means a picture is
    // shown but names no source, as with the tag that has only an alt. Tag and attribute names are
    // matched in any case, and attribute values may be quoted either way or not at all.
    const struct {
        const char* html;
        QStringList lines;
        const char* source;
        Qt::Alignment alignment;
    } cases[] = {
        {"<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\">\n</p>\n",
         {"[Logo]"},
         "logo.png",
         Qt::AlignHCenter},
        {"<div><IMG SRC=logo.png ALT=x></div>\n", {"[x]"}, "logo.png", Qt::AlignLeading},
        {"<div><img src='logo.png'></div>\n", {"[Image]"}, "logo.png", Qt::AlignLeading},
        {"<div><img alt=x></div>\n", {"[x]"}, "", Qt::AlignLeading},
        {"<div><img data-src=a.png src=b.png></div>\n", {"[Image]"}, "a.png", Qt::AlignLeading},
        {"<!-- only a comment -->\n", {}, nullptr, Qt::AlignLeading},
        {"<div>\n<br>\n<br/>\n</div>\n", {}, nullptr, Qt::AlignLeading},
        {"<div>\nFish &amp; Chips &copy; &amp;lt;   many\n\n</div>\n",
         {"Fish & Chips &copy; &lt; many"},
         nullptr,
         Qt::AlignLeading},
        {"<DIV ALIGN=CENTER>middle</DIV>\n", {"middle"}, nullptr, Qt::AlignHCenter},
    };
    for (const auto& c : cases) {
        const RenderedMarkdown rendered = RenderedMarkdown::render(c.html, theme());
        const auto& document = rendered.text;
        EXPECT_EQ(lines(*document), c.lines) << c.html;
        // With no lines there is no piece to find, and taking the first line of an empty list
        // would fail.
        if (c.lines.isEmpty()) continue;
        // Three characters are enough to find the piece, such as "[Lo" for "[Logo]", and they
        // still fit the shortest placeholder, "[x]".
        const Piece first = run(*document, c.lines.first().left(3));
        // Qt reports a block with no alignment set as left aligned, which has the same value as
        // AlignLeading, so untouched blocks pass here too.
        EXPECT_EQ(first.block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, c.alignment) << c.html;
        if (c.source) {
            EXPECT_EQ(pictureOf(rendered, c.lines.first().left(3)), c.source) << c.html;
        }
    }
    // Text that comes from HTML is dimmed inside a quote like any other quoted text.
    EXPECT_NEAR(run(*render("> <div>quoted</div>\n"), "quoted").format.foreground().color().alphaF(), 0.62, 0.01);
}

TEST(MarkdownRenderer, AlertsGetATitleAndAColouredBar) {
    const CodeTheme colors = theme();
    // The marker is matched in any case, and words after it on its line move to a block of their
    // own below the title. A marker alone gives just the title. A marker in bold or of an unknown
    // kind stays as text, and the quote keeps the plain grey bar.
    const struct {
        const char* markdown;
        QStringList lines;
        QColor bar;
    } cases[] = {
        {"> [!NOTE]\n> Read this first.", {"Note", "Read this first."}, color(colors.palette[4])},
        {"> [!tip] Words on the line", {"Tip", "Words on the line"}, color(colors.palette[2])},
        {"> [!WARNING]", {"Warning"}, color(colors.palette[3])},
        {"> [!CAUTION]\n> Careful", {"Caution", "Careful"}, color(colors.palette[1])},
        {"> [!IMPORTANT]\n> Yes", {"Important", "Yes"}, color(colors.palette[5])},
        {"> **[!NOTE]** bold", {"[!NOTE] bold"}, color(colors.foreground, 0.16)},
        {"> [!OTHER] word", {"[!OTHER] word"}, color(colors.foreground, 0.16)},
    };
    for (const auto& c : cases) {
        const auto document = render(c.markdown);
        EXPECT_EQ(lines(*document), c.lines) << c.markdown;
        const QTextBlock first = run(*document, c.lines.first().left(3)).block;
        const QList<QuoteBar> bars = QuoteBar::of(first.blockFormat());
        // The bars are indexed just below, so a wrong count has to end the test here.
        ASSERT_EQ(bars.size(), 1) << c.markdown;
        EXPECT_EQ(bars[0].color, c.bar) << c.markdown;
        EXPECT_EQ(first.blockFormat().leftMargin(), QuoteBar::width + QuoteBar::padding) << "the text beside the bar";
        // Where there is a body, it is dimmed as in a plain quote.
        if (c.lines.size() > 1) {
            EXPECT_NEAR(run(*document, c.lines.last()).format.foreground().color().alphaF(), 0.62, 0.01);
        }
    }
    // With this theme the title falls back to the system blue.
    const auto noBlue = render("> [!NOTE]\n> x", theme(false));
    EXPECT_EQ(run(*noBlue, "Note").format.foreground().color(), QColor::fromRgb(Style::SystemColor::blue));
}

TEST(MarkdownRenderer, ListsMarkTheirItems) {
    const CodeTheme colors = theme();
    // Four levels of bullets show the cycle: the three signs are used in turn and the fourth level
    // starts again with the first. The numbered list starts at 3 to show that its numbers come
    // from the source.
    const auto document = render("- a\n  - b\n    - c\n      - d\n\n3. three\n4. four\n\n- [x] done\n- [ ] open\n");
    EXPECT_EQ(lines(*document),
              (QStringList{"•\ta", "◦\tb", "▪\tc", "•\td", "3.\tthree", "4.\tfour", "☑\tdone", "☐\topen"}));
    EXPECT_NEAR(run(*document, "•").format.foreground().color().alphaF(), 0.62, 0.01) << "bullets are dimmed";
    EXPECT_EQ(run(*document, "☑").format.foreground().color(), color(colors.foreground)) << "boxes are not";
    const QTextBlockFormat nested = run(*document, "◦").block.blockFormat();
    // Each level indents by 24, so the second stands at 48. The negative first-line indent of 30 -
    // 48 = -18 pulls the marker back to 30, and wrapped lines return to 48, under the item's text.
    EXPECT_EQ(nested.leftMargin(), 48);
    EXPECT_EQ(nested.textIndent(), 30 - 48);
    const auto code = render("- ```\n  code\n  ```\n");
    // A code block is a frame of its own and cannot share the marker's line, so the marker keeps a
    // line to itself and the box below is indented by one level.
    EXPECT_EQ(lines(*code), (QStringList{"•", "code"}));
    EXPECT_EQ(code->frameAt(run(*code, "code").block.position())->frameFormat().leftMargin(), 24);
}

TEST(MarkdownRenderer, TablesTakeTheWidestRowAndTheirAlignments) {
    const CodeTheme colors = theme();
    // The last row has one cell out of three, to show how the missing ones are filled. The middle
    // line sets centre, right and left in turn.
    const auto document = render("| a | b | c |\n|:-:|--:|:--|\n| 1 | 2 | 3 |\n| 4 |\n");
    const Piece header = run(*document, "a");
    QTextTable* table = tableOf(header.block);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(header.format.font().weight(), QFont::DemiBold);
    EXPECT_EQ(run(*document, "1").format.font().weight(), QFont::Normal);
    // Only the header row has a fill; body cells have no brush at all.
    EXPECT_EQ(table->cellAt(0, 0).format().background().color(), color(colors.foreground, 0.07));
    EXPECT_EQ(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
    EXPECT_EQ(table->cellAt(1, 1).format().toTableCellFormat().leftBorder(), 1);
    EXPECT_EQ(table->cellAt(1, 1).format().toTableCellFormat().leftBorderBrush().color(),
              color(colors.foreground, 0.16));
    const struct {
        const char* text;
        Qt::Alignment alignment;
    } cases[] = {{"1", Qt::AlignHCenter}, {"2", Qt::AlignRight}, {"3", Qt::AlignLeading}};
    for (const auto& c : cases)
        EXPECT_EQ(run(*document, c.text).block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, c.alignment)
            << c.text;
    EXPECT_TRUE(table->cellAt(2, 2).firstCursorPosition().block().text().isEmpty()) << "a short row leaves cells empty";
    // The two missing cells are merged, so asking for either column returns the same empty cell.
    EXPECT_EQ(table->cellAt(2, 1).columnSpan(), 2) << "in one cell";
    // The table stands in a quote here, where other text is dimmed to 0.62.
    EXPECT_EQ(run(*render("> | q |\n> |---|\n> | r |\n"), "r").format.foreground().color(), color(colors.foreground))
        << "tables are never dimmed";
}

// One wide header must not make every short row as wide: the text system lays out each cell.
TEST(MarkdownRenderer, AWideHeaderLeavesShortRowsShort) {
    QString markdown =
        QStringLiteral("|%1\n|%2\n").arg(QStringLiteral(" h |").repeated(100), QStringLiteral("---|").repeated(100));
    // Four short rows and the header make 5 rows of 100 columns, exactly the most a table may
    // have; one row more and it would be shown as its source.
    for (int row = 0; row < 4; ++row) markdown += QStringLiteral("| r%1 |\n").arg(row);  // 500 cells in all
    const auto document = render(markdown + "\nAfter.\n");
    QTextTable* table = tableOf(run(*document, "r0").block);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->columns(), 100);
    for (int row = 1; row <= 4; ++row) {
        // The 99 missing cells are a single one, so a short row costs two cells to lay out and not
        // a hundred.
        const QTextTableCell rest = table->cellAt(row, 1);
        EXPECT_EQ(rest.columnSpan(), 99) << row;
        EXPECT_EQ(rest.format().toTableCellFormat().leftBorder(), 0) << "drawn as no cell at all";
        EXPECT_EQ(table->cellAt(row, 0).format().toTableCellFormat().leftBorder(), 1);
    }
    // Text after the table has to land outside it, even though the last row ends in a merged cell.
    EXPECT_EQ(lines(*document).back(), "After.");
}

TEST(MarkdownRenderer, ATablePastItsCellLimitShowsItsSourceWithANote) {
    const QString note = QStringLiteral("This table has over 500 cells, so it is shown as its source.");
    // Builds a table whose row count includes the header but not the delimiter line, so columns
    // times rows is the number of cells.
    const auto table = [](int columns, int rows) {
        QString text = QStringLiteral("|%1\n|%2\n")
                           .arg(QStringLiteral(" h |").repeated(columns), QStringLiteral("---|").repeated(columns));
        for (int row = 1; row < rows; ++row) text += u'|' + QStringLiteral(" c%1 |").arg(row).repeated(columns) + u'\n';
        return text;
    };
    // The limit is on the product and is inclusive: 5 × 100 and 100 × 5 are both 500 and stay
    // tables, while 5 × 101 = 505 does not. A header alone can pass it too, with 501 columns.
    const struct {
        int columns;
        int rows;
        bool asSource;
    } cases[] = {{5, 100, false}, {5, 101, true}, {100, 5, false}, {501, 1, true}, {2, 2, false}};
    for (const auto& c : cases) {
        const QString source = table(c.columns, c.rows);
        const auto document = render(QStringLiteral("Before.\n\n") + source + QStringLiteral("\nAfter.\n"));
        const QStringList shown = lines(*document);
        // The search goes block by block, so the pattern matches only a cell that holds nothing
        // but "h". In the source form the header is one long line with bars, and nothing is found.
        const QTextCursor header = document->find(QRegularExpression("^h$"));
        EXPECT_EQ(header.isNull(), c.asSource) << c.columns << "x" << c.rows;
        EXPECT_EQ(tableOf(header.block()) == nullptr, c.asSource) << c.columns << "x" << c.rows;
        if (!c.asSource) continue;
        QStringList expected{"Before.", note};
        // The source appears line by line, delimiter row included, between the paragraphs around
        // it, which are still rendered as usual.
        expected << source.trimmed().split(u'\n') << "After.";
        EXPECT_EQ(shown, expected) << c.columns << "x" << c.rows;
        // The code font is taken from a rendered code block, so the test holds whatever families
        // the theme names.
        EXPECT_EQ(run(*document, "| h |").format.fontFamilies(),
                  run(*render("```\nx\n```\n"), "x").format.fontFamilies())
            << "in the code font";
    }
}

// A few shapes cost the parser the square of their runs: such a text is not parsed at all.
TEST(MarkdownRenderer, TextTheParserWouldBeBusyWithShowsItsSourceWithANote) {
    const QString note = QStringLiteral(
        "This text holds runs of brackets or marks that would keep the Markdown parser busy too long, so it is "
        "shown as its source.");
    // The heading before and the emphasis after the long runs are harmless, but they have to stay
    // as written too: the choice is made for the whole text, not for each block.
    const QString source = QStringLiteral("# Title\n\n") + QStringLiteral("![").repeated(5000) + u'\n' +
                           QStringLiteral("[a](u)").repeated(5000) + QStringLiteral("\n*last*");
    const auto document = render(source);
    const QStringList shown = lines(*document);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), note);
    // Long lines may be broken over several blocks. Joining the blocks, and dropping the source's
    // line breaks to match, compares the characters without depending on where those breaks fall.
    EXPECT_EQ(shown.mid(1).join(QString()), QString(source).remove(u'\n')) << "every line as written";
    EXPECT_EQ(run(*document, "# Title").format.fontFamilies(), run(*render("```\nx\n```\n"), "x").format.fontFamilies())
        << "in the code font";
    EXPECT_EQ(lines(*render(QStringLiteral("# Title\n\n*last*"))), (QStringList{"Title", "last"}))
        << "a text without such runs is rendered";
}

// A paragraph of megabytes would be laid out in one piece, in one turn.
TEST(MarkdownRenderer, AnOverlongParagraphGoesOnInBlocksOfBoundedLength) {
    // The phrase has 18 characters, so the repeats fill about two and a half blocks and need
    // three. If longestBlock were 1800, this would be 250 repeats or 4500 characters.
    const QString words = QStringLiteral("lorem ipsum dolor ").repeated(int(longestBlock * 5 / 2 / 18));
    // With no space anywhere, the text still has to be broken at the limit: one and a half blocks
    // become two.
    const QString letters = QString(longestBlock * 3 / 2, u'x');
    const struct {
        QString paragraph;
        qsizetype blocks;
    } cases[] = {{words.trimmed(), 3}, {letters, 2}, {QStringLiteral("short words"), 1}};
    // The words are trimmed above because Markdown drops the space at a paragraph's end, which
    // would make the joined text differ from the source.
    for (const auto& c : cases) {
        const QStringList shown = lines(*render(c.paragraph));
        EXPECT_EQ(shown.size(), c.blocks);
        EXPECT_EQ(shown.join(QString()), c.paragraph) << "nothing lost or added";
        for (const QString& block : shown) EXPECT_LE(block.size(), longestBlock);
    }
    // The space stays at the end of the earlier block instead of being dropped, which is why
    // joining the blocks gives back the exact text.
    EXPECT_TRUE(lines(*render(words.trimmed())).front().endsWith(u' ')) << "broken after a space";
}

// Each run of a format of its own is a piece the text system shapes alone: a paragraph of
// thousands of pictures or emphases would be laid out in one long turn.
TEST(MarkdownRenderer, AParagraphOfManyRunsGoesOnInBlocksOfBoundedRuns) {
    QString pictures, emphases, unclosed;
    // Each round adds a picture and a line break, or an emphasis and plain text, so both
    // paragraphs come to about twice the allowed runs and have to be split.
    for (int index = 0; index < mostRunsInBlock; ++index) {
        pictures += QStringLiteral("![p](img/%1.png)\n").arg(index);
        emphases += QStringLiteral("*a* b ");
    }
    // Brackets that never close: text of one format, in as many pieces as brackets.
    unclosed = QStringLiteral("[a ").repeated(3 * mostRunsInBlock);
    const struct {
        const char* name;
        QString paragraph;
        bool split;
    } cases[] = {
        {"pictures", pictures, true}, {"emphases", emphases, true}, {"brackets never closed", unclosed, false}};
    for (const auto& c : cases) {
        const auto rendered = render(c.paragraph);
        int blocks = 0;
        for (QTextBlock block = rendered->begin(); block.isValid(); block = block.next(), ++blocks) {
            int pieces = 0;
            // Walking a block yields one piece for each stretch of equal format, which is the
            // count that is limited.
            for (auto piece = block.begin(); !piece.atEnd(); ++piece) ++pieces;
            EXPECT_LE(pieces, mostRunsInBlock) << c.name;
        }
        EXPECT_EQ(blocks > 1, c.split) << c.name;
    }
    const auto rendered = render(pictures);
    EXPECT_EQ(rendered->toPlainText().count(QStringLiteral("[p]")), mostRunsInBlock) << "every picture kept";
    // The paragraph goes on on the next line, with no room between its pieces.
    const QTextBlock first = rendered->begin();
    EXPECT_EQ(first.blockFormat().bottomMargin(), 0);
    EXPECT_EQ(first.next().blockFormat().topMargin(), 0);
    // The room below the paragraph belongs to its last piece alone.
    EXPECT_GT(rendered->lastBlock().blockFormat().bottomMargin(), 0);
}

TEST(MarkdownRenderer, CodeIsColouredByItsFenceAndDiagramsAreMarked) {
    const CodeTheme colors = theme();
    // True as soon as one piece has a colour other than the plain foreground, so it does not
    // depend on which words the highlighter colours.
    const auto colored = [&](const char* markdown) {
        for (const Piece& piece : runs(*render(markdown)))
            if (piece.format.foreground().color() != color(colors.foreground)) return true;
        return false;
    };
    // Only the first word after the fence names the language, and an unknown name leaves the code
    // plain.
    EXPECT_TRUE(colored("```python extra words\ndef f():\n    return 1\n```\n"));
    EXPECT_FALSE(colored("```nosuchlanguage\ndef f():\n    return 1\n```\n"));
    // The fence name is matched in any case, and the property holds the diagram's source without
    // its last line break. The second, empty diagram is not marked, so the list has one entry.
    const auto diagram = render("```Mermaid\ngraph TD\nA-->B\n```\n\n```mermaid\n```\n");
    EXPECT_EQ(values(*diagram, MarkdownProperty::mermaid), QStringList{"graph TD\nA-->B"});
    const auto quoted = render("> ```\n> kept\n> ```\n");
    EXPECT_EQ(run(*quoted, "kept").format.foreground().color(), color(colors.foreground)) << "code is never dimmed";
}

// A quote is an indent and a bar, not a box: the text system lays out boxes inside boxes in
// time that multiplies with every level, on the thread that shows them.
TEST(MarkdownRenderer, QuotesAreIndentsWithBarsHoweverDeep) {
    const CodeTheme colors = theme();
    const auto nested = [](int depth, const QString& text) { return QString(depth, u'>') + u' ' + text + u'\n'; };
    QString thirty;
    // A blank line after each paragraph closes all 16 quotes and the next paragraph opens 16 new
    // ones, so 30 × 16 = 480 bars start in this text.
    for (int block = 0; block < 30; ++block)
        thirty += nested(16, QStringLiteral("Paragraph %1 of a deep README.").arg(block)) + u'\n';
    QString mixed = QStringLiteral(
        "> outer\n>\n> > inner\n> >\n> > ```\n> > code\n> > ```\n>\n> back out\n>\n> | t |\n> |---|\n> | c |\n");
    const auto lastTextBlock = [](const QTextDocument& document) {
        // Steps back over empty blocks at the end, so that the room is read from the last block
        // that shows text.
        QTextBlock block = document.lastBlock();
        while (block.text().isEmpty() && block.previous().isValid()) block = block.previous();
        return block;
    };
    const auto roomBelow = [&](int depth) {
        return lastTextBlock(*render(nested(depth, "text"))).blockFormat().bottomMargin();
    };
    // Measured from quotes one and two deep, so the check below follows the style's spacing. If
    // these left 10 and 14, each level would add 4 and a quote 16 deep would have to leave 10 + 15
    // × 4 = 70.
    const double roomPerLevel = roomBelow(2) - roomBelow(1);
    EXPECT_GT(roomPerLevel, 0);
    const struct {
        const char* name;
        QString markdown;
        int depth;
        int quotes;
    } cases[] = {
        {"8 deep", nested(8, "one line of thirty-three letters"), 8, 8},
        {"12 deep", nested(12, "one line of thirty-three letters"), 12, 12},
        {"14 deep", nested(14, "one line of thirty-three letters"), 14, 14},
        {"16 deep", nested(16, "one line of thirty-three letters"), 16, 16},
        {"thirty blocks 16 deep", thirty, 16, 30 * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = render(c.markdown);
        EXPECT_TRUE(document->rootFrame()->childFrames().isEmpty()) << "no box at all";
        int quotes = 0;
        int texts = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty()) continue;
            ++texts;
            const QList<QuoteBar> bars = QuoteBar::of(block.blockFormat());
            ASSERT_EQ(bars.size(), c.depth);
            // The text system hashes a list by its length: each quote's formats would be
            // compared with those of every other quote as deep, thousands of quotes for minutes.
            EXPECT_EQ(block.blockFormat().property(MarkdownProperty::quoteBars).typeId(), QMetaType::QString);
            for (int level = 0; level < c.depth; ++level) {
                EXPECT_EQ(bars[level].left, level * (QuoteBar::width + QuoteBar::padding));
                EXPECT_EQ(bars[level].color, color(colors.foreground, 0.16));
                // A bar starts only in the first block of its quote, so counting starts counts
                // quotes and not blocks.
                if (bars[level].starts) ++quotes;
            }
            EXPECT_EQ(block.blockFormat().leftMargin(), c.depth * (QuoteBar::width + QuoteBar::padding));
            EXPECT_NEAR(block.begin().fragment().charFormat().foreground().color().alphaF(), 0.62, 0.01) << "dimmed";
        }
        // Without a block that holds text, the checks inside the loop would pass by never running.
        EXPECT_GE(texts, 1);
        EXPECT_EQ(quotes, c.quotes) << "each quote's bar starts at its first block";
        // Every level closing leaves its room below, given at once: the document keeps each
        // format it was given, and one per level and quote is millions for a long file.
        EXPECT_EQ(lastTextBlock(*document).blockFormat().bottomMargin(), roomBelow(1) + (c.depth - 1) * roomPerLevel);
        EXPECT_LT(document->allFormats().size(), 20) << "each quote's formats alike";
    }

    // Boxes inside quotes stand beside the bars, one level deep at most.
    const auto document = render(mixed);
    EXPECT_EQ(lines(*document), (QStringList{"outer", "inner", "code", "back out", "t", "c"}));
    // The code block and the table are both direct children of the root frame, though one stands
    // two quotes deep and the other one.
    const QList<QTextFrame*> boxes = document->rootFrame()->childFrames();
    ASSERT_EQ(boxes.size(), 2);
    for (QTextFrame* box : boxes) EXPECT_TRUE(box->childFrames().isEmpty());
    EXPECT_EQ(QuoteBar::of(boxes[0]->frameFormat()).size(), 2) << "the code in the inner quote";
    // The box is moved past both bars by its own margin, as quoted text is.
    EXPECT_EQ(boxes[0]->frameFormat().leftMargin(), 2 * (QuoteBar::width + QuoteBar::padding));
    EXPECT_EQ(QuoteBar::of(boxes[1]->frameFormat()).size(), 1) << "the table in the outer one";
    const QList<QuoteBar> outer = QuoteBar::of(run(*document, "outer").block.blockFormat());
    const QList<QuoteBar> back = QuoteBar::of(run(*document, "back out").block.blockFormat());
    ASSERT_EQ(outer.size(), 1);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(outer[0].starts);
    EXPECT_FALSE(back[0].starts) << "the same quote goes on after the inner one";
    EXPECT_EQ(back[0].left, outer[0].left);
}

TEST(MarkdownRenderer, QuotesAndListsNestedPastTheLimitAreShownFlat) {
    // Counts the frames around a block with the root included, so 1 means that no box encloses it.
    const auto framesAround = [](const QTextBlock& block) {
        int frames = 0;
        for (QTextFrame* frame = block.document()->frameAt(block.position()); frame; frame = frame->parentFrame())
            ++frames;
        return frames;
    };
    const auto quoted = [](int levels) {
        return QString(levels, u'>') + QStringLiteral(" deep\n\n") + QString(levels, u'>') + QStringLiteral(" next");
    };
    const auto shallow = render(quoted(3));
    EXPECT_EQ(lines(*shallow), (QStringList{"deep", "next"}));
    EXPECT_EQ(QuoteBar::of(run(*shallow, "deep").block.blockFormat()).size(), 3) << "three bars beside the text";
    const auto deep = render(quoted(300));
    EXPECT_EQ(lines(*deep), (QStringList{"deep", "next"}));
    // Of the 300 levels 16 keep a bar, and the text of the deeper ones is shown at that depth
    // instead of being lost.
    EXPECT_EQ(QuoteBar::of(run(*deep, "deep").block.blockFormat()).size(), 16);
    EXPECT_EQ(framesAround(run(*deep, "deep").block), 1) << "in the document's own frame";

    QString list;
    for (int level = 0; level < 300; ++level) list += QString(level * 2, u' ') + QStringLiteral("- item\n");
    // The loop's last item is indented by 598 spaces, so 600 puts this one a level deeper and
    // makes it item 301.
    list += QString(600, u' ') + QStringLiteral("- deepest\n");
    const auto items = render(list);
    EXPECT_EQ(lines(*items).size(), 301);
    // The bound is 16 × 24 + 30 = 414. With 24 for each of its 301 levels the margin would be
    // 7224.
    EXPECT_LE(run(*items, "deepest").block.blockFormat().leftMargin(), 16 * 24 + 30);
}

// Text appended to a long one: only the top-level blocks from the first the addition changed on
// are rendered; an addition that reaches further back is not taken up at all.
TEST(MarkdownRenderer, AnAppendedTextRendersOnlyTheBlocksItChanged) {
    const QString sections = changelogSections(200);
    struct Case {
        QString name;
        QString end;
        QString added;
        std::optional<QStringList> rendered;
    };
    // Each case splits a text into its earlier end and the addition. The expected lines begin at
    // the top-level block the addition changes, which may lie before the addition: a second list
    // item brings back the list's earlier items, and an underline turns the paragraph above it
    // into a heading. No value means the addition cannot be taken up, as when the earlier text
    // stops in the middle of a line or when a new definition would change a link further up.
    const Case cases[] = {
        {"a section after a list", "- Last\n\n", "## 9.0.0\n\n- Appended\n\n", QStringList{"9.0.0", "•\tAppended"}},
        {"an open code fence", "```\ncode 1\n", "code 2\n```\n\nAfter.\n", QStringList{"code 1", "code 2", "After."}},
        {"a paragraph going on", "Half of\n", "a paragraph.\n", QStringList{"Half of a paragraph."}},
        {"an unfinished line going on", "Half of", " a line.\n", std::nullopt},
        {"a list going on", "- one\n", "- two\n", QStringList{"•\tFixed 199", "•\tone", "•\ttwo"}},
        {"a heading's underline", "Title\n", "===\n", QStringList{"Title"}},
        {"a table's delimiter row", "| a |\n", "|---|\n| 1 |\n", QStringList{"a", "1"}},
        {"only blank lines", "- Last\n", "\n\n", QStringList{"•\tFixed 199", "•\tLast"}},
        {"a link defined before", "[there]: /somewhere\n\nWords.\n\n", "See [there].\n", QStringList{"See there."}},
        {"a link definition for earlier text", "See [there].\n\n", "[there]: /somewhere\n", std::nullopt},
    };
    for (const Case& c : cases) {
        const RenderedMarkdown earlier = RenderedMarkdown::render(sections + c.end, theme());
        // The ends of the earlier rendering are what the next call starts from, so without them
        // the case cannot go on.
        ASSERT_TRUE(earlier.ends) << c.name.toStdString();
        const auto appended = RenderedMarkdown::renderAppended(sections + c.end + c.added, theme(), *earlier.ends);
        // Once both sides agree, a rendering here also means that the case has expected lines to
        // compare with.
        ASSERT_EQ(appended.has_value(), c.rendered.has_value()) << c.name.toStdString();
        if (!appended) continue;
        EXPECT_EQ(lines(*appended->text), *c.rendered) << c.name.toStdString();
        EXPECT_TRUE(appended->replacing) << c.name.toStdString();
        // The result has ends of its own, so a further addition can be rendered from it in the
        // same way.
        EXPECT_TRUE(appended->ends) << c.name.toStdString();
    }
}
