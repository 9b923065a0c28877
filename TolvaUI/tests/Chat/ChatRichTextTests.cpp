/*
 * Drives chat texts with synthetic mouse, wheel and key events and checks the selection,
 * clipboard, opened links, accessibility data and pixels that result. For looks, the yardstick is
 * a QTextBrowser holding a clone of the same document, rendered over the same background into an
 * image of the same size. Positions in the text are turned into widget points through the text's
 * own layout, so a text has to be given its size before a point is asked for. A small subclass
 * with an exchangeable build function covers when a document is kept, replaced and freed.
 * Clipboard and focus belong to the whole application, so the order of copies and focus changes
 * within a test matters.
 */
#include "TolvaUI/Chat/ChatMarkdownView.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Chat/ChatProseView.h"
#include "TolvaUI/Chat/ChatRichText.h"
#include "TolvaUI/Chat/ChatStyle.h"
#include "TolvaUI/Chat/ChatTable.h"
#include "TolvaUI/tests/ThemedWindow.h"
#include "TestSupport/Patience.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A long reply with every kind of block the chat shows.
const QString& longMixedReply() {
    // Built once and shared by reference. The order of the blocks decides how many texts the view
    // makes: everything before the table is one prose run, then come table, quote and code, and
    // the heading and paragraph after the code are the second run. Moving a block can change the
    // count of five that a test expects.
    static const QString reply = QStringLiteral(
        "# Release plan\n\n"
        "The parser keeps *soft*\nbreaks, **strong** text, `inline code`, ~~old~~ words and "
        "[links](https://example.com/guide) beside https://tolva.dev/notes.\n\n"
        "## Steps\n\n"
        "1. Read the file\n2. Change it with a line long enough to wrap at the width the chat gives it here\n"
        "   - [x] checked\n   - [ ] open\n      - deeper still\n\n"
        "- a bullet with `code` and **bold `code`**\n- another\n\n"
        "| Name | Size | Kind |\n|:--|--:|:-:|\n| `main.c` | 12 KB | [source](https://example.com/s) |\n"
        "| README | 3 KB | text |\n\n"
        "> A quote with `code`\n> on two lines and [a link](https://example.com/q)\n\n"
        "---\n\n"
        "```c\nint main(void) { return 0; }\n```\n\n"
        "### Afterwards\n\n"
        "Done, with a last paragraph that runs on for a while so that it wraps over more than one line "
        "of the view, *emphasis* and all.\n");
    return reply;
}

// A point on the character at the position, where the text draws it.
QPoint pointOf(const ChatRichText& text, int position) {
    // One point in from the left edge and halfway down, so that the point lies clearly on this
    // character and not on the border with the one before. A press there puts the cursor in front
    // of the character, which is why a drag from 2 to 8 selects the characters 2 to 7.
    const QRectF character = text.characterRect(position);
    return (character.topLeft() + QPointF(1, character.height() / 2)).toPoint();
}

