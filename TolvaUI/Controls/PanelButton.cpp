/*
 * Draws a text button whose label and fill colours are computed from kind, role, theme and pointer
 * state, then handed to a shared look that the painting reads back. Hover, press and enabled
 * changes go through refresh, which lets the look follow them; changes of theme, role or
 * environment go through showAtOnce. The busy arc is a child widget with its own colour and
 * position, so both are kept in step with the button separately.
 */
#include "TolvaUI/Controls/PanelButton.h"

#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace ControlPainting;

PanelButton::PanelButton(const QString& text, Kind kind, bool fullWidth, const InterfaceStyle& style, QWidget* parent)
    : HoverTracked(parent), kind_(kind), style_(style), look_(*this) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFont(designFont(font(), Style::Panel::fontPointSize, QFont::Medium));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Observes the shared style itself, so a new accent needs nothing from the owner.
    connect(&style_, &InterfaceStyle::changed, this, &PanelButton::showAtOnce);
    connect(this, &QAbstractButton::pressed, this, &PanelButton::refresh);
    connect(this, &QAbstractButton::released, this, &PanelButton::refresh);
    // Comes after the members are set, as both colours depend on the kind and the style.
    look_.start({labelColor(), fillColor(), {}, 1});
}

void PanelButton::setRole(Role role) {
    role_ = role;
    showAtOnce();
}

void PanelButton::setBusy(bool busy) {
    // A repeated call must not create a second arc or restart the running one.
    if (busy == isBusy()) return;
    if (busy) {
        busy_ = new SpinningArc(busyColor(), Style::Panel::busyLine, IndicatorClock::shared(), this);
        busy_->setGeometry(Style::Panel::horizontalPadding, (height() - Style::Panel::busyIndicator) / 2,
                           Style::Panel::busyIndicator, Style::Panel::busyIndicator);
        // A child added to a parent that is already visible stays hidden until shown.
        busy_->show();
    } else {
        delete busy_;
        busy_ = nullptr;
    }
    // The size hint grows or shrinks by busyWidth, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QColor PanelButton::busyColor() const {
    // Dimmed with the label, which the painter dims.
    return withOpacity(labelColor(), isEnabled() ? 1 : Style::Quiet::disabledOpacity);
}

// Counted both in the size hint and in the text area, so the label keeps clear of the arc.
int PanelButton::busyWidth() const { return busy_ ? Style::Panel::busyIndicator + Style::Spacing::xSmall : 0; }

void PanelButton::hoverChanged() { refresh(); }

bool PanelButton::event(QEvent* event) {
    const bool handled = HoverTracked::event(event);
    if (event->type() == QEvent::EnabledChange) {
        refresh();
        // The arc is not painted by the button and needs the dimmed or restored colour passed on.
        if (busy_) busy_->setColor(busyColor());
    }
    if (event->type() == QEvent::Polish || event->type() == ViewEnvironment::changeEvent()) showAtOnce();
    // The arc was centred for the height at the time it was made; a new height needs a new top.
    if (event->type() == QEvent::Resize && busy_)
        busy_->move(Style::Panel::horizontalPadding, (height() - Style::Panel::busyIndicator) / 2);
    return handled;
}

void PanelButton::showAtOnce() {
    look_.moveTo({labelColor(), fillColor(), {}, 1}, std::nullopt);
    if (busy_) busy_->setColor(busyColor());
}

void PanelButton::refresh() { look_.follow({labelColor(), fillColor(), {}, 1}, isHovering() && isEnabled(), isDown()); }

QSize PanelButton::sizeHint() const {
    // Rounded up, since a text area even a fraction narrower than the label would cut it with an
    // ellipsis.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {textWidth + busyWidth() + 2 * Style::Panel::horizontalPadding,
            std::max(Style::Panel::minimumHeight, fontMetrics().height())};
}

// Leaves out the label, so a layout may squeeze the button below its text; the painting then
// elides it.
QSize PanelButton::minimumSizeHint() const {
    return {2 * Style::Panel::horizontalPadding, Style::Panel::minimumHeight};
}

QColor PanelButton::labelColor() const {
    const QColor destructive = AgentPresentation::color(AgentStatus::failed, style_);
    switch (kind_) {
    case Kind::primary: return style_.onAccentColor();
    case Kind::destructive: return destructive;
    case Kind::secondary:
        // The role matters for this kind alone: a primary button declared destructive keeps its
        // accent colours.
        return role_ == Role::destructive ? destructive : ViewEnvironment::ink(*this, InkLevel::primary);
    }
    return ViewEnvironment::ink(*this, InkLevel::primary);
}

QColor PanelButton::fillColor() const {
    const bool hovered = isHovering() && isEnabled();
    if (kind_ == Kind::primary) {
        const QColor accent = style_.accentColor();
        // Pressed is tested before hovered, because a button held down usually has the pointer
        // over it too.
        if (isDown()) return withOpacity(accent, Style::Panel::primaryPressed);
        return hovered ? withOpacity(accent, Style::Panel::primaryHover) : accent;
    }
    const double opacity = isDown()  ? Style::Panel::quietPressed
                           : hovered ? Style::Panel::quietHover
                                     : Style::Panel::quietRest;
    // Secondary and destructive buttons share this faint fill of the surrounding ink; the red of a
    // destructive one is in its label.
    return withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), opacity);
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Dims fill and label together when disabled.
    painter.setOpacity(isEnabled() ? 1 : Style::Quiet::disabledOpacity);
    const QuietLook::Colors shown = look_.current();
    fillRounded(painter, rect(), Style::Panel::radius, shown.fill);
    painter.setPen(shown.label);
    const QRect textArea =
        rect().adjusted(Style::Panel::horizontalPadding + busyWidth(), 0, -Style::Panel::horizontalPadding, 0);
    // One line, cut with an ellipsis when the button is narrower than its label.
    painter.drawText(textArea, Qt::AlignCenter,
                     QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textArea.width()));
}
