/*
 * Exercises the small controls one by one, comparing their painted pixels, reported colours, sizes
 * and texts with fixed expectations. Pointer entry and exit are faked with events, and pixel
 * renders a widget over white so that a faint fill shows as a darker value. Animated controls have
 * a target look and a current look, so a test finishes the easing before it reads a settled
 * colour, or compares the two to prove that easing has begun. Several tests carry state from one
 * step to the next, so their statements cannot be reordered freely.
 */
#include "TolvaUI/Controls/ElidedLine.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Controls/PlainToolTip.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Controls/QuietField.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Controls/QuietTabButton.h"
#include "TolvaUI/Theme/ViewEnvironment.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/OutsideMarkup.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Paints the widget over white and reads one pixel.
QColor pixel(QWidget& widget, QPoint at) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Passing DrawChildren alone drops the default window background, so white remains wherever
    // the widget paints nothing. Rendering also works for widgets that were not shown.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(at);
}

// The event is delivered synchronously, so the widget has handled it on return. The real pointer
// does not move.
void hover(QWidget& widget) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &enter);
}

void unhover(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

// The fill colour over white as a 0-255 grey-ish value, to compare strengths.
int darkness(const QColor& over) { return 255 - over.lightness(); }

}  // namespace

// Pins the steps of the radius: it goes from 4 to 5 between sides 14 and 15, reaches 6 by side 20
// and is still 6 at 30.
TEST(QuietIconButton, CornerRadii) {
    const std::pair<int, int> cases[] = {{14, 4}, {15, 5}, {16, 5}, {18, 5}, {20, 6}, {22, 6}, {26, 6}, {30, 6}};
    for (const auto& [side, radius] : cases) EXPECT_EQ(QuietIconButton::cornerRadius(side), radius) << side;
}

TEST(QuietIconButton, ShowsNoFillAtRestAndMoreOnHoverPressAndOn) {
    QuietIconButton button("gearshape.fill", 22);
    button.resize(22, 22);
    const QPoint corner(2, 11);  // on the fill, off the symbol
    // Jumps to the end of any running easing first; otherwise the pixel would depend on timing.
    const auto settled = [&] {
        button.finishEasing();
        return pixel(button, corner);
    };
    EXPECT_EQ(settled(), QColor(Qt::white));
    hover(button);
    EXPECT_EQ(pixel(button, corner), QColor(Qt::white));  // eases in
    const int hovered = darkness(settled());
    EXPECT_GT(hovered, 0);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(11, 11));
    // The pointer is still inside, so this compares pressed with hovered rather than with rest.
    EXPECT_GT(darkness(settled()), hovered);
    EXPECT_LT(button.look().scale, 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(11, 11));
    button.setOn(true);  // while hovered the highlight stays: no easing
    EXPECT_EQ(button.look(), button.lookForState());
    unhover(button);
    button.setOn(false);
    // Completes the return to rest, so that the next setOn starts from a settled look and its
    // easing can be seen.
    button.finishEasing();
    button.setOn(true);  // from rest it eases
    EXPECT_NE(button.look(), button.lookForState());
    const QColor on = settled();
    EXPECT_NE(on, QColor(Qt::white));
    EXPECT_GT(on.blue(), on.red());  // a tint of the accent
    button.setEnabled(false);
    hover(button);
    const QColor disabledOn = settled();
    // Fainter drawing over white gives a lighter pixel, hence the greater lightness.
    EXPECT_GT(disabledOn.lightness(), on.lightness());  // drawn at 0.4, hover changes nothing
    unhover(button);
    // Same colour with the pointer gone as with it inside: a disabled button ignores hover.
    EXPECT_EQ(settled(), disabledOn);
}

