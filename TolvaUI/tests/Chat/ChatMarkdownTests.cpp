/*
 * Tests how a chat reply written in Markdown becomes widgets. The path runs from inline texts
 * split into marked runs, through the grouping of parsed blocks into prose runs and standalone
 * blocks, to the text documents that the views build and lay out. The checks go by what a view
 * exposes: its runs, the formats and positions in its document, its layout count and the identity
 * of its child widgets. The clipboard, the handler for opened addresses and the width last offered
 * to a view are shared beyond one widget, which matters for the order of steps in the tests that
 * use them.
 */
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatInlineMarkdown.h"
#include "TolvaUI/Chat/ChatInlineText.h"
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatMermaidBlock.h"
#include "TolvaUI/Chat/ChatProseView.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatTable.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMenu>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <memory>

namespace {

using InlineRun = ChatInlineMarkdown::Run;
using ChatInlineMarkdown::code;
using ChatInlineMarkdown::emphasis;
using ChatInlineMarkdown::strikethrough;
using ChatInlineMarkdown::strong;

// A run is a text, its marks and a link address, and neighbours that agree in marks and address
// are expected as one run. So the case with the b tags gives a single run: the tags stay as
// written, the entity becomes an ampersand and the backslash before the star goes.
TEST(ChatInlineMarkdown, MarksInlineSyntaxAndLeavesBlockSyntaxAsWritten) {
    struct Case {
        QString text;
        std::vector<InlineRun> runs;
    };
    // Marks are bits and combine: strong text around a code span is cut into three runs, strong,
    // strong | code and strong again. A bare address links to itself, so its text and its link are
    // equal.
    const Case cases[] = {
        {"", {}},
        {"plain words", {{"plain words", 0, {}}}},
        {"*a* **b** `c` ~~d~~ ***e***",
         {{"a", emphasis, {}},
          {" ", 0, {}},
          {"b", strong, {}},
          {" ", 0, {}},
          {"c", code, {}},
          {" ", 0, {}},
          {"d", strikethrough, {}},
          {" ", 0, {}},
          {"e", emphasis | strong, {}}}},
        {"_start_ of **a `code` span**",
         {{"start", emphasis, {}},
          {" of ", 0, {}},
          {"a ", strong, {}},
          {"code", strong | code, {}},
          {" span", strong, {}}}},
        {"[site](https://example.com/a) or https://tolva.dev/x",
         {{"site", 0, "https://example.com/a"}, {" or ", 0, {}}, {"https://tolva.dev/x", 0, "https://tolva.dev/x"}}},
        // Line feeds, blank lines and the spaces that start a line stay.
        {"one\ntwo\n\n  three", {{"one\ntwo\n\n  three", 0, {}}}},
        // Nothing here opens a block.
        {"# hash\n- dash\n1. one\n> quote\n    four\n---\n[ref]: /url\n```",
         {{"# hash\n- dash\n1. one\n> quote\n    four\n---\n[ref]: /url\n```", 0, {}}}},
        {"a <b>tag</b> &amp; \\*", {{"a <b>tag</b> & *", 0, {}}}},
        {"*open and `unclosed", {{"*open and `unclosed", 0, {}}}},
    };
    for (const auto& [text, runs] : cases) EXPECT_EQ(ChatInlineMarkdown::parse(text), runs) << text.toStdString();
}

// Deep nesting, long rows of markers, a null character and half a surrogate pair. What counts is
// that parsing ends and doesn't swallow the text, so no exact runs are expected.
TEST(ChatInlineMarkdown, HostileTextIsShownWhole) {
    const QString texts[] = {
        QString("[").repeated(5000) + "x" + QString("](").repeated(5000),
        QString("*_").repeated(10000),
        QString("`").repeated(3000) + "code",
        QString("a") + QChar(0) + "b",
        QString(QChar(0xD800)) + "lone surrogate",
        QString("> ").repeated(2000) + "deep",
    };
    for (const QString& text : texts) {
        QString shown;
        for (const auto& run : ChatInlineMarkdown::parse(text)) shown += run.text;
        // Markers that pair up vanish from the shown text, so a quarter of the length is asked
        // for, not all of it. The first text has 15001 characters and must show at least 3750. For
        // the three-character text with the null the bound is 0, and that case shows just that
        // parsing returns.
        EXPECT_GE(shown.size(), text.size() / 4) << text.left(20).toStdString();
        // The view reads the same text as blocks, where the last one opens 2000 nested quotes, so
        // building the view has to cope with that depth as well.
        ChatMarkdownView view(text);
        EXPECT_FALSE(view.runs().empty());
    }
}

// A text the parser would take the square of its runs over is shown as it stands; the texts
// converted with it keep their marks.
TEST(ChatInlineMarkdown, ATextTheParserWouldBeBusyWithIsShownAsItStandsBesideTheOthers) {
    // 56000 characters: each unit of eight has a star and a short link, so a single text holds
    // 7000 of both.
    const QString hostile = QString("a*[a](u)").repeated(7000);
    const std::vector<std::vector<InlineRun>> runs =
        ChatInlineMarkdown::parseEach({"before *em*", hostile, QString("www.a_").repeated(3000), "after **it**"});
    // The two heavy texts stand between two ordinary ones, so a fallback taken for the whole call
    // would show up as lost marks in runs 0 and 3. The heavy ones come back as one run without
    // marks or links, character for character.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1], (std::vector<InlineRun>{{hostile, 0, {}}}));
    EXPECT_EQ(runs[2], (std::vector<InlineRun>{{QString("www.a_").repeated(3000), 0, {}}}));
    EXPECT_EQ(runs[0], (std::vector<InlineRun>{{"before ", 0, {}}, {"em", emphasis, {}}}));
    EXPECT_EQ(runs[3], (std::vector<InlineRun>{{"after ", 0, {}}, {"it", strong, {}}}));
}

TEST(ChatInlineMarkdown, TextsConvertedTogetherAreConvertedAsEachAlone) {
    // One pass over a message's texts must not let one text reach into the next: a reference
    // defined in one, an emphasis or code span left open, a trailing backslash or hard break,
    // a line that would open a block, a carriage return that ends a line unguarded.
    const QStringList texts = {
        "[ref]: https://example.com/defined",
        "uses [ref] and [ref][]",
        "*open emphasis",
        "closed* here",
        "`open code",
        "still` code",
        "ends in a backslash\\",
        "hard break at the end  ",
        "",
        " ",
        "blank\n\nline inside",
        "a\rb *x*\r\r# heading after returns\r```\rfenced",
        "after the fence *em*",
        "=== underline\n---",
        "    four spaces\n\tand a tab",
        "<div>\nhtml block</div>",
        "<!-- comment",
        "over -->",
        QString("[").repeated(500) + "deep",
        QString("*_").repeated(500),
        "www.example.com and mail@example.com ~~gone~~",
        "last",
    };
    // What parse gives for a text alone is the reference, so the test holds whatever the parser
    // makes of the odd texts.
    std::vector<std::vector<InlineRun>> alone;
    for (const QString& text : texts) alone.push_back(ChatInlineMarkdown::parse(text));
    const auto together = ChatInlineMarkdown::parseEach(texts);
    // An empty text still takes its place in the result. If it were dropped, later runs would be
    // matched with the wrong text and the loop below would read past the end.
    ASSERT_EQ(together.size(), alone.size());
    for (size_t index = 0; index < alone.size(); ++index)
        EXPECT_EQ(together[index], alone[index]) << texts[qsizetype(index)].left(40).toStdString();
    // And a message's views get the runs of their texts from one conversion.
    ChatInlineMarkdown::Converted converted(texts);
    // Here the runs are looked up by the text itself, not by its index.
    for (size_t index = 0; index < alone.size(); ++index)
        EXPECT_EQ(converted.runs(texts[qsizetype(index)]), alone[index]);
    // A text that wasn't handed over at the start is converted on request. The buildProse helper
    // below depends on that, as it starts from an empty Converted.
    EXPECT_EQ(converted.runs("not among them *em*"), ChatInlineMarkdown::parse("not among them *em*"));
}

// Neighbouring paragraphs, headings and lists share one prose run, and a code block, rule, quote
// or table ends it. A list counts as one block however many items it has, so a title, a list of
// two and a paragraph make P3. Two fences in a row don't merge and stay B B.
TEST(ChatMarkdownView, GroupsParagraphsHeadingsAndListsIntoProseRuns) {
    struct Case {
        QString source;
        // 'P' and its block count for a prose run, 'B' for a standalone block.
        QString shape;
    };
    const Case cases[] = {
        {"", ""},
        {"one\n\n```\ncode\n```\n\ntwo", "P1 B P1"},
        {"# Title\n\n- a\n- b\n\nafter", "P3"},
        {"# Title\n\n- a\n\n---\n\nafter", "P2 B P1"},
        {"```\none\n```\n\n```\ntwo\n```", "B B"},
        {"> quoted\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend", "B B P1"},
    };
    for (const auto& [source, shape] : cases) {
        QStringList parts;
        for (const auto& run : ChatMarkdownView::group(MarkdownBlock::parse(source)))
            parts << (run.prose ? QStringLiteral("P%1").arg(run.blocks.size()) : QStringLiteral("B"));
        EXPECT_EQ(parts.join(u' '), shape) << source.toStdString();
    }
}

// The first word is compared as a whole after leading blanks are skipped, so mermaidjs is ordinary
// code. A fence without a language may come as a null string or as no value, and neither is a
// diagram.
TEST(ChatMarkdownView, AMermaidFenceIsADiagramByItsFirstWordInAnyCase) {
    const std::pair<std::optional<QString>, bool> cases[] = {
        {"mermaid", true},    {"mermaid graph TD", true}, {"Mermaid", true},  {"  MERMAID", true},
        {"mermaidjs", false}, {"swift", false},           {QString(), false}, {std::nullopt, false},
    };
    for (const auto& [language, diagram] : cases)
        EXPECT_EQ(ChatMarkdownView::isDiagram(language), diagram) << language.value_or("none").toStdString();
    // The same rule seen through the view. The code handed on lacks the line feed that stands
    // before the closing fence.
    ChatMarkdownView view("```Mermaid graph\nA-->B\n```\n\n```mermaidjs\nx\n```");
    const auto diagrams = view.findChildren<ChatMermaidBlock*>();
    ASSERT_EQ(diagrams.size(), 1);
    EXPECT_EQ(diagrams[0]->code(), "A-->B");
    // findChildren looks through all levels, so a count of one also says that the diagram holds no
    // code block of its own at this point.
    const auto blocks = view.findChildren<ChatCodeBlock*>();
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0]->text(), "x");
}

