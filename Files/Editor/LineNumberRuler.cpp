/*
 * Sizes and paints the gutter of a code text view and turns mouse input on it into annotation
 * calls. A change of labels, columns or delegate works out the width again, and the text view
 * hears of it only when it differs. Row positions, line backgrounds and the band are read from the
 * text view at each paint. A press on a line that takes a note starts a drag, moves stretch the
 * band, and the release hands the range to the delegate.
 */
#include "Files/Editor/LineNumberRuler.h"

#include "Files/Editor/CodeTextAttributes.h"
#include "Files/Editor/CodeTextLayout.h"
#include "TolvaUI/Fonts/MonoFont.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace {

constexpr double numberPointSize = 11;
constexpr int edgePadding = 14;
constexpr int columnGap = 8;
constexpr int rightInset = 8;
// Where two-column numbers begin, with and without the hover column.
constexpr int annotatedInset = 26;
constexpr int plainInset = 6;
constexpr double addButtonSize = 14;
constexpr double addButtonLeft = 3;
constexpr double addButtonColumn = 15;

}  // namespace

size_t qHash(const GutterLabel& label, size_t seed) {
    // Whether a number is there is hashed beside its value, so a missing number and a 0 feed the
    // hash differently.
    return qHashMulti(seed, label.oldNumber.has_value(), label.oldNumber.value_or(0), label.newNumber.has_value(),
                      label.newNumber.value_or(0));
}

LineNumberRuler::LineNumberRuler(CodeNSTextView& textView)
    : QWidget(&textView), textView_(textView), color_(textView.palette().color(QPalette::PlaceholderText)),
      lineHeight_(QFontMetricsF(MonoFont::font(12, QFont::Normal)).lineSpacing()) {
    setMouseTracking(true);
    // The width for three digits in one column without the hover column, as takeThicknessFor gives
    // for numbers up to 999.
    thickness_ = int(std::ceil(3 * digitWidth())) + edgePadding;
}

QFont LineNumberRuler::numberFont() {
    static const QFont font = MonoFont::font(numberPointSize, QFont::Normal);
    return font;
}

double LineNumberRuler::digitWidth() {
    static const double width = QFontMetricsF(numberFont()).horizontalAdvance(QLatin1Char('8'));
    return width;
}

void LineNumberRuler::setAnnotationDelegate(LineAnnotationDelegate* delegate) {
    // Only having a delegate or not affects the width, through the hover column; swapping one
    // delegate for another leaves it alone.
    const bool changed = bool(delegate) != bool(delegate_);
    delegate_ = delegate;
    if (!delegate_) hoveredLine_.reset();
    setCursor(delegate_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (changed) updateThickness();
}

void LineNumberRuler::setColor(const QColor& color) {
    color_ = color;
    update();
}

void LineNumberRuler::setBackground(const std::optional<QColor>& background) {
    background_ = background;
    update();
}

void LineNumberRuler::setGutter(GutterLabels gutter) {
    // This compares the pointers, not the labels: an equal list in a new allocation still counts
    // as a change.
    if (gutter == gutter_) return;
    gutter_ = std::move(gutter);
    updateThickness();
}

void LineNumberRuler::setSingleColumn(bool singleColumn) {
    if (singleColumn == singleColumn_) return;
    singleColumn_ = singleColumn;
    updateThickness();
}

void LineNumberRuler::setLineHeight(double height) {
    if (height == lineHeight_) return;
    lineHeight_ = height;
    update();
}

void LineNumberRuler::updateThickness() {
    // A missing number counts as 0, so it never widens the gutter.
    int largest = 0;
    if (gutter_)
        for (const GutterLabel& label : *gutter_)
            largest = std::max({largest, label.oldNumber.value_or(0), label.newNumber.value_or(0)});
    else
        largest = textView_.document()->blockCount();
    takeThicknessFor(largest);
}

void LineNumberRuler::fitLines(int lines) {
    // With labels set, the width comes from their numbers and the line count has no say.
    if (!gutter_) takeThicknessFor(lines);
}

void LineNumberRuler::takeThicknessFor(int largest) {
    // 7 and 999 both give three digits, 1000 gives four, so the text does not shift sideways while
    // a short document grows.
    digits_ = std::max(3, int(QString::number(largest).size()));
    const int columns = !gutter_ || singleColumn_ ? 1 : 2;
    const int hover = delegate_ ? hoverColumn : 0;
    // With digits 7 wide, four-digit numbers in two columns and a delegate give 8 + 20 + 56 + 14 =
    // 98; one column of three digits without a delegate gives 21 + 14 = 35.
    const int thickness =
        (columns - 1) * columnGap + hover + int(std::ceil(columns * digits_ * digitWidth())) + edgePadding;
    if (thickness != thickness_) {
        thickness_ = thickness;
        textView_.setGutterWidth(thickness_);
    }
    update();
}

void LineNumberRuler::scheduleThicknessUpdate() {
    // The repaint is asked for at once, still at the old width; only the count of digits waits for
    // the event loop.
    update();
    if (isThicknessUpdateScheduled_) return;
    isThicknessUpdateScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so a request that arrives during the update queues another
            // one instead of being lost.
            isThicknessUpdateScheduled_ = false;
            updateThickness();
        },
        Qt::QueuedConnection);
}

std::optional<int> LineNumberRuler::line(double viewportY) const {
    const auto found = textView_.lineAt(viewportY);
    if (!found) return std::nullopt;
    const QTextDocument* document = textView_.document();
    // The empty line after a final break has a number but takes no note.
    const bool trailing = *found > 0 && *found == document->blockCount() - 1 && document->lastBlock().length() == 1;
    if (trailing) return std::nullopt;
    return found;
}

