/*
 * Draws a checkable button as a track with a round knob, taking its state from QAbstractButton and
 * its hover from HoverTracked. The track's colour is worked out at each paint, so a changed style
 * or tint needs only an update().
 */
#include "TolvaUI/Settings/SettingsSwitch.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Settings/SettingsCandidate.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QPainter>

using namespace ControlPainting;
namespace Metrics = Style::Settings;

SettingsSwitch::SettingsSwitch(std::optional<QColor> tint, QWidget* parent) : HoverTracked(parent), tint_(tint) {
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only the style's address is kept, so the style must outlive the switch.
SettingsSwitch::SettingsSwitch(const InterfaceStyle& style, QWidget* parent) : SettingsSwitch(std::nullopt, parent) {
    style_ = &style;
    connect(&style, &InterfaceStyle::changed, this, qOverload<>(&QWidget::update));
}

void SettingsSwitch::setTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
}

// A style takes precedence: on a switch that has one, a colour given to setTint() has no effect.
std::optional<QColor> SettingsSwitch::tint() const { return style_ ? settingsSwitchTint(*style_) : tint_; }

QColor SettingsSwitch::onColor() const { return tint().value_or(InterfaceStyle::platformAccentColor()); }

QSize SettingsSwitch::sizeHint() const { return {Metrics::switchWidth, Metrics::switchHeight}; }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    // The track keeps its fixed size and is centred if the widget is larger.
    const QRectF track =
        QRectF(QPointF(0, 0), QSizeF(sizeHint()))
            .translated((width() - Metrics::switchWidth) / 2.0, (height() - Metrics::switchHeight) / 2.0);
    const qreal radius = track.height() / 2;
    const QColor offFill =
        withOpacity(ViewEnvironment::ink(*this, InkLevel::primary),
                    isHovering() && isEnabled() ? Metrics::switchHoverOffFill : Metrics::switchOffFill);
    fillRounded(painter, track, radius, isChecked() ? onColor() : offFill);
    const qreal knob = track.height() - 2 * Metrics::switchKnobInset;
    // In a 32 by 18 track the knob is 18 - 2 * 2 = 14 wide, so its left edge is at 2 when off and
    // at 32 - 2 - 14 = 16 when on.
    const qreal x =
        isChecked() ? track.right() - Metrics::switchKnobInset - knob : track.left() + Metrics::switchKnobInset;
    const QRectF knobRect(x, track.top() + Metrics::switchKnobInset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::black, Metrics::switchKnobShadow));
    // The shadow is one pixel wider than the knob and half a pixel lower, so it shows at the sides
    // and below but not above.
    painter.drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
}