// The four colours differ in value, so an equality check on a format tells which role it was
// given.
const ProseColors colors{QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3), QColor(4, 4, 4)};

// QTextCursor::charFormat describes the character before the cursor, hence the step of one: for
// position 6 the cursor stands at 7 and reads character 6. Position -1 works too: it puts the
// cursor at 0, where Qt gives the format of the character that follows if the block isn't empty.
// The const_cast is there because a cursor wants a mutable document; nothing is changed through
// it.
QTextCharFormat formatAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// The prose of the blocks, their inline texts converted on their own.
void buildProse(QTextDocument& document, const std::vector<MarkdownBlock>& blocks, const ProseColors& inColors) {
    // A new, empty Converted per call keeps one document's conversions away from the next.
    ChatInlineMarkdown::Converted converted;
    ChatProseView::buildProse(document, blocks, inColors, converted);
}

// The top margin depends on the kind of block and its place: 0 for the first, 10 between
// paragraphs or before a list, 6 between items, 16 before the level 2 heading and 12 before the
// deeper ones. Level 5 takes the size of level 3.
TEST(ChatProseView, BuildsOneTextBlockPerParagraphHeadingAndItem) {
    using P = MarkdownBlock::Paragraph;
    using H = MarkdownBlock::Heading;
    using L = MarkdownBlock::List;
    struct Line {
        QString text;
        qreal spacingBefore;
        qreal pointSize;
    };
    struct Case {
        std::vector<MarkdownBlock> blocks;
        std::vector<Line> lines;
    };
    const qreal body = Style::typePoints(14);
    // The first case has nothing but blocks that prose leaves out, and a QTextDocument is never
    // without a block, so one empty line remains. A line feed inside a paragraph turns into
    // U+2028, which breaks the line without starting a text block. An item's marker and a tab are
    // part of its text: a number or a checkbox takes the place of the bullet, and depth 1 changes
    // the bullet's shape.
    const Case cases[] = {
        {{{MarkdownBlock::Code{"swift", "x"}}, {MarkdownBlock::Rule{}}, {MarkdownBlock::Quote{"q"}}}, {{"", 0, body}}},
        {{{P{"one\ntwo"}}, {P{"three"}}}, {{"one\u2028two", 0, body}, {"three", 10, body}}},
        {{{H{1, "A"}}, {H{2, "B"}}, {H{3, "C"}}, {H{5, "D"}}},
         {{"A", 0, Style::typePoints(18)},
          {"B", 16, Style::typePoints(16)},
          {"C", 12, Style::typePoints(14.5)},
          {"D", 12, Style::typePoints(14.5)}}},
        {{{P{"intro"}},
          {L{{{0, std::nullopt, "dot", std::nullopt},
              {1, std::nullopt, "ring", std::nullopt},
              {0, "2.", "num", std::nullopt},
              {0, "3.", "task", true},
              {0, std::nullopt, "open", false}}}}},
         {{"intro", 0, body},
          {"\u2022\tdot", 10, body},
          {"\u25E6\tring", 6, body},
          {"2.\tnum", 6, body},
          {"\u2611\ttask", 6, body},
          {"\u2610\topen", 6, body}}},
    };
    for (const auto& [blocks, lines] : cases) {
        QTextDocument document;
        buildProse(document, blocks, colors);
        ASSERT_EQ(document.blockCount(), int(lines.size()));
        for (int index = 0; index < int(lines.size()); ++index) {
            const QTextBlock block = document.findBlockByNumber(index);
            EXPECT_EQ(block.text(), lines[index].text);
            EXPECT_EQ(block.blockFormat().topMargin(), lines[index].spacingBefore) << block.text().toStdString();
            // The empty block has no character whose format could be read.
            if (!block.text().isEmpty()) {
                EXPECT_EQ(block.blockFormat().lineHeight(), ChatStyle::Prose::lineSpacing);
                // block.length() counts the separator at the end, so the last character is at
                // position + length - 2: for A at position 0 the length is 2 and character 0 is
                // read. The last one is taken because in a list item the first is the marker.
                EXPECT_EQ(formatAt(document, block.position() + block.length() - 2).font().pointSizeF(),
                          lines[index].pointSize);
            }
        }
    }
}