void LineNumberRuler::updateHover(std::optional<double> viewportY) {
    if (!delegate_) return;
    // Stays empty when no height is given, or when the line there takes no note, which clears an
    // earlier hover.
    std::optional<int> hovered;
    if (viewportY)
        if (const auto found = line(*viewportY); found && delegate_->canAnnotate(*found)) hovered = found;
    if (hovered == hoveredLine_) return;
    hoveredLine_ = hovered;
    update();
}

void LineNumberRuler::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (background_) painter.fillRect(event->rect().intersected(rect()), *background_);
    painter.setFont(numberFont());
    const QFontMetricsF metrics(numberFont());
    const auto band = textView_.band();
    // Starts at the first visible block and stops at the first row below the widget, so the cost
    // follows what is on screen and not the document's length.
    for (QTextBlock block = textView_.firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF row = textView_.lineRect(block);
        if (row.top() > height()) break;
        const QRectF fill(0, row.top(), width(), row.height());
        // The line's own background goes down first, then the band over it, then the number, so
        // that neither fill hides the digits.
        if (const auto color = CodeNSTextView::lineBackground(block)) painter.fillRect(fill, *color);
        const int index = block.blockNumber();
        if (band && index >= band->first && index <= band->second) painter.fillRect(fill, textView_.bandColor());
        // In a row taller than one line the number stays beside the first line: with a row of 54
        // and a line height of 18, it is centred in the top 18.
        const double numberBand = std::min(lineHeight_, row.height());
        drawNumbers(painter, block, row.top() + (numberBand - (metrics.ascent() + metrics.descent())) / 2);
        // The button is hidden for the length of a drag, when the band shows the lines instead.
        if (!dragAnchor_ && hoveredLine_ == index) drawAddButton(painter, row.top() + numberBand / 2);
    }
}

void LineNumberRuler::drawNumbers(QPainter& painter, const QTextBlock& block, double top) const {
    const QFontMetricsF metrics(numberFont());
    painter.setPen(color_);
    // Numbers are aligned at their right edge, so units stand under units whatever the count of
    // digits.
    const auto draw = [&](int number, double rightEdge) {
        const QString text = QString::number(number);
        painter.drawText(QPointF(rightEdge - metrics.horizontalAdvance(text), top + metrics.ascent()), text);
    };
    const int index = block.blockNumber();
    if (!gutter_) return draw(index + 1, thickness_ - rightInset);
    // The document can have more blocks than there are labels; those past the end get no number.
    if (index >= int(gutter_->size())) return;
    const GutterLabel& label = gutter_->at(size_t(index));
    if (singleColumn_) {
        // The old number wins where a line has both; a line with neither stays blank.
        if (const auto number = label.oldNumber ? label.oldNumber : label.newNumber)
            draw(*number, thickness_ - rightInset);
        return;
    }
    // For the 98 wide gutter with 28 wide columns, the old number ends at 28 + 26 = 54 and the new
    // one at 56 + 26 + 8 = 90, which leaves 8 on the right.
    const double columnWidth = digits_ * digitWidth();
    const double inset = delegate_ ? annotatedInset : plainInset;
    if (label.oldNumber) draw(*label.oldNumber, columnWidth + inset);
    if (label.newNumber) draw(*label.newNumber, 2 * columnWidth + inset + columnGap);
}

void LineNumberRuler::drawAddButton(QPainter& painter, double centerY) const {
    // A white plus on an accent-coloured square.
    const QRectF square((addButtonColumn - addButtonSize) / 2 + addButtonLeft, centerY - addButtonSize / 2,
                        addButtonSize, addButtonSize);
    // Keeps the antialiasing hint and the white pen from carrying over to the rows painted next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(square, 3, 3);
    painter.fillPath(path, accentColor());
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF center = square.center();
    const double arm = addButtonSize * 0.28;
    painter.drawLine(center - QPointF(arm, 0), center + QPointF(arm, 0));
    painter.drawLine(center - QPointF(0, arm), center + QPointF(0, arm));
    painter.restore();
}

void LineNumberRuler::mouseMoveEvent(QMouseEvent* event) {
    const double y = event->position().y();
    if (dragAnchor_ && delegate_) {
        // Where there is no line, the drag keeps the last one it reached. The ends are ordered for
        // the band, so dragging upwards works like dragging down.
        if (const auto reached = line(y)) {
            dragLine_ = reached;
            delegate_->showBand(
                CodeNSTextView::LineRange{std::min(*dragAnchor_, *reached), std::max(*dragAnchor_, *reached)});
        }
        return;
    }
    updateHover(y);
}

void LineNumberRuler::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hoveredLine_) {
        hoveredLine_.reset();
        update();
    }
}

void LineNumberRuler::mousePressEvent(QMouseEvent* event) {
    if (delegate_ && event->button() == Qt::LeftButton) {
        if (const auto pressed = line(event->position().y()); pressed && delegate_->canAnnotate(*pressed)) {
            // Both ends start on the pressed line, so a click without a move makes a note on that
            // one line.
            dragAnchor_ = pressed;
            dragLine_ = pressed;
            delegate_->showBand(CodeNSTextView::LineRange{*pressed, *pressed});
            update();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void LineNumberRuler::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    endDrag();
}

void LineNumberRuler::endDrag() {
    // Releases that did not follow a press on a line that takes a note end here.
    if (!dragAnchor_ || !dragLine_ || !delegate_) return;
    const int first = std::min(*dragAnchor_, *dragLine_);
    const int last = std::max(*dragAnchor_, *dragLine_);
    dragAnchor_.reset();
    dragLine_.reset();
    delegate_->showBand(std::nullopt);
    update();
    delegate_->beginAnnotation(first, last);
}