// Both points are in the surface's own coordinates. The move goes to the end in a single step, so
// no points in between are reported.
void drag(QWidget* surface, QPoint from, QPoint to) {
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

// The text browser each chat text used to be, showing the same text: what the chat must still show.
std::unique_ptr<QTextBrowser> browserShowing(const ChatRichText& text, QWidget& window) {
    // The returned pointer owns the browser although the window is its parent. It has to be
    // destroyed before the window, which then forgets the child; the other way round the browser
    // would be deleted twice.
    auto browser = std::make_unique<QTextBrowser>(&window);
    // Without a frame and scroll bars the viewport covers the whole browser, so a point in the
    // chat text is the same point in the viewport and the images line up.
    browser->setFrameShape(QFrame::NoFrame);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a text that wraps has a height that depends on its width; the others keep their lines
    // whole, and the browser has to do the same to be comparable.
    browser->setLineWrapMode(text.hasHeightForWidth() ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    browser->viewport()->setAutoFillBackground(false);
    // A clone, because the browser lays its document out for itself and must not disturb the one
    // under test. As a child of the browser it is freed together with it.
    auto* document = text.document()->clone(browser.get());
    browser->setDocument(document);
    // A table's text was as wide as the table, code and prose as wide as their view.
    browser->resize(qobject_cast<const ChatTable*>(&text) ? QSize(text.sizeHint().width(), text.height())
                                                          : text.size());
    return browser;
}

// The widget's top left, the size of the reference, over the background.
QImage drawn(QWidget& widget, QSize size, const QColor& background, const std::function<void(QPainter&)>& under = {}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image starts out in the theme's background because the render below does not draw the
    // widget's own. Anything transparent then shows the same colour in both pictures.
    image.fill(background);
    // The painter lives in this block only: it has to be finished with the image before render
    // starts another one on it.
    if (under) {
        QPainter painter(&image);
        under(painter);
    }
    // Passing DrawChildren alone leaves out DrawWindowBackground, which is on by default and would
    // cover what was painted underneath. The region cuts the widget to the reference size if it is
    // larger.
    widget.render(&image, {}, QRegion(QRect({}, size)), QWidget::DrawChildren);
    return image;
}

TEST(ChatRichText, ALongMixedReplyShowsSizesTextsAndSelectionsAsATextBrowserDid) {
    QWidget chat;
    const auto theme = applyBuiltInTheme(chat, "Default Dark");
    // The background used for every comparison below is read from the theme, so the test cannot go
    // on without it.
    ASSERT_TRUE(theme);
    auto* view = new ChatMarkdownView(longMixedReply(), &chat);
    fitInWindow(chat, *view, 560);
    chat.show();
    const auto texts = view->findChildren<ChatRichText*>();
    ASSERT_EQ(texts.size(), 5);  // two prose runs, the table, the quote, the code
    for (ChatRichText* text : texts) {
        SCOPED_TRACE(text->document()->toPlainText().left(20).toStdString());
        const auto browser = browserShowing(*text, chat);
        browser->show();
        // Layout heights are fractions while widgets have whole sizes, so the height is rounded
        // up: 41.2 has to give 42, as 41 would cut off the last line's edge.
        EXPECT_EQ(text->height(), int(std::ceil(browser->document()->size().height())));
        // Only a text that does not wrap has a width of its own to compare; a wrapping one takes
        // the width it is given.
        if (!text->hasHeightForWidth()) {
            EXPECT_EQ(text->sizeHint().width(), int(std::ceil(browser->document()->idealWidth())));
        }
        // A table's box is drawn under its text, the browser had it drawn on its viewport.
        const bool table = qobject_cast<ChatTable*>(text);
        const auto box = [&](QPainter& painter) {
            if (table)
                ChatPalette::of(*text).paintBox(painter, browser->rect(), ChatStyle::Table::cornerRadius,
                                                ChatStyle::Table::borderWidth);
        };
        const QSize size = browser->size();
        // The images are compared pixel by pixel, so a shift by one point or another shade in the
        // text is enough to fail.
        EXPECT_EQ(drawn(*text, size, theme->background), drawn(*browser, size, theme->background, box));

        // The same drag selects the same text and shows the same highlight.
        const int last = std::min(60, text->document()->characterCount() - 2);
        // Holds the chat text's picture first and the browser's second, in the order of the loop
        // below.
        std::vector<QImage> selected;
        for (QWidget* surface : {static_cast<QWidget*>(text), browser->viewport()}) {
            // Each surface gets the focus before its drag and is drawn before the next one takes
            // it, so both highlights are pictured in the focused state.
            surface->setFocus();
            // The same two points serve both surfaces. The end has to lie on a real character: Qt
            // counts the closing block separator too, so a text of 30 letters has a count of 31
            // and the drag ends on 29, its last letter. Longer texts stop at 60.
            drag(surface, pointOf(*text, 3), pointOf(*text, last));
            selected.push_back(surface == text ? drawn(*text, size, theme->background)
                                               : drawn(*browser, size, theme->background, box));
        }
        EXPECT_EQ(text->selection().selectedText(), browser->textCursor().selectedText());
        EXPECT_EQ(selected[0], selected[1]);
        text->setFocus();
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        // Read before the browser copies, since that overwrites the one clipboard they share.
        const QString copied = QApplication::clipboard()->text();
        browser->copy();
        EXPECT_EQ(copied, QApplication::clipboard()->text());
        // Two empty strings would compare equal above, so the copy must also have brought
        // something.
        EXPECT_FALSE(copied.isEmpty());
    }
    snapWidget(chat, "chat long mixed reply");
}

// Guards the cost of showing a long reply: asking for a height and painting at the same width must
// share one layout result instead of working it out twice.
TEST(ChatRichText, ATextIsLaidOutOncePerWidthItIsShownOrAskedAt) {
    QWidget chat;
    auto* view = new ChatMarkdownView(longMixedReply(), &chat);
    fitInWindow(chat, *view, 560);
    chat.show();
    // Grabbing paints the view, so the counts taken next include whatever the first painting
    // needed.
    chat.grab();
    const auto texts = view->findChildren<ChatRichText*>();
    // Counts come in the order of the texts found, so two results can be compared entry by entry.
    const auto layouts = [&] {
        std::vector<int> counts;
        for (const ChatRichText* text : texts) counts.push_back(text->layouts());
        return counts;
    };
    const std::vector<int> shown = layouts();
    // Two are allowed for the first showing, as a text may be asked for its height at one width
    // before it is shown at another.
    for (int count : shown) EXPECT_LE(count, 2);
    // Asked and painted again at the same width: nothing is laid out again.
    view->heightForWidth(560);
    chat.grab();
    EXPECT_EQ(layouts(), shown);
    // At a new width, each wrapping text once more, the table not at all.
    fitInWindow(chat, *view, 500);
    // Painting, asking for the height at 500 and painting again may together add only one layout
    // to each wrapping text.
    chat.grab();
    view->heightForWidth(500);
    chat.grab();
    std::vector<int> expected = shown;
    // Starts from the counts at the first width: a prose run that stood at 2 must now stand at 3,
    // while a text that does not wrap keeps its number because its layout does not depend on the
    // width.
    for (qsizetype index = 0; index < texts.size(); ++index)
        expected[size_t(index)] += texts[index]->hasHeightForWidth() ? 1 : 0;
    EXPECT_EQ(layouts(), expected);
}

// Checks the scrolling by offset, by whether the wheel event was taken, and by comparing the view
// with a cut-out of the table drawn whole.
TEST(ChatRichText, AnUnwrappedTextWiderThanItsViewScrollsSidewaysUnderASidewaysWheel) {
    ChatTable table({{QString("wide ").repeated(40), "b"}, {}, {{"1", "2"}}});
    const QSize whole = table.sizeHint();
    // The height stays that of the whole table and only the width is too small, so sideways is the
    // one direction with anything to scroll. The farthest offset is the width that does not fit.
    table.resize(300, whole.height());
    table.show();
    const int widest = whole.width() - 300;
    // The table drawn whole, to compare what a scrolled view shows with.
    ChatTable reference({{QString("wide ").repeated(40), "b"}, {}, {{"1", "2"}}});
    // As wide as its text, so it shows everything at once and never has to scroll.
    reference.resize(whole);
    const QImage all = reference.grab().toImage();
    struct Case {
        QPoint turn;  // of the wheel, in eighths of a degree
        // Where the view stands after the turn, not how far it moved.
        int offset;
        // Whether the event was accepted. One that is not accepted can go on to a parent, which is
        // how the surrounding transcript gets to scroll.
        bool taken;
    };
    // The cases run on one table, each from the offset the last one left. A turn of 120 moves the
    // view 60 points against its sign: from 60, a turn of -60 adds 30 and gives 90, and 120 takes
    // it back to 30. From there 240 would lead to -90 and is held at 0; -12000 would ask for 6000
    // and is held at the end.
    const Case cases[] = {
        {{0, -120}, 0, false},                             // upright: the transcript's
        {{-120, 0}, 60, true},                             // a notch right: three lines of 20 points
        {{-60, 10}, 90, true},                             // half a notch, mostly sideways
        {{120, 0}, 30, true},        {{240, 0}, 0, true},  // stops at the start
        {{120, 0}, 0, false},                              // and at the start passes it on
        {{-12000, 0}, widest, true},                       // stops at the end
        {{-120, 0}, widest, false},
    };
    for (const auto& [turn, offset, taken] : cases) {
        // The pixel delta is left empty, so the table has only the angle to go by.
        QWheelEvent wheel(QPointF(10, 10), table.mapToGlobal(QPointF(10, 10)), {}, turn, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        // Sent directly instead of posted, so the offset and the accepted flag can be read right
        // after.
        QApplication::sendEvent(&table, &wheel);
        EXPECT_EQ(table.sidewaysOffset(), offset) << turn.x();
        EXPECT_EQ(wheel.isAccepted(), taken) << turn.x();
        // A view at offset 60 has to show exactly the columns 60 to 359 of the whole table.
        EXPECT_EQ(table.grab().toImage(), all.copy(QRect(offset, 0, 300, whole.height()))) << turn.x();
    }
    // Points are found where the text is shown.
    const int position = table.document()->toPlainText().indexOf("b");
    // The header's repeated word has no b, so the position found is the second header cell. The
    // view stands at its far end by now, so both calls have to take the offset into account, or
    // the round trip would miss.
    EXPECT_EQ(table.positionAt(table.characterRect(position).center().toPoint()), position);
}

// The positions used below: alpha is 0 to 4, beta 6 to 9, gamma 11 to 15, the separator between
// the blocks 16, and the second line starts at 17.
TEST(ChatRichText, MouseSelectsByCharactersWordsAndLinesAndTheKeysCopyAndSelectAll) {
    ChatProseView prose({{MarkdownBlock::Paragraph{"alpha beta gamma"}}, {MarkdownBlock::Paragraph{"second line"}}},
                        "source");
    prose.resize(400, prose.heightForWidth(400));
    prose.show();
    const auto at = [&](int position) { return pointOf(prose, position); };
    struct Case {
        const char* what;
        std::function<void()> act;
        QString selected;
    };
    const Case cases[] = {
        {"drag", [&] { drag(&prose, at(2), at(8)); }, "pha be"},
        {"drag backwards", [&] { drag(&prose, at(8), at(2)); }, "pha be"},
        {"drag into the next block", [&] { drag(&prose, at(11), at(20)); }, QStringLiteral("gamma\u2029sec")},
        {"shift click extends",
         [&] {
             QTest::mouseClick(&prose, Qt::LeftButton, {}, at(1));
             QTest::mouseClick(&prose, Qt::LeftButton, Qt::ShiftModifier, at(4));
         },
         "lph"},
        {"double click selects the word", [&] { QTest::mouseDClick(&prose, Qt::LeftButton, {}, at(7)); }, "beta"},
        {"a drag after a double click goes by words",
         [&] {
             QTest::mouseDClick(&prose, Qt::LeftButton, {}, at(7));
             QTest::mouseMove(&prose, at(12));
             QTest::mouseRelease(&prose, Qt::LeftButton, {}, at(12));
         },
         "beta gamma"},
        {"a third click selects the line's block",
         [&] {
             QTest::mouseDClick(&prose, Qt::LeftButton, {}, at(7));
             // A press that follows a double click at the same place counts as the third click.
             // The selection then reaches to the start of the next block, which is why the
             // separator is part of the expected text.
             QTest::mousePress(&prose, Qt::LeftButton, {}, at(7));
             QTest::mouseRelease(&prose, Qt::LeftButton, {}, at(7));
         },
         QStringLiteral("alpha beta gamma\u2029")},
        {"a click clears", [&] { QTest::mouseClick(&prose, Qt::LeftButton, {}, at(3)); }, ""},
        {"control A", [&] { QTest::keyClick(&prose, Qt::Key_A, Qt::ControlModifier); },
         QStringLiteral("alpha beta gamma\u2029second line")},
    };
    for (const auto& [what, act, selected] : cases) {
        // Starts each case from the same state: the earlier selection is gone and the cursor
        // stands before the first letter.
        QTest::mouseClick(&prose, Qt::LeftButton, {}, at(0));
        act();
        EXPECT_EQ(prose.selection().selectedText(), selected) << what;
        // With nothing selected there is nothing to copy, so the clipboard part is left out.
        if (selected.isEmpty()) continue;
        // Emptied first, so that text left by an earlier case cannot pass for this one's copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&prose, Qt::Key_C, Qt::ControlModifier);
        // Qt separates blocks in selected text with U+2029, while a copy must hold plain line
        // breaks: gamma, separator, sec is pasted as gamma and sec on two lines.
        EXPECT_EQ(QApplication::clipboard()->text(), QString(selected).replace(QChar::ParagraphSeparator, u'\n'))
            << what;
    }
}

TEST(ChatRichText, LinksShowAHandOpenOnAClickAndNotAfterADragAndCopyFromTheMenu) {
    QWidget chat;
    std::vector<QUrl> opened;
    // Opened links end up in this list instead of a browser. It is set on the window, and the
    // prose below finds it through its parent.
    ChatLinkEnvironment::setOpenUrl(chat, ChatOpenUrl{[&](const QUrl& url) { opened.push_back(url); }});
    auto* prose =
        new ChatProseView({{MarkdownBlock::Paragraph{"see [the guide](https://example.com/g) now"}}}, "source", &chat);
    prose->setGeometry(0, 0, 400, prose->heightForWidth(400));
    chat.show();
    // The shown text is "see the guide now", without the markup. The link covers 4 to 12, so 6
    // lies in it and 1 does not.
    const QPoint link = pointOf(*prose, 6);
    const QPoint plain = pointOf(*prose, 1);

    QTest::mouseMove(prose, plain);
    EXPECT_EQ(prose->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(prose, link);
    EXPECT_EQ(prose->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(prose, plain);
    EXPECT_EQ(prose->cursor().shape(), Qt::ArrowCursor);

    // Dragging a selection out from a link does not open it.
    drag(prose, link, pointOf(*prose, 12));
    EXPECT_TRUE(opened.empty());
    // Clears the selection the drag left. It is not on the link, so it must not add to the list
    // that is counted below.
    QTest::mouseClick(prose, Qt::LeftButton, {}, plain);
    QTest::mouseClick(prose, Qt::LeftButton, {}, link);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://example.com/g"));
    EXPECT_FALSE(prose->selection().hasSelection());

    struct Case {
        QPoint at;
        bool selected;
        bool linkCopy;
    };
    // The case without a selection has to come first, since nothing clears the selection made for
    // the second one.
    for (const auto& [at, selected, linkCopy] : {Case{plain, false, false}, Case{link, true, true}}) {
        if (selected) prose->selectAll();
        // The caller owns the menu, so it is freed at the end of each round.
        const std::unique_ptr<QMenu> menu(prose->createContextMenu(at));
        QStringList names;
        for (QAction* action : menu->actions()) names << (action->isSeparator() ? "-" : action->objectName());
        // Separators are written as a dash. The first entry has no object name and is told by its
        // text in the next check. The list is the same in both cases: entries that do not apply
        // are disabled, not left out.
        EXPECT_EQ(names, QStringList({"", "-", "edit-copy", "link-copy", "-", "select-all"}));
        EXPECT_EQ(menu->actions()[0]->text(), "Copy All");
        const auto action = [&](const char* name) {
            for (QAction* entry : menu->actions())
                if (entry->objectName() == name) return entry;
            // The cast gives both returns the same type, without which the lambda's return type
            // could not be deduced.
            return static_cast<QAction*>(nullptr);
        };
        // Copying depends on the selection, copying a link on the point the menu was opened at.
        EXPECT_EQ(action("edit-copy")->isEnabled(), selected);
        EXPECT_EQ(action("link-copy")->isEnabled(), linkCopy);
        EXPECT_TRUE(action("select-all")->isEnabled());
        if (linkCopy) {
            action("link-copy")->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), "https://example.com/g");
        }
    }
}

// The browser is tabbed through first and its pictures kept, then the chat text takes the same
// steps and is compared with them one by one.
TEST(ChatRichText, TabGoesFromLinkToLinkDrawnAsATextBrowserDrawsThemAndEnterOpensTheOne) {
    QWidget chat;
    const auto theme = applyBuiltInTheme(chat, "Default Dark");
    ASSERT_TRUE(theme);
    std::vector<QUrl> opened;
    ChatLinkEnvironment::setOpenUrl(chat, ChatOpenUrl{[&](const QUrl& url) { opened.push_back(url); }});
    auto* column = new QVBoxLayout(&chat);
    auto* prose = new ChatProseView(
        {{MarkdownBlock::Paragraph{"a [one](https://example.com/1) b [two **bold**](https://example.com/2) c"}}}, "s");
    auto* after = new QPushButton("after");
    column->addWidget(prose);
    // Gives the focus somewhere to go when Tab leaves the last link.
    column->addWidget(after);
    chat.resize(400, 200);
    chat.show();
    const auto browser = browserShowing(*prose, chat);
    browser->move(0, 120);
    browser->show();
    // Focus is given within the active window, so the window has to be active before the focus
    // checks mean anything.
    QApplication::setActiveWindow(&chat);

    // Each Tab selects the next link, drawn as the browser draws it after the same Tab.
    const QStringList links = {"one", "two bold"};
    std::vector<QImage> browsed;
    browser->setFocus();
    for (const QString& link : links) {
        QTest::keyClick(browser.get(), Qt::Key_Tab);
        EXPECT_EQ(browser->textCursor().selectedText(), link);
        // Drawn while the browser has the focus and the link is selected; once the prose takes the
        // focus this state is gone.
        browsed.push_back(drawn(*browser, browser->size(), theme->background));
    }
    prose->setFocus();
    for (qsizetype index = 0; index < links.size(); ++index) {
        QTest::keyClick(prose, Qt::Key_Tab);
        // A Tab that left the text too early would make the comparisons below meaningless, so the
        // test ends here.
        ASSERT_TRUE(prose->hasFocus());
        EXPECT_EQ(prose->selection().selectedText(), links[index]);
        EXPECT_EQ(drawn(*prose, browser->size(), theme->background), browsed[size_t(index)]) << index;
    }
    // The second link is the current one after two Tabs, so that is the address to expect.
    QTest::keyClick(prose, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl("https://example.com/2"));
    // Past the last link the focus moves on and the link lets go.
    QTest::keyClick(prose, Qt::Key_Tab);
    EXPECT_FALSE(prose->hasFocus());
    EXPECT_FALSE(prose->selection().hasSelection());
    // Back in, Shift+Tab starts from the end.
    prose->setFocus();
    QTest::keyClick(prose, Qt::Key_Backtab);
    EXPECT_EQ(prose->selection().selectedText(), "two bold");
    QTest::keyClick(prose, Qt::Key_Backtab);
    EXPECT_EQ(prose->selection().selectedText(), "one");
    // A plain selection opens nothing.
    prose->selectAll();
    // The selection covers both links, but neither was reached by Tab, so the count stays at the 1
    // from before.
    QTest::keyClick(prose, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1u);
}

// Offsets count the shown text, "read this text", without the asterisks: 14 characters, with
// "this" from 5 up to, but not including, 9.
TEST(ChatRichText, AssistiveToolsReadTheTextAndItsSelection) {
    ChatProseView prose({{MarkdownBlock::Paragraph{"read **this** text"}}}, "source");
    prose.resize(300, prose.heightForWidth(300));
    prose.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&prose);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_EQ(accessible->text(QAccessible::Value), "read this text");
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), 14);
    EXPECT_EQ(text->text(5, 9), "this");
    // The first argument is the index of the selection, of which there is one. The change has to
    // reach the widget's own selection, and reading it back must give the same offsets.
    text->setSelection(0, 5, 9);
    EXPECT_EQ(prose.selection().selectedText(), "this");
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(5, 9));
    // Accessibility works in screen coordinates, hence the mapping. 6 is the h of "this".
    EXPECT_EQ(text->offsetAtPoint(prose.mapToGlobal(pointOf(prose, 6))), 6);
}