// The first item has both a number and a ticked box and gets the accent colour; the open box and
// the plain bullet get the marker colour.
TEST(ChatProseView, MarkersTakeTheirColoursAndItemsLineUpAfterThem) {
    QTextDocument document;
    buildProse(
        document,
        {{MarkdownBlock::List{
            {{0, "1.", "done", true}, {0, std::nullopt, "todo", false}, {2, std::nullopt, "deep", std::nullopt}}}}},
        colors);
    // position() - 1 makes formatAt put its cursor at the very start of the block, where Qt
    // reports the character that follows, and that is the marker.
    const auto marker = [&](int index) { return formatAt(document, document.findBlockByNumber(index).position() - 1); };
    EXPECT_EQ(marker(0).foreground().color(), colors.accent);
    EXPECT_EQ(marker(1).foreground().color(), colors.marker);
    EXPECT_EQ(marker(2).foreground().color(), colors.marker);
    // A hanging indent: the left margin is where the text goes, and a negative textIndent pulls
    // the first line back so that the marker starts at 36 for depth 2. The margin is that 36, plus
    // the marker's width in its own font, plus a gap of 8.
    const QTextBlockFormat deep = document.findBlockByNumber(2).blockFormat();
    EXPECT_EQ(deep.leftMargin() + deep.textIndent(), 36);
    const QFont base = formatAt(document, document.findBlockByNumber(2).position()).font();
    EXPECT_NEAR(deep.leftMargin(), 36 + QFontMetricsF(base).horizontalAdvance(u'\u25E6') + 8, 0.01);

    // The item's text starts where its wrapped lines do.
    document.setTextWidth(300);
    // Called for its effect, not its value: size() makes the document lay itself out, and without
    // that the block's layout has no line to look at.
    document.size();
    const QTextLine line = document.findBlockByNumber(2).layout()->lineAt(0);
    ASSERT_TRUE(line.isValid());
    // Characters 0 and 1 are the bullet and the tab, so 2 is the first letter of the item's text.
    EXPECT_NEAR(line.cursorToX(2), deep.leftMargin(), 1);
}

