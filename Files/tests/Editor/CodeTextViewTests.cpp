/*
 * Drives a code text view the way its owner does: an Inputs value goes in through the constructor
 * or apply(), and the tests read back the gutter, cards, links, bands and scroll bars that come of
 * it. Annotations stands in for the owner of the notes: the view asks it which lines take a note,
 * hands it the line ranges begun and gets card widgets from it. Inputs holds plain pointers to the
 * annotations, the scroll sync and the controller, so a change made in one of them reaches the
 * view without a new Inputs value. Layout and cards arrive through the event loop, so tests wait
 * before they measure.
 */
#include "Files/Editor/CodeTextLayout.h"
#include "Files/Editor/CodeTextView.h"
#include "Files/tests/Editor/EditorTesting.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

namespace {

AttributedCode plain(const QString& text) { return {text, {}}; }

// Joined rather than ended with breaks, so the document has exactly `count` lines: a break after
// the last would add an empty, numbered one.
QString numberedLines(int count) {
    QStringList lines;
    for (int line = 1; line <= count; ++line) lines << QStringLiteral("line %1").arg(line);
    return lines.join(u'\n');
}

CodeTextView::Inputs inputs(AttributedCode text) { return {.text = std::move(text), .theme = darkCodeTheme()}; }

// One property on a stretch of text, as the view's marks for cards and line backgrounds are given.
// `start` counts from the beginning of the whole text, not of a line.
QTextLayout::FormatRange run(int start, int length, int property, const QVariant& value) {
    QTextCharFormat format;
    format.setProperty(property, value);
    return {start, length, format};
}

// Notes on the lines `takes` takes, begun into `begun`, with the cards `makeCard` makes.
struct Annotations final : CodeAnnotations {
    // Refuses every line until a test says otherwise. It is separate from `writable`: one decides
    // about a line, the other whether the gutter has an add column at all.
    std::function<bool(int line)> takes = [](int) { return false; };
    // May stay empty, and card() then returns null.
    std::function<QWidget*()> makeCard;
    bool writable = false;
    std::vector<std::pair<int, int>> begun;

