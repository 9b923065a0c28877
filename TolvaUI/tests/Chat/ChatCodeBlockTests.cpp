/*
 * Tests the chat's code block from colouring through caching to layout. Highlighter spans become
 * coloured runs, and the block asks a highlighter, shows plain or earlier code until the answer
 * comes, then applies it. ScriptedHighlighter lets a test decide when that is. The span cache
 * outlives the blocks, so tests that count questions use code texts of their own. The later tests
 * compare the block's layout with Qt's own, and count shaped pieces to show that long code is laid
 * out only near what is in sight.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Async/FutureWatch.h"
#include "TestSupport/Patience.h"
#include "TolvaCore/CostlyLines.h"
#include "TolvaUI/Chat/ChatCodeBlock.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/CodeLinesLayout.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using Span = ChatCodeHighlighter::Span;
using namespace std::chrono_literals;

// Built on the first call and kept for the whole run, so the reference stays valid in whatever
// holds it.
const CodeColors& darkColors() {
    static const CodeColors colors =
        CodeColors::make(QStringLiteral("Default Dark"), TerminalTheme::builtIn("Default Dark"));
    return colors;
}

// Only for captures the theme has a colour for: the result of the lookup is dereferenced
// unchecked.
QColor colorOf(const QString& capture) {
    const ThemeColor color = *darkColors().color(capture);
    return QColor(color.red, color.green, color.blue);
}

// (start, length, colour) of each coloured run.
std::vector<std::tuple<int, int, QColor>> runsOf(const AttributedCode& code) {
    std::vector<std::tuple<int, int, QColor>> runs;
    for (const auto& run : code.runs) runs.emplace_back(run.start, run.length, run.format.foreground().color());
    return runs;
}

TEST(ChatCodeColouring, LaterSpansWinAndSpansAreClippedToTheText) {
    const QString text = QStringLiteral("0123456789ab");
    // A capture that is deliberately left without a colour. In the second case below it lies over
    // a keyword and must not cut a hole in it.
    const QString uncoloured = CodeColors::ignoredCaptures().front();
    ASSERT_NE(colorOf("keyword"), colorOf("string"));
    struct Case {
        std::vector<Span> spans;
        std::vector<std::tuple<int, int, QColor>> runs;
    };
    // Spans are (start, length) over 12 characters. In the first case the string at 5 to 7 splits
    // the keyword into runs of 5 and 2 characters around it. A span of 50 from 10 is cut to the 2
    // characters left, and one of 5 from -3 keeps only the 2 that fall at 0 and 1. An empty span,
    // or one that starts past the end, gives no run.
    const Case cases[] = {
        {{{0, 10, "keyword"}, {5, 3, "string"}},
         {{0, 5, colorOf("keyword")}, {5, 3, colorOf("string")}, {8, 2, colorOf("keyword")}}},
        {{{0, 10, "keyword"}, {5, 3, uncoloured}}, {{0, 10, colorOf("keyword")}}},
        {{{10, 50, "string"}}, {{10, 2, colorOf("string")}}},
        {{{-3, 5, "string"}}, {{0, 2, colorOf("string")}}},
        {{{4, 0, "string"}, {20, 2, "string"}}, {}},
        {{}, {}},
    };
    for (const auto& [spans, runs] : cases) {
        const AttributedCode code = attributedCode(text, spans, darkColors());
        EXPECT_EQ(code.text, text);
        EXPECT_EQ(runsOf(code), runs);
    }
    EXPECT_TRUE(attributedCode("", {{0, 1, "string"}}, darkColors()).runs.isEmpty());
}

TEST(ChatSpanCache, KeepsTheTwoHundredFirstStoredAndReplacesInPlace) {
    const QString prefix = QStringLiteral("cache-test-%1");
    for (int i = 0; i < ChatStyle::CodeBlock::cachedTexts; ++i) ChatSpanCache::store({{i, 1, "k"}}, prefix.arg(i));
    // The cache now holds as many of this test's keys as it has room for, whatever was stored
    // before. This lookup does not renew key 0: it is still the first to go when a new key comes.
    ASSERT_TRUE(ChatSpanCache::lookup(prefix.arg(0)));
    ChatSpanCache::store({{9, 9, "again"}}, prefix.arg(1));
    ChatSpanCache::store({}, prefix.arg("new"));
    EXPECT_FALSE(ChatSpanCache::lookup(prefix.arg(0)));
    EXPECT_EQ(ChatSpanCache::lookup(prefix.arg(1)), (std::vector<Span>{{9, 9, "again"}}));
    // A stored empty list is an answer of its own, distinct from the empty optional of a key that
    // is not there.
    EXPECT_EQ(ChatSpanCache::lookup(prefix.arg("new")), std::vector<Span>{});
    // Replacing kept the key's place: it is the next to go.
    ChatSpanCache::store({}, prefix.arg("newer"));
    EXPECT_FALSE(ChatSpanCache::lookup(prefix.arg(1)));
}

TEST(ChatCodeBlock, DisplayLanguageIsTheInfoStringsFirstWord) {
    // Absent, empty and blank info strings give no language. Leading spaces are skipped and the
    // word ends at the next space, so "  py  title" gives "py"; a tab does not end it, and
    // "c++\tx" stays whole.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt}, {"", std::nullopt},    {"   ", std::nullopt},
        {"Swift", "Swift"},           {"  py  title", "py"}, {"c++\tx", "c++\tx"},
    };
    for (const auto& [info, shown] : cases) EXPECT_EQ(ChatCodeBlock::displayLanguage(info), shown);
}

// A highlighter the test answers: it records what it was asked and hands back futures.
struct ScriptedHighlighter {
    // Both lists grow by one with each question, so answers[i] settles the future handed out for
    // asked[i].
    std::vector<std::pair<QString, QString>> asked;
    std::vector<std::function<void(ChatCodeHighlighter::Spans)>> answers;

    ChatCodeHighlighter make() {
        // The function keeps a pointer to this object, so the object must stay where it is and
        // outlive the windows it is set on. The tests declare it before the block they show.
        return {[this](const QString& text, const QString& language) {
            asked.emplace_back(text, language);
            auto [future, fulfil] = Platform::promised<ChatCodeHighlighter::Spans>();
            answers.push_back(std::move(fulfil));
            return future;
        }};
    }
};

// The highlighter and colours are set on the window before the block is made as its child, so the
// block finds both from the start. The window owns the block. A null highlighter sets none, for
// tests that need no colours; the executor matters only to those that step time by hand.
struct ShownBlock {
    QWidget window;
    ChatCodeBlock* block;
    ShownBlock(const QString& text, std::optional<QString> language, ScriptedHighlighter* highlighter,
               Platform::MainExecutor& executor = Platform::MainExecutor::main()) {
        if (highlighter) ChatCodeEnvironment::setHighlighter(window, highlighter->make());
        ChatCodeEnvironment::setColors(window, darkColors());
        block = new ChatCodeBlock(text, std::move(language), &window, executor);
        block->resize(400, block->sizeHint().height());
        window.resize(400, 200);
        window.show();
    }
};

TEST(ChatCodeBlock, AsksTheHighlighterOnceAndColoursFromTheCache) {
    ScriptedHighlighter highlighter;
    const QString code = QStringLiteral("let x = 1 // chat-code-once");
    {
        ShownBlock shown(code, "Swift  extra words", &highlighter);
        // The question is asked while the block is set up, before any wait, and carries only the
        // first word of the info string.
        ASSERT_EQ(highlighter.asked.size(), 1u);
        EXPECT_EQ(highlighter.asked[0], (std::pair<QString, QString>{code, "Swift"}));
        EXPECT_TRUE(shown.block->shownCode().runs.isEmpty());  // plain until the answer
        highlighter.answers[0](std::vector<Span>{{0, 3, "keyword"}});
        // The answer need not reach the block within the call above, so the colours are waited
        // for.
        ASSERT_TRUE(Testing::eventually([&] { return !shown.block->shownCode().runs.isEmpty(); }));
        EXPECT_EQ(runsOf(shown.block->shownCode()),
                  (std::vector<std::tuple<int, int, QColor>>{{0, 3, colorOf("keyword")}}));
    }
    // The same code again, under a new theme: coloured from the cache.
    ShownBlock again(code, "Swift", &highlighter);
    ChatCodeEnvironment::setColors(
        again.window, CodeColors::make(QStringLiteral("Default Light"), TerminalTheme::builtIn("Default Light")));
    // A new theme changes colours, not spans: the question count stays at 1, and the runs are
    // there with no wait.
    EXPECT_EQ(highlighter.asked.size(), 1u);
    EXPECT_FALSE(again.block->shownCode().runs.isEmpty());
}

TEST(ChatCodeBlock, AnUnknownLanguageIsAskedAgainAndNothingColoursLongOrBareCode) {
    ScriptedHighlighter highlighter;
    const QString code = QStringLiteral("unknown-language-code");
    {
        ShownBlock shown(code, "klingon", &highlighter);
        // No value means the language is not known. Such an answer is not kept, so the same code
        // in a new block asks again and the count goes to 2.
        highlighter.answers.at(0)(std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.block->shownCode().runs.isEmpty());
    }
    ShownBlock again(code, "klingon", &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 2u);

    // The limit itself still counts as short enough: this text raises the count to 3. One
    // character more, or no language, asks nothing, so the count stays there.
    ShownBlock limit(QString(ChatStyle::CodeBlock::highlightLimit, u'x'), "swift", &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 3u);
    ShownBlock tooLong(QString(ChatStyle::CodeBlock::highlightLimit + 1, u'y'), "swift", &highlighter);
    ShownBlock bare(QStringLiteral("no fence language"), std::nullopt, &highlighter);
    EXPECT_EQ(highlighter.asked.size(), 3u);
}

TEST(ChatCodeBlock, AGrowingMessageKeepsItsColoursUntilTheNewAnswer) {
    ScriptedHighlighter highlighter;
    ShownBlock shown("fn a() {} // growing", "rust", &highlighter);
    highlighter.answers.at(0)(std::vector<Span>{{0, 2, "keyword"}});
    ASSERT_TRUE(Testing::eventually([&] { return !shown.block->shownCode().runs.isEmpty(); }));
    shown.block->setText("fn a() {} // growing\nfn b() {}");
    ASSERT_EQ(highlighter.asked.size(), 2u);
    // Until the second answer the block reports the old text with its old colours; the longer text
    // and its spans then arrive together, so the message does not flash plain while it grows.
    EXPECT_EQ(shown.block->shownCode().text, "fn a() {} // growing");
    // The first line is 20 characters and the line break takes position 20, so the second "fn"
    // starts at 21.
    highlighter.answers.at(1)(std::vector<Span>{{21, 2, "keyword"}});
    ASSERT_TRUE(Testing::eventually([&] { return shown.block->shownCode().text.endsWith("fn b() {}"); }));
}

TEST(ChatCodeBlock, CopiesTheCodeAloneAndSaysSoForTwoSecondsFromTheFirstClick) {
    Platform::FakeMainExecutor executor;
    // The fake executor moves only when told to, so the two seconds pass without waiting.
    ShownBlock shown("echo hi\n", "sh", nullptr, executor);
    auto* copy = shown.block->findChild<QAbstractButton*>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->toolTip(), "Copy");
    copy->click();
    // The closing line break belongs to the code and is copied with it.
    EXPECT_EQ(QApplication::clipboard()->text(), "echo hi\n");
    EXPECT_TRUE(shown.block->isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copied");
    executor.advance(1s);
    copy->click();
    executor.advance(1s);
    // Two seconds after the first click but only one after the second: a click while the block
    // says "Copied" does not start the time again.
    EXPECT_FALSE(shown.block->isCopied());
    EXPECT_EQ(copy->accessibleName(), "Copy");
}

TEST(ChatCodeBlock, WithoutALanguageTheCopySymbolFloatsInTheCorner) {
    ShownBlock bare("plain output", std::nullopt, nullptr);
    EXPECT_EQ(bare.block->findChild<QLabel*>(), nullptr);
    auto* copy = bare.block->findChild<QAbstractButton*>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->geometry().top(), ChatStyle::CodeBlock::floatingInset);
    // QRect::right() is the last column inside the rectangle, one less than left plus width. In a
    // block 400 wide the button ends at 399 less the inset.
    EXPECT_EQ(copy->geometry().right(), bare.block->width() - 1 - ChatStyle::CodeBlock::floatingInset);

    ShownBlock labelled("let x", "Swift", nullptr);
    auto* label = labelled.block->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Swift");
    // The label sits in a header of fixed height; without a language there is no label at all.
    EXPECT_EQ(label->parentWidget()->height(), ChatStyle::CodeBlock::headerHeight);
}

}  // namespace

TEST(ChatCodeBlock, ShownAgainTheSameCodeKeepsItsTextAndANewThemeColoursIt) {
    QWidget window;
    applyBuiltInTheme(window, "Default Dark");
    auto* block = new ChatCodeBlock("plain words", std::nullopt, &window);
    const auto* text = block->findChild<ChatRichText*>();
    ASSERT_TRUE(text);
    // The document's address shows whether the text was built again: the same pointer means it was
    // kept.
    const QTextDocument* built = text->document();
    // Read from the document's own character format, not from the palette, so a document left over
    // from the earlier theme would show in the comparison.
    const auto plainColor = [&] {
        return QTextCursor(text->document()->findBlock(0)).charFormat().foreground().color();
    };
    // Shown, hidden and shown again without a highlighter: the same plain code, not built again.
    window.show();
    block->setVisible(false);
    block->setVisible(true);
    EXPECT_EQ(text->document(), built);
    EXPECT_EQ(plainColor(), ChatPalette::of(*block).text);
    applyBuiltInTheme(window, "Gruvbox Light");
    EXPECT_NE(text->document(), built);
    EXPECT_EQ(plainColor(), ChatPalette::of(*block).text);
    EXPECT_EQ(text->document()->toPlainText(), "plain words");
}

namespace {

// The code text of a block, and its layout.
ChatRichText& codeTextOf(const ChatCodeBlock& block) { return *block.findChild<ChatRichText*>(); }
// Only for text laid out by CodeLinesLayout: with any other layout the cast gives null, which is
// dereferenced here.
const CodeLinesLayout& linesOf(const ChatRichText& text) {
    return *qobject_cast<const CodeLinesLayout*>(text.document()->documentLayout());
}

}  // namespace

// Shows each code in a block and sets a copy of its document in Qt's layout beside it. Character
// positions are compared for each case, heights, widths and images only where both layouts use the
// same line heights.
TEST(ChatCodeBlock, CodeOfEveryKindOfCharacterIsShownWhereTheDocumentsOwnLayoutShowsIt) {
    struct Case {
        const char* what;
        QString code;
        bool sameImage;  // a line that falls back to another font is taller in the document's layout
    };
    const Case cases[] = {
        {"lines", "int main() {\n    return 0;\n}\n", true},
        {"tabs", "\tif (a)\n\t\tb();\tc();\nx\ty\tz", true},
        {"empty lines", "\n\nlast\n\n", true},
        {"wide and combined", QStringLiteral("名前 = \"値\"\ne\u0301t\u00e9\nx"), false},
        {"pairs of code units", QStringLiteral("let smile = \"\U0001F600\"; // \U0001F600\U0001F600"), false},
        {"a line longer than a piece",
         QString("abc\t").repeated(CodeLinesLayout::pieceWork / 4) + QString("defghij ").repeated(600), true},
        // Cut into pieces all the same, the pieces drawn apart.
        {"marks longer than a piece", "x" + QString(3 * CodeLinesLayout::pieceWork, QChar(0x301)) + " end", false},
    };
    // Colours over the line longer than a piece: runs within pieces and across their ends.
    const std::vector<Span> colours{
        {0, 3, "keyword"}, {100, 400, "string"}, {2030, 10, "string"}, {2044, 9, "keyword"}, {3000, 2, "string"}};
    for (const auto& [what, code, sameImage] : cases) {
        SCOPED_TRACE(what);
        QWidget window;
        applyBuiltInTheme(window, "Default Dark");
        ScriptedHighlighter highlighter;
        ChatCodeEnvironment::setHighlighter(window, highlighter.make());
        ChatCodeEnvironment::setColors(window, darkColors());
        auto* block = new ChatCodeBlock(code, "c", &window);
        // The width stops at 4000, which keeps the images of the very long line to a workable
        // size.
        block->resize(std::min(4000, block->sizeHint().width()), block->sizeHint().height());
        window.resize(block->size());
        window.show();
        // Each case has a text of its own, so none is coloured from the cache and each asks once.
        ASSERT_EQ(highlighter.answers.size(), 1u);
        // The same spans serve each case and are clipped to its text: the 29 characters of the
        // first case take only the one at 0.
        highlighter.answers[0](colours);
        ASSERT_TRUE(Testing::eventually([&] { return !block->shownCode().runs.isEmpty(); }));
        ChatRichText& text = codeTextOf(*block);
        // The same text in the document layout Qt gives every document (a clone loses the
        // format of an empty first line).
        std::unique_ptr<QTextDocument> reference(text.document()->clone());
        QTextCursor(reference.get()).setBlockFormat(text.document()->begin().blockFormat());
        // A width of -1 turns wrapping off, as code lines are never broken.
        reference->setTextWidth(-1);
        // Makes sure the copy did not take over the block's layout, which would compare it with
        // itself.
        ASSERT_EQ(reference->documentLayout()->metaObject()->className(), std::string("QTextDocumentLayout"));
        if (sameImage) {
            EXPECT_EQ(text.height(), int(std::ceil(reference->size().height())));
            EXPECT_NEAR(text.sizeHint().width(), reference->idealWidth(), 1.5);
        }
        // Each seventh position is enough of a sample. The document counts a closing separator as
        // a character, which the upper bound leaves out.
        for (int position = 0; position < reference->characterCount() - 1; position += 7) {
            const QTextBlock line = reference->findBlock(position);
            // Skips positions where no cursor can stand, such as the middle of a surrogate pair or
            // before a combining mark.
            if (!line.layout()->isValidCursorPosition(position - line.position())) continue;
            const QTextLine shaped = line.layout()->lineForTextPosition(position - line.position());
            const QPointF origin = reference->documentLayout()->blockBoundingRect(line).topLeft();
            const QRectF character = text.characterRect(position);
            EXPECT_NEAR(character.x(), origin.x() + shaped.cursorToX(position - line.position()), 1.5) << position;
            if (sameImage) {
                EXPECT_EQ(character.y(), origin.y() + shaped.y()) << position;
            }
            // The way back: a point just inside the character's left edge must find the same
            // position again.
            EXPECT_EQ(text.positionAt(QPointF(character.x() + 0.5, character.center().y()).toPoint()), position)
                << position;
        }
        // With lines of differing heights the pictures cannot match, so these cases end at the
        // positions.
        if (!sameImage) continue;
        QImage expected(text.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette = text.palette();
            context.clip = QRectF(QPointF(), text.size());
            reference->documentLayout()->draw(&painter, context);
        }
        QImage shown(text.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        // Drawn without the window background, onto the same transparent ground as the expected
        // picture.
        text.render(&shown, {}, QRegion(text.rect()), QWidget::DrawChildren);
        EXPECT_EQ(shown, expected);
    }
}

// A plain block in a chat's scroll area 720 by 400, shown.
struct BlockInChat {
    // The scroll area takes over the block in setWidget and deletes it. Being resizable, it also
    // gives the block the width of its viewport, so a long line has to scroll inside the block.
    QScrollArea chat;
    ChatCodeBlock* block;
    explicit BlockInChat(const QString& code) : block(new ChatCodeBlock(code, std::nullopt)) {
        chat.resize(720, 400);
        chat.setWidget(block);
        chat.setWidgetResizable(true);
        chat.show();
    }
};

TEST(ChatCodeBlock, ALongCodeIsShapedOnlyWhereItIsInSight) {
    // A line of a million characters over fifty thousand ordinary ones.
    const QString longLine = QString("0123456789abcdef").repeated(62'500);
    const QString code =
        longLine + "\n" + QString("    let value = compute(index) + offset; // a line\n").repeated(50'000);
    BlockInChat shown(code);
    QScrollArea& chat = shown.chat;
    ChatCodeBlock* block = shown.block;
    ChatRichText& text = codeTextOf(*block);
    // Its first lines at once, the whole once it is built elsewhere.
    EXPECT_EQ(text.document()->toPlainText(), longLine.left(ChatStyle::CodeBlock::headLength));
    // Qt counts the closing paragraph separator, hence one more than the code.
    ASSERT_TRUE(Testing::eventually([&] { return text.document()->characterCount() == code.size() + 1; }));
    chat.grab();
    const CodeLinesLayout& lines = linesOf(text);
    // The whole code's size, from the first screen's few shaped pieces.
    const QRectF first = text.characterRect(0);
    // The 50,002 lines are the long one, the 50,000 after it and the empty one that follows the
    // last line break.
    EXPECT_EQ(text.sizeHint().height(), int(std::ceil(2 * ChatStyle::CodeBlock::codeVertical +
                                                      50'002 * (first.height() + ChatStyle::CodeBlock::lineSpacing))));
    EXPECT_GE(text.sizeHint().width(), text.characterRect(int(longLine.size())).right());
    const int shownLines = 400 / int(first.height());
    // If a line were 16 high, 25 would fit in 400 and at most 50 pieces might be shaped. The long
    // line alone would go past that if it were shaped whole.
    EXPECT_LE(lines.shapedPieces(), 2 * shownLines);
    // Scrolled to the long line's end and down the code, it shapes what comes into sight.
    QWheelEvent wheel(QPointF(10, 10), text.mapToGlobal(QPointF(10, 10)), {}, {-14'400'000, 0}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&text, &wheel);
    // The wheel asks for far more than there is, so the offset stops where the content's right
    // edge meets the widget's.
    EXPECT_EQ(text.sidewaysOffset(), text.sizeHint().width() - text.width());
    chat.verticalScrollBar()->setValue(chat.verticalScrollBar()->maximum() / 2);
    chat.grab();
    EXPECT_LE(lines.shapedPieces(), 6 * shownLines);
    // Points there find the characters drawn there.
    const int lastOfTheLong = int(longLine.size()) - 1;
    const QRectF end = text.characterRect(lastOfTheLong);
    // characterRect takes the sideways offset into account: after the scroll, the last of the
    // million characters falls within the widget's width.
    EXPECT_GE(end.left(), 0);
    EXPECT_LT(end.right(), text.width());
    EXPECT_EQ(text.positionAt(QPointF(end.left() + 1, end.center().y()).toPoint()), lastOfTheLong);
    const int middle = int(longLine.size()) + 1 + 25'000 * 52 + 4;
    const QRectF inTheMiddle = text.characterRect(middle);
    EXPECT_EQ(text.positionAt(QPointF(inTheMiddle.left() + 1, inTheMiddle.center().y()).toPoint()), middle);

    // In a new theme the whole code stays shown until it is built again in the new colours.
    const QTextDocument* whole = text.document();
    applyBuiltInTheme(chat, "Gruvbox Light");
    EXPECT_EQ(text.document(), whole);
    ASSERT_TRUE(Testing::eventually([&] { return text.document() != whole; }));
    // The document that replaced the old one is the whole code again, not just its head.
    EXPECT_EQ(text.document()->characterCount(), code.size() + 1);
    EXPECT_EQ(text.document()->begin().begin().fragment().charFormat().foreground().color(),
              ChatPalette::of(*block).text);
    // A block that goes while its code is built elsewhere waits for nothing.
    delete new ChatCodeBlock(code, std::nullopt);
}

// Lines of tabs or of joined emoji, each as costly to lay out as a line the editor shows cut, are
// shown whole, shaped in pieces of the work of a plain piece, and only those in sight.
TEST(ChatCodeBlock, ALineOfTabsOrEmojiIsShapedOnlyWhereItIsInSight) {
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
                                             "\xf0\x9f\x91\xa7\xe2\x80\x8d\xf0\x9f\x91\xa6");
    const std::pair<const char*, QString> cases[] = {
        {"tabs", QStringLiteral("a\t").repeated(9'500)},
        {"joined emoji", family.repeated(1'700)},
    };
    for (const auto& [what, line] : cases) {
        SCOPED_TRACE(what);
        // Guards the premise: the line must be one the editor would cut, or the case would show
        // nothing about costly lines.
        ASSERT_LT(CostlyLines::shownLength(line), line.size());
        // Sixty lines of 19,000 characters in the case of tabs, over a million in all.
        const QString code = QStringList(60, line).join(u'\n');
        BlockInChat shown(code);
        ChatCodeBlock* block = shown.block;
        // The whole code, built elsewhere when it is long, and the block grown to it.
        const ChatRichText& text = codeTextOf(*block);
        // The height is waited for as well as the text, since shaping is counted for the block at
        // its full size.
        ASSERT_TRUE(Testing::eventually(
            [&] { return text.document()->blockCount() == 60 && block->height() == block->sizeHint().height(); }));
        EXPECT_EQ(text.document()->toPlainText(), code);
        shown.chat.grab();
        const CodeLinesLayout& lines = linesOf(text);
        // One more than fits whole, for a line cut by the edge of the view.
        const int shownLines = 400 / int(text.characterRect(0).height()) + 1;
        // Also keeps the division below from dividing by zero.
        ASSERT_GT(lines.shapedPieces(), 0);
        EXPECT_LE(lines.shapedPieces(), 5 * shownLines) << "only the pieces in sight are shaped";
        // Each piece holds a piece's work at most, and the character that reaches past it.
        EXPECT_LE(lines.shapedWork() / lines.shapedPieces(),
                  CodeLinesLayout::pieceWork + CostlyLines::heaviestCharacter);
    }
}