TEST(ChatProseView, InlineStylesBecomeCharacterFormats) {
    QTextDocument document;
    buildProse(document,
               {{MarkdownBlock::Heading{1, "**`bold code`**"}},
                {MarkdownBlock::Paragraph{"*it* ~~gone~~ [link](https://example.com)"}}},
               colors);
    const QString text = document.toPlainText();
    // Finds the first occurrence, so a word looked for here mustn't appear earlier inside another
    // one.
    const auto at = [&](const QString& word) { return formatAt(document, int(text.indexOf(word))); };
    const QTextCharFormat code = at("bold code");
    // Code keeps 12 points even in a level 1 heading, whose plain text has 18, and still takes on
    // the bold of the emphasis around it.
    EXPECT_EQ(code.font().pointSizeF(), Style::typePoints(12));
    EXPECT_TRUE(code.font().bold());
    // QFontInfo describes the font that was really found, not the one that was requested.
    EXPECT_EQ(QFontInfo(code.font()).fixedPitch(), true);
    EXPECT_EQ(code.background().color(), colors.codeBackground);
    EXPECT_TRUE(at("it").font().italic());
    EXPECT_TRUE(at("gone").fontStrikeOut());
    EXPECT_EQ(at("link").anchorHref(), "https://example.com");
    // A link is told by its colour alone: it has the accent colour and no underline, while struck
    // text keeps the text colour.
    EXPECT_EQ(at("link").foreground().color(), colors.accent);
    EXPECT_EQ(at("gone").foreground().color(), colors.text);
    EXPECT_FALSE(at("link").fontUnderline());
}

// setUrlHandler calls a slot by its name, so the recorder has to be a QObject with Q_OBJECT. Since
// it's declared in a .cpp file, the .moc file has to be included at the end.
struct UrlRecorder : QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void record(const QUrl& url) { urls.push_back(url); }
};

