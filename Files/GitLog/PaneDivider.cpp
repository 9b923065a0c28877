/*
 * Draws a thin line in a wider handle and turns a horizontal drag on it into a width. It stores no
 * pane width: it reads one when a drag begins and reports a new one on each further move, through
 * the two functions it was given.
 */
#include "Files/GitLog/PaneDivider.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PaneDivider::PaneDivider(std::function<double()> width, std::function<void(double)> setWidth, Range range,
                         bool growsRight, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), setWidth_(std::move(setWidth)), range_(range),
      growsRight_(growsRight) {
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(handleWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

// With a start of 200, a move of 30 and a range of 180 to 400 this gives 230 when growing right,
// otherwise 170, raised to 180.
double PaneDivider::dragged(double start, double translation, Range range, bool growsRight) {
    double width = growsRight ? start + translation : start - translation;
    if (width <= range.lower) width = range.lower;
    if (range.upper < width) width = range.upper;
    return width;
}

QSize PaneDivider::sizeHint() const { return {handleWidth, 0}; }

void PaneDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor line = ControlPainting::withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), 0.12);
    painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
}

void PaneDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressX_ = event->globalPosition().x();
}

void PaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!pressX_) return;
    // Global, because the handle itself moves as the width changes.
    const double translation = event->globalPosition().x() - *pressX_;
    // A drag begins once the pointer moved a point.
    if (!start_ && std::abs(translation) < 1) return;
    // Read once: the translation counts from the press, so adding it to the current width would
    // count earlier moves again.
    if (!start_) start_ = width_();
    setWidth_(dragged(*start_, translation, range_, growsRight_));
}

void PaneDivider::mouseReleaseEvent(QMouseEvent*) {
    pressX_.reset();
    start_.reset();
}
