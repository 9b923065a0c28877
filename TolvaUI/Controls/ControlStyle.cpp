/*
 * Draws check boxes, radio buttons and scroll bars in the kit's look and hands everything else to
 * the platform style. Indicators take their colours from QuietCheckbox, so both kinds follow the
 * same state and hover rules. For scroll bars, subControlRect() holds the geometry and
 * drawComplexControl() paints the knob from it. pixelMetric() reports sizes that match what is
 * drawn.
 */
#include "TolvaUI/Controls/ControlStyle.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietCheckbox.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

using namespace ControlPainting;

namespace {

constexpr int dotSide = 6;
constexpr int knobInset = 2;
constexpr double knobOpacity = 0.3;
constexpr double knobHoverOpacity = 0.5;

// Qt may draw without a widget; the palette then stands in for the subtree's ink.
QColor inkOf(const QStyleOption& option, const QWidget* widget) {
    return widget ? ViewEnvironment::ink(*widget, InkLevel::primary) : option.palette.color(QPalette::WindowText);
}

CheckboxState stateOf(const QStyleOption& option) {
    // Tested first, so the mixed state wins whatever the On flag says.
    if (option.state.testFlag(QStyle::State_NoChange)) return CheckboxState::mixed;
    return option.state.testFlag(QStyle::State_On) ? CheckboxState::on : CheckboxState::off;
}

// The indicator's square of the kit's size, centred in the rectangle the style was given.
QRectF indicatorFrame(const QRect& rect) {
    const QSizeF side(Style::Checkbox::frame, Style::Checkbox::frame);
    // QRect::center() names a whole pixel, so half a pixel is added to reach its middle: a
    // rectangle 17 wide starting at 0 has centre pixel 8 and its true centre at 8.5.
    return QRectF(QPointF(rect.center()) + QPointF(0.5, 0.5) - QPointF(side.width(), side.height()) / 2, side);
}

void drawRadio(QPainter& painter, const QRectF& frame, bool on, const QuietLook::Colors& shown) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = (frame.width() - Style::Checkbox::mark) / 2.0;
    const QRectF circle = frame.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(shown.border, 1));
    painter.setBrush(shown.fill);
    // Half a pixel inwards, because a 1-pixel pen straddles its line and would otherwise spill
    // over the circle's edge.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(shown.label);
        painter.drawEllipse(QRectF(circle.center() - QPointF(dotSide, dotSide) / 2, QSizeF(dotSide, dotSide)));
    }
    painter.restore();
}

}  // namespace

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state.testFlag(State_Enabled);
    const CheckboxState state = stateOf(*option);
    // Hover counts only while enabled, so a disabled indicator doesn't light up under the pointer.
    const QuietLook::Colors shown = QuietCheckbox::colors(state, enabled && option->state.testFlag(State_MouseOver),
                                                          inkOf(*option, widget), InterfaceStyle::shared());
    const QRectF frame = indicatorFrame(option->rect);
    painter->save();
    painter->setOpacity(enabled ? 1 : Style::Quiet::disabledOpacity);
    if (element == PE_IndicatorCheckBox)
        QuietCheckbox::paint(*painter, frame, state, shown, painter->device()->devicePixelRatioF());
    else
        drawRadio(*painter, frame, state == CheckboxState::on, shown);
    painter->restore();
}

void ControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // With nothing to scroll, or while disabled, the bar is left blank.
    if (bar->maximum == bar->minimum || !bar->state.testFlag(State_Enabled)) return;
    // Only the knob reacts: the pointer over the empty groove leaves it at its resting opacity.
    const bool hovered = bar->state.testFlag(State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
    const bool pressed = bar->state.testFlag(State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    // Asks subControlRect(), so the knob is painted where the mouse finds it. The inset leaves a
    // bar 10 wide with a knob 6 thick and a radius of 3.
    const QRectF knob = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                            .adjusted(knobInset, knobInset, -knobInset, -knobInset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(knob.width(), knob.height()) / 2;
    fillRounded(*painter, knob, radius,
                withOpacity(inkOf(*option, widget), hovered || pressed ? knobHoverOpacity : knobOpacity));
    painter->restore();
}

// For a length of 200, values 0 to 300 and a page of 100, the knob is 200 * 100 / 400 = 50 long
// and has 150 to travel. At value 150 it starts at 75, so the page areas are 0 to 75 and 125 to
// 200.
QRect ControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                   const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, subControl, widget);
    // No arrow buttons: the groove is the whole bar.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // 64 bits, as the difference of two ints and the product below can overflow an int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    // An empty range gives a knob as long as the bar. The lower bound is capped at the length
    // because std::clamp needs its bounds in order, even on a bar shorter than knobMinimum.
    const int knob = range <= 0 ? length
                                : std::clamp(int(qint64(length) * bar->pageStep / (range + bar->pageStep)),
                                             std::min(knobMinimum, length), length);
    const int start =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - knob, bar->upsideDown);
    // `to` is exclusive, so neighbouring parts meet without overlapping, and equal ends give an
    // empty rectangle.
    const auto span = [&](int from, int to) {
        return horizontal ? QRect(whole.left() + from, whole.top(), to - from, whole.height())
                          : QRect(whole.left(), whole.top() + from, whole.width(), to - from);
    };
    switch (subControl) {
    case SC_ScrollBarSlider: return span(start, start + knob);
    case SC_ScrollBarSubPage: return span(0, start);
    case SC_ScrollBarAddPage: return span(start + knob, length);
    case SC_ScrollBarGroove: return whole;
    // The arrow buttons get an empty rectangle, which leaves nothing to press.
    default: return {};
    }
}

int ControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    // The same side that indicatorFrame() centres, so the layout keeps room for the whole
    // indicator.
    case PM_ExclusiveIndicatorHeight: return Style::Checkbox::frame;
    case PM_ScrollBarExtent: return scrollBarExtent;
    case PM_ScrollBarSliderMin: return knobMinimum;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