TEST(ChatProseView, AClickedLinkReachesTheOpenUrlActionAndNothingElse) {
    UrlRecorder external;
    // Catches what would otherwise go to the system's browser, so a click that got past the action
    // is recorded here instead of opening a page. The registration holds for the whole process.
    QDesktopServices::setUrlHandler("https", &external, "record");
    QWidget chat;
    std::vector<QUrl> opened;
    // The action is set on the parent. The prose isn't handed it and has to find it through the
    // widget it stands in.
    ChatLinkEnvironment::setOpenUrl(chat, ChatOpenUrl{[&](const QUrl& url) { opened.push_back(url); }});
    auto* prose = new ChatProseView(
        {{MarkdownBlock::Paragraph{"go [here](https://example.com/p) or [there](http://[x)"}}}, "source", &chat);
    // The height asked for at 400 makes room for the whole text, so the points clicked below lie
    // inside the widget.
    prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
    chat.show();
    const QString text = prose->document()->toPlainText();
    const auto click = [&](const QString& word) {
        // The shown text is "go here or there". The search for "here" finds index 3 before the one
        // inside "there" at 12, and the click aims one character into the word.
        const int position = int(text.indexOf(word)) + 1;
        QTest::mouseClick(prose, Qt::LeftButton, {}, prose->characterRect(position).center().toPoint());
    };
    click("here");
    click("there");
    click("go");
    // Three clicks but one address: the second link's address has an unclosed bracket and is no
    // valid QUrl, and "go" is plain text.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://example.com/p"));
    EXPECT_TRUE(external.urls.empty());
    // Following a link mustn't replace or change what the widget shows.
    EXPECT_EQ(prose->document()->toPlainText(), text);
    QDesktopServices::unsetUrlHandler("https");
}

// layouts() counts real layout passes: one for the size hint, one for width 300 and one for 600.
// Asking again about a known width leaves the count alone, even with another width asked about in
// between.
TEST(ChatProseView, IsLaidOutOncePerWidthAndKeepsTheSizesOfTheLastWidths) {
    ChatProseView prose({{MarkdownBlock::Paragraph{QString("word ").repeated(200)}}}, "source");
    EXPECT_EQ(prose.sizeHint().width(), 400);
    EXPECT_EQ(prose.layouts(), 1);
    const int narrow = prose.heightForWidth(300);
    EXPECT_EQ(prose.heightForWidth(300), narrow);
    EXPECT_EQ(prose.layouts(), 2);
    EXPECT_GT(narrow, prose.heightForWidth(600));
    EXPECT_EQ(prose.layouts(), 3);
    // A width asked about before is answered from what was kept.
    EXPECT_EQ(prose.heightForWidth(300), narrow);
    EXPECT_EQ(prose.layouts(), 3);

    // Shown at a width it was asked about, it lays out there once more and fits the height.
    prose.resize(300, narrow);
    prose.show();
    prose.grab();
    // The document was last laid out at 600 and what was kept for 300 was a size, so drawing needs
    // one pass at 300. A second drawing and a further question add none.
    EXPECT_EQ(prose.layouts(), 4);
    EXPECT_LE(prose.document()->size().height(), narrow);
    // Together with the line above, this says that the height is the document's height rounded up:
    // enough for the last line and less than one unit over.
    EXPECT_GT(prose.document()->size().height(), narrow - 1);
    prose.grab();
    EXPECT_EQ(prose.heightForWidth(300), narrow);
    EXPECT_EQ(prose.layouts(), 4);

    // A later view that was offered nothing measures at the last offered width.
    ChatProseView later({{MarkdownBlock::Paragraph{"short"}}}, "x");
    // The last offered width is shared between views: this one was never asked about a width, and
    // 300 is the one last asked of the other view.
    EXPECT_EQ(later.sizeHint().width(), 300);
}

TEST(ChatMarkdownView, EachTextOfALaterMessageIsLaidOutOnceAtTheWidthItIsGiven) {
    // Quotes are narrower than the prose around them; neither may make the other measure at
    // the wrong width first.
    const QString source = "Prose before\n\n> a quote\n\nprose between\n\n> another quote\n\nprose after";
    // This view is there so that the widths of prose and quotes have been offered once before; the
    // layouts are counted on the second view.
    ChatMarkdownView first(source);
    first.heightForWidth(560);
    ChatMarkdownView later(source);
    later.heightForWidth(560);
    const auto texts = later.findChildren<ChatRichText*>();
    // Three stretches of prose and two quotes.
    ASSERT_EQ(texts.size(), 5);
    for (const ChatRichText* text : texts)
        EXPECT_EQ(text->layouts(), 1) << text->document()->toPlainText().toStdString();
}