TEST(PanelButton, FillsAndLabelsByKindAndRole) {
    // A local style keeps the accent under this test's control. It is declared before the buttons
    // and so outlives them.
    InterfaceStyle style;
    style.update("Default Dark");
    PanelButton primary("Commit", PanelButton::Kind::primary, false, style);
    EXPECT_EQ(primary.fillColor(), QColor("#0a84ff"));
    EXPECT_EQ(primary.labelColor(), QColor("#ffffff"));
    hover(primary);
    // fillColor gives the target at once, while look gives what is drawn now, which is still
    // opaque until the easing ends.
    EXPECT_NEAR(primary.fillColor().alphaF(), 0.9, 1e-3);
    EXPECT_NEAR(primary.look().fill.alphaF(), 1, 1e-3);  // eases toward it
    primary.finishEasing();
    EXPECT_NEAR(primary.look().fill.alphaF(), 0.9, 1e-3);
    primary.setDown(true);
    // The button is still hovered here, so the pressed strength of 0.78 wins over the hover
    // strength of 0.9.
    EXPECT_NEAR(primary.fillColor().alphaF(), 0.78, 1e-3);
    primary.setDown(false);
    primary.setEnabled(false);
    EXPECT_EQ(primary.fillColor(), QColor("#0a84ff"));  // full accent, the whole drawn at 0.4

    PanelButton secondary("Discard", PanelButton::Kind::secondary, false, style);
    const QColor ink = secondary.palette().color(QPalette::WindowText);
    EXPECT_EQ(secondary.labelColor(), ink);
    // The strength multiplies the ink's own alpha: an ink at 0.5 would give a fill at 0.04.
    EXPECT_NEAR(secondary.fillColor().alphaF(), 0.08 * ink.alphaF(), 1e-3);
    secondary.setRole(PanelButton::Role::destructive);
    EXPECT_EQ(secondary.labelColor(), QColor("#ff5a4f"));
    // Leaving the destructive role has to restore the ordinary ink, not keep the red.
    secondary.setRole(PanelButton::Role::cancel);
    EXPECT_EQ(secondary.labelColor(), ink);
    PanelButton destructive("Delete", PanelButton::Kind::destructive, false, style);
    // The kind outranks the role: a destructive button keeps its red label even as the cancel
    // button.
    destructive.setRole(PanelButton::Role::cancel);
    EXPECT_EQ(destructive.labelColor(), QColor("#ff5a4f"));
}

TEST(PanelButton, RedrawsInTheNewAccentWithoutItsOwner) {
    InterfaceStyle style;
    style.update("Default Dark");
    PanelButton button("Push", PanelButton::Kind::primary, false, style);
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    unhover(button);  // wherever the pointer is
    // Three pixels in from the left at mid height lies on the fill, clear of the label.
    EXPECT_EQ(button.grab().toImage().pixelColor(3, button.height() / 2), QColor("#0a84ff"));
    // Only the style is told of the new theme; nothing is called on the button. The check then
    // polls, so the new colour may arrive a little later.
    style.update("Gruvbox Dark");
    EXPECT_TRUE(Testing::eventually(
        [&] { return button.grab().toImage().pixelColor(3, button.height() / 2) == QColor("#fabd2f"); }));
}

TEST(PanelButton, FullWidthButtonsShareTheRowAndStayTallEnough) {
    InterfaceStyle style;
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* left = new PanelButton("Stage All", PanelButton::Kind::secondary, true, style);
    auto* right = new PanelButton("A very long label that cannot fit", PanelButton::Kind::primary, true, style);
    layout->addWidget(left);
    layout->addWidget(right);
    row.resize(300, 40);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_GE(left->height(), 26);
    EXPECT_GE(right->height(), 26);
    // Of the row's 300, margins and spacing may take less than 50.
    EXPECT_GT(left->width() + right->width(), 250);  // the row is theirs
    EXPECT_GT(left->width(), 2 * 10);
    // The long label does not force its button to full length; the button gives way below its size
    // hint.
    EXPECT_LT(right->width(), right->sizeHint().width());
}

TEST(QuietCheckbox, AsksForAValueAndNeverChangesItself) {
    InterfaceStyle style;
    // A click on off or mixed asks for true, and a click on on asks for false.
    const std::pair<CheckboxState, bool> cases[] = {
        {CheckboxState::off, true}, {CheckboxState::mixed, true}, {CheckboxState::on, false}};
    for (const auto& [state, asked] : cases) {
        QuietCheckbox box(state, style);
        QSignalSpy requests(&box, &QuietCheckbox::toggleRequested);
        QTest::mouseClick(&box, Qt::LeftButton);
        ASSERT_EQ(requests.count(), 1);
        EXPECT_EQ(requests.first().first().toBool(), asked);
        // The click only emits the request. The state stays as it was until somebody calls
        // setState.
        EXPECT_EQ(box.state(), state);
    }
}

