/*
 * A plain text field that sets its own height from its wrapped text, between a minimum and a
 * maximum number of lines. Edits, resizes and font changes all lead to fitHeight, which measures
 * the text at the current width and fixes the height. Text set by code takes the same path but is
 * not reported through onTextChange, so a caller that mirrors the text gets no echo.
 */
#include "TolvaUI/Composer/BoundTextView.h"

#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Every paragraph wrapped at the width counts at least one line.
double wrappedHeight(const QTextDocument& document, const QFont& font, int width) {
    // Line count times line spacing, so three wrapped lines at a spacing of 16 give 48.
    const double line = QFontMetricsF(font).lineSpacing();
    double used = 0;
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine each = layout.createLine(); each.isValid(); each = layout.createLine()) {
            each.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        used += std::max(lines, 1) * line;
    }
    return used;
}

}  // namespace

BoundTextView::BoundTextView(Fit fit, QWidget* parent) : PlaceholderTextView(parent), fit_(fit) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setUndoRedoEnabled(true);
    connect(this, &PlaceholderTextView::onCommandReturn, this, [this] {
        // Checked at each signal, so the handler may be set or cleared after construction.
        if (submit) submit();
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        viewport()->update();
        if (!isSettingText_) emit onTextChange(toPlainText());
    });
    // No text change has happened yet, so the empty field needs its first height here.
    fitHeight();
}

void BoundTextView::setText(const QString& text) {
    // Setting equal text would move the cursor and clear the undo history for nothing.
    if (toPlainText() == text) return;
    isSettingText_ = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    isSettingText_ = false;
}

double BoundTextView::textHeight(int width) const {
    // At least 1, so a field narrower than its two insets still gets a valid line width.
    return wrappedHeight(*document(), font(), std::max(width - 2 * fit_.horizontalInset, 1));
}

int BoundTextView::heightForWidth(int width) const {
    const double line = QFontMetricsF(font()).lineSpacing();
    const double used = textHeight(width);
    // With 1 to 5 lines of 16 and an inset of 4, empty text gives 24, three lines give 56 and ten
    // lines stop at 88.
    return int(std::ceil(2 * fit_.verticalInset +
                         std::min(std::max(used, fit_.minimumLines * line), fit_.maximumLines * line)));
}

QSize BoundTextView::sizeHint() const {
    return {fit_.unproposedWidth, heightForWidth(width() > 0 ? width() : fit_.unproposedWidth)};
}

void BoundTextView::fitHeight() {
    // Before the first layout the width may be 0, and the fallback avoids wrapping at almost every
    // character.
    const int width = this->width() > 0 ? this->width() : fit_.unproposedWidth;
    if (fit_.scrollsBeyondMaximum) {
        const bool overflows = textHeight(width) > fit_.maximumLines * QFontMetricsF(font()).lineSpacing();
        setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    setFixedHeight(heightForWidth(width));
}

void BoundTextView::resizeEvent(QResizeEvent* event) {
    PlaceholderTextView::resizeEvent(event);
    // Fixing the height can cause another resize, but the height depends on the width alone, so
    // the next call sets the same value and it ends there.
    fitHeight();
}

void BoundTextView::changeEvent(QEvent* event) {
    PlaceholderTextView::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeight();
}