TEST(ChatMarkdownView, ANewTextKeepsTheViewsOfRunsThatDidNotChange) {
    // This makes six runs, in the order prose, code, table, quote, rule, prose, and the letters
    // below follow that order.
    const QString start =
        "Intro *text*\n\n```c\nint a;\n```\n\n| A | B |\n|--|--|\n| 1 | 2 |\n\n> quoted\n\n---\n\nThe end";
    struct Case {
        QString source;
        // Per run of the new text: 'k' the same view as before, 'c' the same code block with the
        // new code, 'n' a new view.
        QString kept;
    };
    // Changed prose or a changed table gets a new view, while a code block whose language stays
    // the same takes the new code in place. A title put in front joins the first prose run, so
    // just that run is new and the count stays six. With a paragraph and a rule in front, the old
    // runs move by two places and none of the eight views stands where it stood.
    const Case cases[] = {
        {start, "kkkkkk"},
        {start + " grows", "kkkkkn"},
        {start + "\n\n```c\nmore\n```", "kkkkkkn"},
        {QString(start).replace("int a;", "int a;\nint b;"), "kckkkk"},
        {QString(start).replace("```c", "```rust"), "knkkkk"},
        {QString(start).replace("```c", "```mermaid"), "knkkkk"},
        {QString(start).replace("| 1 | 2 |", "| 1 | 3 |"), "kknkkk"},
        {"Intro *text*", "k"},
        {"", ""},
        {"# Title\n\n" + start, "nkkkkk"},
        {"Before\n\n---\n\n" + start, "nnnnnnnn"},
    };
    for (const auto& [source, kept] : cases) {
        SCOPED_TRACE(source.toStdString());
        ChatMarkdownView view(start);
        // Guarded pointers, since setSource may delete these views. Raw ones could also mislead
        // the comparison below, as a new widget may be given the address of a deleted one.
        std::vector<QPointer<QWidget>> before(view.runViews().begin(), view.runViews().end());
        std::vector<const QTextDocument*> documents;
        // Remembers the document of a run that is itself a rich text, and null for the others.
        for (QWidget* run : view.runViews()) {
            const auto* text = qobject_cast<ChatRichText*>(run);
            documents.push_back(text ? text->document() : nullptr);
        }
        view.setSource(source);
        // Whatever was kept, the view shows what a view made from the new text shows.
        const ChatMarkdownView fresh(source);
        EXPECT_EQ(view.runs(), fresh.runs());
        // Collects the HTML of the texts in run order. findChildren leaves out the widget it's
        // called on, so a run that is itself a text is put in front.
        const auto shown = [](const ChatMarkdownView& markdown) {
            QStringList texts;
            for (QWidget* run : markdown.runViews()) {
                auto inside = run->findChildren<ChatRichText*>();
                if (auto* text = qobject_cast<ChatRichText*>(run)) inside.prepend(text);
                for (const ChatRichText* text : inside) texts << text->document()->toHtml();
            }
            return texts;
        };
        EXPECT_EQ(shown(view), shown(fresh));
        ASSERT_EQ(view.runViews().size(), size_t(kept.size()));
        // The layout and runViews must agree in count and order; a widget left over in the layout
        // would still take up room.
        EXPECT_EQ(view.layout()->count(), kept.size());
        for (qsizetype index = 0; index < kept.size(); ++index) {
            QWidget* run = view.runViews()[size_t(index)];
            EXPECT_EQ(view.layout()->itemAt(int(index))->widget(), run);
            // Compared place by place: an index past the old runs has no earlier view, and a view
            // that had moved wouldn't count as the same. A deleted view reads as null and can't
            // match.
            const bool same = size_t(index) < before.size() && before[size_t(index)] == run;
            EXPECT_EQ(same, kept[index] != u'n') << index;
            const auto* text = qobject_cast<ChatRichText*>(run);
            if (kept[index] == u'k' && text) {
                // The same widget isn't enough: its document must be the one it had, which shows
                // that it wasn't replaced.
                EXPECT_EQ(text->document(), documents[size_t(index)]);
            }
            if (kept[index] == u'c') {
                EXPECT_EQ(qobject_cast<ChatCodeBlock*>(run)->text(), "int a;\nint b;");
            }
        }
        // Views no longer shown are gone.
        for (const QPointer<QWidget>& old : before) {
            // The test runs no event loop after setSource, so a view merely marked with
            // deleteLater would still be alive here and fail the check.
            if (old) {
                EXPECT_NE(std::find(view.runViews().begin(), view.runViews().end(), old.data()), view.runViews().end());
            }
        }
        // "Copy All" of a kept prose run copies the new text.
        for (const ChatProseView* prose : view.findChildren<ChatProseView*>()) EXPECT_EQ(prose->markdown(), source);
    }
}

// The paragraph and the list are separate widgets with code between them, yet either one copies
// the complete source with its markers, not its own part or the displayed text.
TEST(ChatMarkdownView, CopyAllInAnyProseRunCopiesTheWholeMarkdown) {
    const QString source = "Some **bold** words\n\n```swift\nlet x = 1\n```\n\n- an `item`";
    ChatMarkdownView view(source);
    const auto proses = view.findChildren<ChatProseView*>();
    ASSERT_EQ(proses.size(), 2);
    for (ChatProseView* prose : proses) {
        // Cleared on each pass, so the second prose run can't succeed on the text the first one
        // copied.
        QApplication::clipboard()->clear();
        // The caller owns the menu. It needn't be shown, as triggering the action is enough.
        const std::unique_ptr<QMenu> menu(prose->createContextMenu({0, 0}));
        const auto actions = menu->actions();
        ASSERT_GE(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), "Copy All");
        EXPECT_TRUE(actions[1]->isSeparator());
        actions[0]->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), source);
    }
}

