/*
 * Draws a capsule button whose colours are read from the shared style at each paint. Press and
 * release drive a transition whose value feeds the opacity, while the size hint follows the
 * label's font and the full-width choice.
 */
#include "TolvaUI/Controls/FilledButton.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace ControlPainting;
namespace Metrics = Style::Filled;

// The style is held by reference, so it must outlive the button.
FilledButton::FilledButton(const QString& text, bool fullWidth, const InterfaceStyle& style, QWidget* parent)
    : QAbstractButton(parent), fullWidth_(fullWidth), style_(style), press_(Metrics::pressDuration, *this) {
    setText(text);
    setFont(designFont(font(), Metrics::headlinePointSize, QFont::DemiBold));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { press_.setTarget(true); });
    connect(this, &QAbstractButton::released, this, [this] { press_.setTarget(false); });
    // Observes the shared style itself, so a new accent needs nothing from the owner.
    connect(&style_, &InterfaceStyle::changed, this, qOverload<>(&QWidget::update));
}

QColor FilledButton::fillColor() const { return style_.accentColor(); }

QColor FilledButton::labelColor() const { return style_.onAccentColor(); }

double FilledButton::opacity() const {
    if (!isEnabled()) return Metrics::disabledOpacity;
    // With a pressed opacity of 0.8 and the transition at 0.5, this gives 1 - 0.2 * 0.5 = 0.9.
    return 1 - (1 - Metrics::pressedOpacity) * press_.value();
}

QSize FilledButton::sizeHint() const {
    const int padding = fullWidth_ ? 0 : Metrics::horizontalPadding;
    // Rounded up so a fractional advance is not cut: 61.2 becomes 62.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {textWidth + 2 * padding, fullWidth_ ? Metrics::fullWidthHeight : Metrics::height};
}

QSize FilledButton::minimumSizeHint() const { return sizeHint(); }

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    // A radius of half the height makes the ends full semicircles.
    fillRounded(painter, rect(), height() / 2.0, fillColor());
    painter.setPen(labelColor());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