// A text built by the test, built again on asking.
class RebuiltText final : public ChatRichText {
public:
    using Build = std::function<void(QTextCursor&)>;
    // The refresh has to wait for this constructor's body: during the base constructor the
    // override below is not yet reachable and the function is not yet stored.
    explicit RebuiltText(Build build) : ChatRichText(Wrapping::wraps), build_(std::move(build)) { refresh(); }
    void rebuild(Build build) {
        build_ = std::move(build);
        refresh();
    }

protected:
    // Can be run more than once with the same function, so a function given here has to write the
    // same content on every call.
    void build(QTextDocument& document) const override {
        QTextCursor cursor(&document);
        build_(cursor);
    }

private:
    Build build_;
};

// Sets the foreground alone, so two results differ only in colour.
QTextCharFormat coloured(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

RebuiltText::Build tableOf(int rows, int columns) {
    return [rows, columns](QTextCursor& cursor) {
        // Inserting the table leaves the cursor in its first cell, where the loop starts writing.
        cursor.insertTable(rows, columns);
        // Fills two cells in reading order, so a table of 2 by 1 and one of 1 by 2 hold the same
        // texts and differ in structure alone. After the last cell there is no next one and the
        // move does nothing.
        for (const char* cell : {"a", "b"}) {
            cursor.insertText(QString::fromLatin1(cell));
            cursor.movePosition(QTextCursor::NextCell);
        }
    };
}

RebuiltText::Build picture(const char* name) {
    // Keeps the pointer and not a copy of the name, so the name has to outlive the function, as a
    // literal does.
    return [name](QTextCursor& cursor) {
        QTextImageFormat format;
        format.setName(QString::fromLatin1(name));
        // An image takes one placeholder character in the text and its name is only in the format.
        // Two pictures therefore have the same plain text, and comparing texts alone would not
        // tell them apart.
        cursor.insertImage(format);
    };
}

// Besides the first two cases, the pairs mostly share their plain text and differ in formats or
// structure. The longer run, for example, reads "plain red" both times, with the colour starting
// one letter later.
TEST(ChatRichText, ABuildOfTheSameTextKeepsTheShownDocumentAndAnyOtherReplacesIt) {
    const RebuiltText::Build words = [](QTextCursor& cursor) {
        cursor.insertText("plain ");
        cursor.insertText("red", coloured(Qt::red));
    };
    const struct {
        const char* what;
        RebuiltText::Build first;
        RebuiltText::Build then;
        bool kept;
    } cases[] = {
        {"the same text and colours", words, words, true},
        {"the same table", tableOf(2, 1), tableOf(2, 1), true},
        {"another colour on one run", words,
         [](QTextCursor& cursor) {
             cursor.insertText("plain ");
             cursor.insertText("red", coloured(Qt::blue));
         },
         false},
        {"a run one letter longer", words,
         [](QTextCursor& cursor) {
             cursor.insertText("plain r");
             cursor.insertText("ed", coloured(Qt::red));
         },
         false},
        {"another block format", words,
         [&](QTextCursor& cursor) {
             QTextBlockFormat centred;
             centred.setAlignment(Qt::AlignHCenter);
             cursor.setBlockFormat(centred);
             words(cursor);
         },
         false},
        {"the same cells in a row, not a column", tableOf(2, 1), tableOf(1, 2), false},
        {"another picture", picture("a.png"), picture("b.png"), false},
    };
    for (const auto& change : cases) {
        RebuiltText text(change.first);
        // Laid out before the rebuild, as a shown text would be.
        text.resize(300, text.heightForWidth(300));
        // The selection is the second witness: it survives when the document is kept and is lost
        // when it is replaced.
        text.selectAll();
        const QTextDocument* shown = text.document();
        text.rebuild(change.then);
        EXPECT_EQ(text.document() == shown, change.kept) << change.what;
        EXPECT_EQ(text.selection().hasSelection(), change.kept) << change.what;
    }
}

// A long text is not freed in the turn that lets it go, when it is replaced or its view closes,
// but taken apart in the turns after.
TEST(ChatRichText, ALongTextLetGoIsFreedInLaterTurns) {
    const RebuiltText::Build longText = [](QTextCursor& cursor) {
        // 24 characters a line make 480,000 in all, and each line break starts a new block, so
        // there is a lot to free.
        cursor.insertText(QStringLiteral("a line of a long answer\n").repeated(20'000));
    };
    auto text = std::make_unique<RebuiltText>(longText);
    text->resize(300, text->heightForWidth(300));
    // A QPointer does not own the document and turns null when it is destroyed, so it shows the
    // moment of freeing without delaying it.
    const QPointer<const QTextDocument> replaced = text->document();
    text->rebuild([](QTextCursor& cursor) { cursor.insertText(QStringLiteral("short")); });
    const QPointer<const QTextDocument> shown = text->document();
    text->rebuild(longText);
    const QPointer<const QTextDocument> closed = text->document();
    // Closes the view while it shows the long text, the second way of letting one go.
    text.reset();
    // No event loop has run since the rebuild, so both long documents must still exist here. The
    // short one in between is only required to be gone in the end.
    EXPECT_FALSE(replaced.isNull()) << "not freed in the turn it was replaced";
    EXPECT_FALSE(closed.isNull()) << "not freed in the turn its view closed";
    EXPECT_TRUE(Testing::eventually([&] { return replaced.isNull() && shown.isNull() && closed.isNull(); }));
}
}  // namespace