TEST(ChatMarkdownView, TextsBuiltInPlaceMatchTheirBuildOnADocumentOfTheirOwn) {
    // A rebuild in unchanged colours compares the new document with the shown one and keeps
    // the shown one only when they are the same to the last format, link and table cell.
    ChatMarkdownView view("## Title\n\nSome *em* **strong** `code` ~~gone~~ [link](https://example.com/a)\n\n"
                          "- one\n  - two\n- [x] done\n\n1. first\n\n> quoted `code`\n> again\n\n"
                          "| A | B |\n|:--|--:|\n| `x` | [y](https://example.com/y) |\n| z |\n");
    const auto texts = view.findChildren<ChatRichText*>();
    // One text for the title, paragraph and lists, one for the quote and one for the table. The
    // table's last row has one cell of two, so a row that is filled up gets compared as well.
    ASSERT_EQ(texts.size(), 3);
    for (ChatRichText* text : texts) {
        const QTextDocument* shown = text->document();
        const QString html = shown->toHtml();
        // sendEvent delivers the event before it returns, so the rebuild is over when the pointers
        // are compared. If the build on a separate document came out different, the shown document
        // would be replaced and the pointer would change.
        QEvent change(ViewEnvironment::changeEvent());
        QApplication::sendEvent(text, &change);
        EXPECT_EQ(text->document(), shown) << html.toStdString();
        EXPECT_EQ(text->document()->toHtml(), html);
    }
}

TEST(ChatMarkdownView, AQuoteKeepsItsLineFeedAndShowsInlineCodeInTheCodeFont) {
    ChatMarkdownView view("> first `code`\n> second");
    const auto texts = view.findChildren<ChatInlineText*>();
    ASSERT_EQ(texts.size(), 1);
    const QTextDocument& document = *texts.front()->document();
    // toPlainText turns a line separator into a line feed, so the text alone doesn't tell a line
    // break from a new block; the block count of one does.
    EXPECT_EQ(document.toPlainText(), "first code\nsecond");
    EXPECT_EQ(document.blockCount(), 1);
    const QTextCharFormat code = formatAt(document, 6);
    EXPECT_EQ(code.font().pointSizeF(), Style::typePoints(12));
    EXPECT_EQ(code.background().color(), ChatPalette::of(*texts.front()).raised);
    EXPECT_EQ(formatAt(document, 0).font().pointSizeF(), Style::typePoints(14));
}

// Column 2 has no entry in the alignments and falls back to the left. A row is brought to the
// header's count of cells: missing ones become empty and the fourth of four is dropped.
TEST(ChatTable, ColumnsTakeTheirAlignmentAndRowsTheHeadersWidth) {
    const std::vector<MarkdownAlignment> alignments{MarkdownAlignment::center, MarkdownAlignment::trailing};
    EXPECT_EQ(ChatTable::columnAlignment(alignments, 0), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(ChatTable::columnAlignment(alignments, 1), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(ChatTable::columnAlignment(alignments, 2), Qt::AlignLeft | Qt::AlignVCenter);
    const std::pair<QStringList, QStringList> rows[] = {
        {{"a"}, {"a", "", ""}},
        {{"a", "b", "c", "d"}, {"a", "b", "c"}},
        {{}, {"", "", ""}},
    };
    for (const auto& [row, cells] : rows) EXPECT_EQ(ChatTable::cellsOf(row, 3), cells);
}

TEST(ChatTable, ARuleStandsBeforeEveryBodyRowAndAWideTableScrollsOnItsOwn) {
    // The table's one text and its grid.
    const auto gridOf = [](const ChatTable& view) {
        // A table sits in the document as a child frame of the root frame. Anything but exactly
        // one such frame gives null, which the asserts on the grid catch.
        const QTextDocument* document = view.document();
        const auto frames = document->rootFrame()->childFrames();
        return frames.size() == 1 ? qobject_cast<QTextTable*>(frames.front()) : nullptr;
    };
    struct Case {
        MarkdownBlock::Table table;
        QStringList rows;  // each row's cells joined by "|"
        int rules;
    };
    // The first table has no body and no rule, which shows that the header has none. The second
    // has three rows and two rules.
    const Case cases[] = {
        {{{"a", "b"}, {}, {}}, {"a|b"}, 0},
        {{{"a", "b", "c"}, {MarkdownAlignment::leading}, {{"1"}, {"1", "2", "3", "4"}}}, {"a|b|c", "1||", "1|2|3"}, 2},
    };
    for (const auto& [table, rows, rules] : cases) {
        ChatTable view(table);
        const QTextTable* grid = gridOf(view);
        ASSERT_TRUE(grid);
        QStringList shown;
        int ruled = 0;
        for (int row = 0; row < grid->rows(); ++row) {
            QStringList cells;
            for (int column = 0; column < grid->columns(); ++column) {
                const QTextTableCell cell = grid->cellAt(row, column);
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                cells << cursor.selectedText();
            }
            shown << cells.join(u'|');
            // The rule is the top border of a cell, and the first column stands for its row.
            if (grid->cellAt(row, 0).format().toTableCellFormat().topBorder() > 0) ++ruled;
        }
        EXPECT_EQ(shown, rows);
        EXPECT_EQ(ruled, rules);
    }
    const QString wide = QString("wide ").repeated(40);
    ChatTable view({{wide, "b"}, {}, {{"1", "2"}}});
    // The view gets less width than its text needs and just the height its hint asks for, which
    // the checks below compare with the document's height rounded up.
    view.resize(300, view.sizeHint().height());
    view.show();
    // Never wrapped: the text is wider than the view and scrolls sideways inside it.
    EXPECT_GT(view.sizeHint().width(), 300);
    // A minimum of 0 lets a layout make the table narrower than its text, so a wide table doesn't
    // force the message wider.
    EXPECT_EQ(view.minimumSizeHint().width(), 0);
    EXPECT_EQ(view.height(), int(std::ceil(view.document()->size().height())));
    // In a message, a narrow table keeps its columns' width and a wide one takes the message's.
    ChatMarkdownView message("| a | b |\n|--|--|\n| 1 | 2 |\n\n| " + wide + " | b |\n|--|--|\n| 1 | 2 |\n");
    // The height depends on the width, so it's asked for at 300 and set together with it.
    message.resize(300, message.heightForWidth(300));
    message.show();
    const auto tables = message.findChildren<ChatTable*>();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0]->width(), tables[0]->sizeHint().width());
    EXPECT_LT(tables[0]->width(), 300);
    EXPECT_EQ(tables[1]->width(), 300);
    const QTextTable* grid = gridOf(view);
    ASSERT_TRUE(grid);
    QTextCursor header = grid->cellAt(0, 0).firstCursorPosition();
    // charFormat reads the character before the cursor, so the cursor first steps over one
    // character of the cell.
    header.movePosition(QTextCursor::NextCharacter);
    EXPECT_TRUE(header.charFormat().font().weight() == QFont::DemiBold);
    QTextCursor body = grid->cellAt(1, 0).firstCursorPosition();
    body.movePosition(QTextCursor::NextCharacter);
    EXPECT_TRUE(body.charFormat().font().weight() == QFont::Normal);
}