TEST(QuietCheckbox, PaintsEachState) {
    InterfaceStyle style;
    style.update("Default Dark");
    QuietCheckbox box(CheckboxState::off, style);
    const QPoint edge(2, 8);  // inside the square, away from the symbol
    const auto settled = [&] {
        box.finishEasing();
        return pixel(box, edge);
    };
    // The unhovered off state is the baseline that the hover fill has to exceed.
    const int restFill = darkness(settled());
    hover(box);
    EXPECT_GT(darkness(settled()), restFill);
    box.setState(CheckboxState::on);
    EXPECT_NE(box.look(), box.lookForState());  // the square fades to the accent
    const QColor hoveredOn = settled();
    unhover(box);
    // With the pointer gone the fill is the exact accent, which also shows that the chosen spot is
    // free of the symbol.
    EXPECT_EQ(settled(), QColor("#0a84ff"));
    EXPECT_NE(hoveredOn, QColor("#0a84ff"));  // dimmed to 0.9
    box.setEnabled(false);
    hover(box);
    // The box is hovered again but disabled, so it must not look like the enabled, hovered one.
    EXPECT_NE(settled(), hoveredOn);
    EXPECT_EQ(box.accessibleDescription(), "1");
    box.setState(CheckboxState::mixed);
    EXPECT_EQ(box.accessibleDescription(), "mixed");
}

TEST(QuietTabButton, FillsAndLabelsBySelectionPressAndHover) {
    QWidget bar;
    // The ink is opaque black, so the alpha of a fill or label is directly the strength being
    // tested.
    ViewEnvironment::setInk(bar, QColor(Qt::black), InkSurface::pane, false);
    QuietTabButton tab("Files", &bar);
    const auto settle = [&] {
        // The tab's animations are reached as its child objects and finished, which leaves the
        // target colours in place.
        for (auto* transition : tab.findChildren<QuietTransition*>()) transition->finish();
    };
    struct Case {
        bool selected, hovered, pressed;
        double fill;
        bool primaryLabel;
    };
    // Selection outranks the rest: its fill stays 0.10 even when hovered and pressed. Unselected,
    // the fill climbs from 0 through 0.05 to 0.08, and the label is dimmed to 0.6 only at rest.
    const Case cases[] = {
        {false, false, false, 0, false},  {false, true, false, 0.05, true}, {false, true, true, 0.08, true},
        {true, false, false, 0.10, true}, {true, true, true, 0.10, true},
    };
    for (const Case& c : cases) {
        tab.setSelected(c.selected);
        c.hovered ? hover(tab) : unhover(tab);
        tab.setDown(c.pressed);
        settle();
        EXPECT_NEAR(tab.fillColor().alphaF(), c.fill, 1e-3) << c.selected << c.hovered << c.pressed;
        EXPECT_NEAR(tab.labelColor().alphaF(), c.primaryLabel ? 1 : 0.6, 1e-3);
        if (c.pressed) continue;  // disabling a button lets go of it
        // Being disabled must not change the fill. The tab is enabled again afterwards because the
        // next case reuses it.
        tab.setEnabled(false);    // otherwise never read
        EXPECT_NEAR(tab.fillColor().alphaF(), c.fill, 1e-3);
        tab.setEnabled(true);
    }
    tab.setContentsMargins(8, 3, 8, 3);
    // The margins are added to the bare text size: 8 + 8 = 16 across and 3 + 3 = 6 down.
    EXPECT_EQ(tab.sizeHint(), tab.fontMetrics().size(Qt::TextSingleLine, "Files") + QSize(16, 6));
}