    bool canAnnotate(int line) const override { return takes(line); }
    void begin(int first, int last) override { begun.emplace_back(first, last); }
    QWidget* card(const QString&) override { return makeCard ? makeCard() : nullptr; }
    bool isWritable() const override { return writable; }
};

// Digits never go below three: a largest number of 12 still reserves 3, while 1000 reserves 4 and
// 10000 reserves 5. Numbers take two columns when a gutter is given, unless singleColumn asks for
// one.
TEST(CodeTextView, TheGutterReservesDigitsForTheLargestNumber) {
    const double digit = LineNumberRuler::digitWidth();
    const struct {
        const char* name;
        int lines;
        std::vector<GutterLabel> gutter;
        bool singleColumn;
        bool writable;
        int digits;
        int columns;
    } cases[] = {
        {"999 lines", 999, {}, false, false, 3, 1},
        {"1000 lines", 1000, {}, false, false, 4, 1},
        {"a gutter up to 12", 3, {{1, 1}, {std::nullopt, 12}, {2, std::nullopt}}, false, false, 3, 2},
        {"one column of 10000", 1, {{10000, 1}}, true, false, 5, 1},
        {"with notes", 10, {}, false, true, 3, 1},
    };
    for (const auto& c : cases) {
        CodeTextView::Inputs given = inputs(plain(numberedLines(c.lines)));
        if (!c.gutter.empty()) given.gutter = std::make_shared<const std::vector<GutterLabel>>(c.gutter);
        given.singleColumn = c.singleColumn;
        // Declared before the view, so it is destroyed after it; the view has only a pointer to
        // it.
        Annotations writable;
        writable.takes = [](int) { return true; };
        writable.writable = true;
        if (c.writable) given.annotations = &writable;
        CodeTextView view(given);
        QCoreApplication::processEvents();
        const LineNumberRuler& ruler = view.textView().ruler();
        EXPECT_EQ(ruler.digits(), c.digits) << c.name;
        const int hover = c.writable ? LineNumberRuler::hoverColumn : 0;
        // 8 between number columns, the hover column if notes can be written, the digits, and 14
        // of padding. The digits are rounded up once over all columns: two columns of 3 digits
        // give 8 + ceil(6 × digit) + 14.
        EXPECT_EQ(ruler.thickness(), (c.columns - 1) * 8 + hover + int(std::ceil(c.columns * c.digits * digit)) + 14)
            << c.name;
    }
}

// Closed while scrolled down, the view goes without moving its scroll bars: the owner that
// follows them (a diff view) is half gone by then.
TEST(CodeTextView, ClosedItTellsNoOneOfItsScrollBars) {
    auto view = std::make_unique<CodeTextView>(inputs(plain(numberedLines(400))));
    view->resize(400, 200);
    view->show();
    QScrollBar& bar = *view->textView().verticalScrollBar();
    // The text goes in over several turns of the event loop. Until it is filled and the bar has a
    // range, setValue would be clamped to a small maximum and the view would not be scrolled at
    // all.
    ASSERT_TRUE(Testing::eventually([&] { return !view->isFilling() && bar.maximum() > 100; }));
    bar.setValue(bar.maximum());
    int heard = 0;
    // Connected only after the scroll above, so that a count over zero can come from nothing but
    // the closing.
    QObject::connect(&bar, &QScrollBar::valueChanged, [&] { ++heard; });
    QObject::connect(view->textView().horizontalScrollBar(), &QScrollBar::valueChanged, [&] { ++heard; });
    view.reset();
    EXPECT_EQ(heard, 0);
}

TEST(CodeTextView, ACardRowIsTheCardsHeightPlusEight) {
    // The card's line holds one marked space.
    const QString text = "first\n \nthird";
    // "first" and its break take positions 0 to 5, so the marked space is at 6.
    CodeTextView::Inputs given =
        inputs({text, {run(6, 1, CodeNSTextView::codeCardProperty, QStringLiteral("note-1"))}});
    std::vector<std::pair<QString, double>> reported;
    Annotations notes;
    notes.makeCard = [] {
        auto* card = new QLabel(QStringLiteral("A review note"));
        card->setFixedHeight(41);
        return card;
    };
    given.annotations = &notes;
    CodeTextView view(given);
    QObject::connect(&view, &CodeTextView::cardHeightDidChange,
                     [&](const QString& id, double row) { reported.emplace_back(id, row); });
    view.resize(200, 300);
    view.show();
    // The card is made and measured after the view is shown, so its height has no value at first.
    ASSERT_TRUE(Testing::eventually([&] { return view.cardRowHeight("note-1").has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.cardRowHeight("note-1"), 41 + 8);
    // Reported once, as the whole row of 49 and not the card's own 41. The turn of the event loop
    // above gives a second report the chance to show up.
    EXPECT_EQ(reported, (std::vector<std::pair<QString, double>>{{"note-1", 49}}));
    const QTextBlock cardLine = view.textView().document()->findBlockByNumber(1);
    const QRectF row = view.textView().lineRect(cardLine);
    EXPECT_EQ(row.height(), 49);
    // Kept to compare by address below: an equal text must leave this very widget in place, not
    // make a new one that looks the same.
    const QWidget* card = view.card("note-1");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->y(), int(row.top()) + 4) << "the card sits 4 points below its line's top";
    EXPECT_EQ(card->width(), CodeTextView::cardMinimumWidth) << "a narrow view gives cards 280 points";

    // An equal text keeps the card and its height; a text without the mark drops both.
    view.apply(given);
    EXPECT_EQ(view.card("note-1"), card);
    given.text = plain(text);
    view.apply(given);
    EXPECT_EQ(view.cardRowHeight("note-1"), std::nullopt);
    EXPECT_EQ(view.card("note-1"), nullptr);
}

TEST(CodeTextView, CtrlClickOpensALinkAndKeepsTheSelection) {
    std::vector<QString> opened;
    CodeTextView::Inputs given = inputs(plain("see https://example.com/docs here\nnothing\n"));
    given.onOpenLink = [&](const QString& link) { opened.push_back(link); };
    CodeTextView view(given);
    view.resize(500, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    CodeNSTextView& text = view.textView();
    QTextCursor selection(text.document());
    // The link covers positions 4 to 27 and the second line starts at 34, so 35 to 40 selects
    // "othin", well away from the click. A click handled as a plain one would move the cursor and
    // lose it.
    selection.setPosition(35);
    selection.setPosition(40, QTextCursor::KeepAnchor);
    text.setTextCursor(selection);

    const QTextBlock first = text.document()->firstBlock();
    const QTextLine line = first.layout()->lineAt(0);
    // A text line's coordinates are relative to its block, so the block's place in the viewport is
    // added. Position 10 falls inside the link and position 1 in the word "see".
    const QPointF origin = text.lineRect(first).topLeft();
    const QPoint onLink = (origin + QPointF(line.cursorToX(10), line.y() + line.height() / 2)).toPoint();
    const QPoint offLink = (origin + QPointF(line.cursorToX(1), line.y() + line.height() / 2)).toPoint();
    EXPECT_EQ(text.link(offLink), std::nullopt);
    ASSERT_TRUE(text.link(onLink));

    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    EXPECT_EQ(opened, std::vector<QString>{"https://example.com/docs"});
    EXPECT_EQ(text.textCursor().selectionStart(), 35);
    EXPECT_EQ(text.textCursor().selectionEnd(), 40);

    // Without a handler a Ctrl-click is an ordinary click.
    given.onOpenLink = nullptr;
    view.apply(given);
    QTest::mouseClick(text.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(text.textCursor().hasSelection());
}

TEST(CodeTextView, LongLinesOfferNoLinks) {
    // The address before the filler is 20 characters long, so 20 + (limit − 19) makes a line one
    // character over the limit.
    CodeTextView view(inputs(plain("https://example.com/" + QString(CodeNSTextView::longestLinkLine - 19, u'a'))));
    view.resize(500, 100);
    view.show();
    const QTextBlock first = view.textView().document()->firstBlock();
    // A block's length counts its closing separator, hence the − 1.
    ASSERT_EQ(first.length() - 1, CodeNSTextView::longestLinkLine + 1);
    const QTextLine line = first.layout()->lineAt(0);
    const QPointF origin = view.textView().lineRect(first).topLeft();
    EXPECT_EQ(view.textView().link((origin + QPointF(line.cursorToX(5), line.height() / 2)).toPoint()), std::nullopt);
}

TEST(CodeTextView, AnnotatingTheSelectionTakesItsWholeLines) {
    CodeTextView::Inputs given = inputs(plain("a\nb\nc\nd\n"));
    Annotations notes;
    notes.takes = [](int line) { return line >= 1; };
    notes.writable = true;
    given.annotations = &notes;
    std::vector<std::pair<int, int>>& begun = notes.begun;
    CodeTextView view(given);
    const struct {
        int start, end;
        bool result;
        std::optional<std::pair<int, int>> lines;
    } cases[] = {
        {0, 0, false, std::nullopt},
        {2, 2, true, std::pair{1, 1}},
        {0, 4, true, std::pair{0, 1}},
        {2, 6, true, std::pair{1, 2}},
    };
    for (const auto& c : cases) {
        begun.clear();
        QTextCursor cursor(view.textView().document());
        cursor.setPosition(c.start);
        cursor.setPosition(c.end, QTextCursor::KeepAnchor);
        view.textView().setTextCursor(cursor);
        EXPECT_EQ(view.annotateSelectedLines(), c.result) << c.start << "-" << c.end;
        // An annotation that is refused must not reach begin() either, so an empty list is
        // compared with nullopt.
        EXPECT_EQ(begun.empty() ? std::nullopt : std::optional(begun.front()), c.lines) << c.start << "-" << c.end;
    }
}

TEST(CodeTextView, DraggingInTheGutterBeginsANoteOnTheLinesCovered) {
    CodeTextView::Inputs given = inputs(plain("zero\none\ntwo\nthree\nfour\n"));
    Annotations notes;
    notes.takes = [](int line) { return line != 0; };
    notes.writable = true;
    given.annotations = &notes;
    std::vector<std::pair<int, int>>& begun = notes.begun;
    CodeTextView view(given);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    LineNumberRuler& ruler = view.textView().ruler();
    // The row comes from the text view but is used on the ruler: the two share their vertical
    // coordinates. Lines count from zero.
    const auto middleOf = [&](int line) {
        const QRectF row = view.textView().lineRect(view.textView().document()->findBlockByNumber(line));
        return QPoint(5, int(row.center().y()));
    };
    QTest::mouseMove(&ruler, middleOf(2));
    EXPECT_EQ(ruler.hoveredLine(), 2);
    QTest::mouseMove(&ruler, middleOf(0));
    EXPECT_EQ(ruler.hoveredLine(), std::nullopt) << "a refused line shows no add button";

    QTest::mousePress(&ruler, Qt::LeftButton, {}, middleOf(3));
    EXPECT_EQ(view.textView().band(), (CodeNSTextView::LineRange{3, 3}));
    // Built by hand because a drag must carry the held left button. The move itself was caused by
    // no button, so that field says NoButton, and the set of held buttons says LeftButton.
    QMouseEvent drag(QEvent::MouseMove, QPointF(middleOf(1)), ruler.mapToGlobal(QPointF(middleOf(1))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&ruler, &drag);
    // Dragged upwards from 3 to 1, the band still runs from the lower line number to the higher,
    // and so does the range handed to begin().
    EXPECT_EQ(view.textView().band(), (CodeNSTextView::LineRange{1, 3}));
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, middleOf(1));
    EXPECT_EQ(view.textView().band(), std::nullopt);
    EXPECT_EQ(begun, (std::vector<std::pair<int, int>>{{1, 3}}));

    // The empty line after the last break is numbered but takes no note; nor does a refused line.
    begun.clear();
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, middleOf(5));
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, middleOf(0));
    EXPECT_TRUE(begun.empty());
    QTest::mouseClick(&ruler, Qt::LeftButton, {}, middleOf(4));
    EXPECT_EQ(begun, (std::vector<std::pair<int, int>>{{4, 4}})) << "a click is a note on one line";

    // Without writable annotations the hover column goes.
    const int thickness = ruler.thickness();
    // The inputs are equal to those applied before, pointer included; only what isWritable()
    // answers has changed. apply() must ask again rather than stop at equal inputs.
    notes.writable = false;
    view.apply(given);
    EXPECT_EQ(ruler.thickness(), thickness - LineNumberRuler::hoverColumn);
}

TEST(CodeTextView, ScrollSyncSharesOnlyTheVerticalPosition) {
    ScrollSync sync;
    // The long last line gives the views a horizontal range too; without it the check that
    // horizontal positions stay apart would prove nothing.
    CodeTextView::Inputs given = inputs(plain(numberedLines(300) + QString(400, u'x')));
    given.scrollSync = &sync;
    CodeTextView left(given);
    CodeTextView right(given);
    for (CodeTextView* view : {&left, &right}) {
        view->resize(200, 150);
        view->show();
    }
    left.textView().verticalScrollBar()->setValue(120);
    EXPECT_EQ(right.textView().verticalScrollBar()->value(), 120);
    left.textView().horizontalScrollBar()->setValue(50);
    EXPECT_EQ(right.textView().horizontalScrollBar()->value(), 0);

    // The controller is handed only to the right view. The left one follows through the sync,
    // which shows that a scroll asked for in code is shared like one by hand.
    CodeTextController controller;
    given.controller = &controller;
    right.apply(given);
    controller.scroll(250);
    // The bar counts lines, and the target line is shown a little below the top edge: the value
    // ends between 241 and 249.
    EXPECT_LT(right.textView().verticalScrollBar()->value(), 250);
    EXPECT_GT(right.textView().verticalScrollBar()->value(), 240);
    EXPECT_EQ(left.textView().verticalScrollBar()->value(), right.textView().verticalScrollBar()->value());
    controller.scroll(300);
    EXPECT_EQ(left.textView().verticalScrollBar()->value(), right.textView().verticalScrollBar()->value())
        << "past the last line nothing moves";
}

// The diff view's look: line backgrounds across text and gutter, two number columns, a
// band and a card.
TEST(CodeTextView, Screenshot) {
    QWidget window;
    applyBuiltInTheme(window, "Default Dark");
    const QString text =
        "int add(int a, int b) {\n-    return a - b;\n+    return a + b;\n \n}\n// see https://example.com\n";
    const QColor removed(255, 80, 80, 60);
    const QColor added(80, 220, 120, 60);
    const int minus = int(text.indexOf(u'-'));
    const int plus = int(text.indexOf(u'+'));
    CodeTextView::Inputs given =
        inputs({text,
                {run(minus, 1, CodeNSTextView::lineBackgroundProperty, removed),
                 run(plus, 1, CodeNSTextView::lineBackgroundProperty, added),
                 run(int(text.indexOf(" \n")), 1, CodeNSTextView::codeCardProperty, QStringLiteral("note"))}});
    // One label for each line with text: the removed line has only an old number, the added one
    // only a new number, and the card's line has neither.
    given.gutter = std::make_shared<const std::vector<GutterLabel>>(
        std::vector<GutterLabel>{{1, 1}, {2, std::nullopt}, {std::nullopt, 2}, {}, {3, 3}, {4, 4}});
    Annotations notes;
    notes.takes = [](int) { return true; };
    notes.makeCard = [] {
        auto* card = new QLabel(QStringLiteral("  Why add rather than subtract?"));
        card->setStyleSheet("background: #3a3f4b; color: white; border-radius: 6px;");
        card->setFixedHeight(30);
        return card;
    };
    notes.writable = true;
    given.annotations = &notes;
    auto* view = new CodeTextView(given, &window);
    view->setGeometry(0, 0, 520, 240);
    window.resize(520, 240);
    window.show();
    ASSERT_TRUE(Testing::eventually([&] { return view->cardRowHeight("note").has_value(); }));
    // Lines count from zero, so this is the closing brace and the comment below it.
    view->textView().setBand(CodeNSTextView::LineRange{4, 5});
    QCoreApplication::processEvents();
    snapWidget(window, "code text view");
}

}  // namespace