// The reply mixes cases where drawing has to combine things: a line feed inside a paragraph, task
// items nested in a numbered list, columns of three alignments, and code inside a table and a
// quote.
TEST(ChatMarkdownView, AMessageWithEveryKindOfBlockIsDrawn) {
    QWidget chat;
    ASSERT_TRUE(applyBuiltInTheme(chat, "Default Dark"));
    auto* view = new ChatMarkdownView(
        "## Plan\n\nThe parser keeps *soft*\nbreaks, **strong** text, `inline code`, ~~old~~ and "
        "[links](https://example.com).\n\n"
        "1. Read the file\n2. Change it\n   - [x] checked\n   - [ ] open\n\n"
        "| Name | Size | Kind |\n|:--|--:|:-:|\n| `main.c` | 12 KB | source |\n| README | 3 KB | text |\n\n"
        "> A quote with `code`\n> on two lines\n\n---\n\n```c\nint main(void) { return 0; }\n```\n\nDone.",
        &chat);
    fitInWindow(chat, *view, 560);
    chat.show();
    snapWidget(chat, "chat markdown");
}

// Quotes nested deep and pictures, links and emphasis nested in a reply still read as a quote,
// a picture's words, a link and strong text, in either theme.
TEST(ChatMarkdownView, DeepQuotesAndNestedInlinesAreDrawn) {
    // Forty openings, the words, then forty closings: each picture but the outermost lies in the
    // description of another, and the words in the middle have to stay readable.
    const QString nestedPictures = QString("![").repeated(40) + "the innermost words" + QString("](u)").repeated(40);
    // The same forty pictures appear once in plain text and once inside a link, and the last line
    // has thirty pairs of double stars around one phrase.
    const QString reply = QString("> ").repeated(16) + "Sixteen quotes deep.\n\n" +
                          "A picture inside forty pictures: " + nestedPictures + "\n\n" + "[A link around " +
                          nestedPictures + "](https://example.com)\n\n" + QString("**").repeated(30) +
                          "thirty strong emphases" + QString("**").repeated(30) + "\n";
    for (const char* theme : {"Default Dark", "Gruvbox Light"}) {
        QWidget chat;
        ASSERT_TRUE(applyBuiltInTheme(chat, theme));
        auto* view = new ChatMarkdownView(reply, &chat);
        fitInWindow(chat, *view, 560);
        chat.show();
        EXPECT_FALSE(view->runs().empty());
        // Spaces in the theme's name become hyphens, which gives chat-markdown-deep-Default-Dark
        // for the first.
        snapWidget(chat, QStringLiteral("chat-markdown-deep-%1").arg(QString::fromUtf8(theme).replace(u' ', u'-')));
    }
}

}  // namespace

#include "ChatMarkdownTests.moc"