TEST(QuietField, DrawsTheAccentBorderWhileFocused) {
    QWidget window;
    ViewEnvironment::setInk(window, QColor(Qt::black), InkSurface::pane, false);
    auto* layout = new QHBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    auto* field = new QLineEdit(&window);
    field->setFixedHeight(26);
    auto* background = new QuietFieldBackground(*field);
    layout->addWidget(other);
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Focus is parked on the other line edit, so the field's resting colours are read first.
    other->setFocus();
    // One point is on the top border at mid width, the other 4 pixels from the right edge and
    // halfway down the height of 26.
    const QPoint edge(field->width() / 2, 0), inside(field->width() - 4, 13);
    EXPECT_NEAR(background->fillColor().alphaF(), 0.06, 1e-3);
    EXPECT_NEAR(background->borderColor().alphaF(), 0.08, 1e-3);
    const QColor restingEdge = pixel(*field, edge);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_LT(background->focus().value(), 1);  // eases in
    background->focus().finish();
    // rgb() leaves out the alpha, so the hue is compared here and the strength of 0.7 on its own
    // below.
    EXPECT_EQ(background->borderColor().rgb(), InterfaceStyle::platformAccentColor().rgb());
    EXPECT_NEAR(background->borderColor().alphaF(), 0.7, 1e-3);
    EXPECT_NEAR(background->fillColor().alphaF(), 0.08, 1e-3);
    const QColor focusedEdge = pixel(*field, edge);
    EXPECT_GT(focusedEdge.blue(), focusedEdge.red());
    EXPECT_NE(focusedEdge, restingEdge);
    EXPECT_LT(pixel(*field, inside).lightness(), 255);  // the fill shows behind the text
}

TEST(PlainToolTip, ShowsEveryTextAsItIsAndLoadsNothing) {
    // The samples mix tags, entities, line breaks and leading spaces. An entity such as &lt; has
    // to appear as typed, not as the sign it stands for.
    const QString texts[] = {
        QStringLiteral("plain"),
        QStringLiteral("A&B"),
        QStringLiteral("<img src=\"/tmp/x.png\">"),
        QStringLiteral("<b>bold</b> & <i>more</i>\nsecond line"),
        QStringLiteral("first\n<img src=/x>"),
        QStringLiteral("  <p>spaced</p>"),
        QStringLiteral("&lt;b&gt; stays"),
        QStringLiteral("<!doctype html><style>@import url(/x.css)</style>"),
    };
    for (const QString& text : texts) {
        ShownToolTip shown(plainToolTip(text));
        EXPECT_EQ(shown.toPlainText(), text) << text.toStdString();
        EXPECT_EQ(shown.reads, 0) << text.toStdString();
    }
}

TEST(InkLabel, ShowsMarkupAsTextAndDrawsNoPictureItNames) {
    const PictureMarkup named;
    QWidget parent;
    InkLabel label(named.markup, InkLevel::secondary, 11, QFont::Normal, &parent);
    EXPECT_EQ(label.text(), named.markup);
    // Were the markup interpreted, the label would need at least the picture's height.
    EXPECT_LT(label.sizeHint().height(), PictureMarkup::pictureHeight) << "lines of text, not the picture";
}

// A line cut to its room reads as the whole line cut there, however long the line.
TEST(ElidedLine, CutsALongLineAsItsWholeWouldBeCut) {
    const QFontMetricsF metrics(QFont{});
    const QString word = QStringLiteral("word ");
    struct Case {
        QString text;
        double room;
    };
    // In order: a text that fits, 200 characters, 204,800 characters, and the same long text with
    // no room at all. Qt's own eliding of the whole text is the reference for each.
    const Case cases[] = {
        {"short", 200}, {word.repeated(40), 120}, {word.repeated(40 * 1024), 300}, {word.repeated(40 * 1024), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(elidedLine(c.text, metrics, c.room), metrics.elidedText(c.text, Qt::ElideRight, c.room));
    }
    // A pair of surrogates is never split where the line is cut.
    const QString faces = QString::fromUtf8("\U0001F600").repeated(40 * 1024);
    // Each face takes two UTF-16 units, so a cut by unit count could fall inside one.
    const QString cut = elidedLine(faces, metrics, 300);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // With the ellipsis removed, a high surrogate at the end would be half a face.
    EXPECT_FALSE(cut.chopped(1).back().isHighSurrogate());
}
