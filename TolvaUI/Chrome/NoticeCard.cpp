/*
 * Lays out two texts above a row of two buttons and paints the rounded fill and border behind
 * them. The constructor builds the children and ties each button to its callback. Painting takes
 * both colours from one tint at different opacities, and looks the tint up again at each paint, so
 * no colour is stored that could go stale.
 */
#include "TolvaUI/Chrome/NoticeCard.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace ControlPainting;

namespace {

namespace Metrics = Style::Notice;

}  // namespace

// Both callbacks must hold a function, since a click calls them unchecked. The card stays up after
// an answer; taking it down is left to the callbacks.
NoticeCard::NoticeCard(const QString& title, const QString& message, const QString& decline, const QString& accept,
                       std::function<void()> onDecline, std::function<void()> onAccept, const InterfaceStyle& style,
                       QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Metrics::padding, Metrics::padding, Metrics::padding, Metrics::padding);
    // Zero, because the gaps around the message differ and are added one by one.
    column->setSpacing(0);
    column->addWidget(new InkLabel(title, InkLevel::primary, Metrics::pointSize, QFont::DemiBold, this));
    column->addSpacing(Metrics::messageGap);
    column->addWidget(new InkLabel(message, InkLevel::secondary, Metrics::pointSize, QFont::Normal, this));
    column->addSpacing(Metrics::buttonsGap);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Style::Spacing::small);
    auto* declineButton = new PanelButton(decline, PanelButton::Kind::secondary, true, style, this);
    auto* acceptButton = new PanelButton(accept, PanelButton::Kind::primary, true, style, this);
    connect(declineButton, &QAbstractButton::clicked, this, [onDecline] { onDecline(); });
    connect(acceptButton, &QAbstractButton::clicked, this, [onAccept] { onAccept(); });
    buttons->addWidget(declineButton);
    buttons->addWidget(acceptButton);
    column->addLayout(buttons);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QColor NoticeCard::tint() const {
    // The window's foreground, whatever ink the surroundings use; the system's without a theme.
    if (const auto theme = ViewEnvironment::windowTheme(*this)) return theme->foreground;
    return QApplication::palette().color(QPalette::WindowText);
}

QColor NoticeCard::fillColor() const { return withOpacity(tint(), Metrics::fill); }

QColor NoticeCard::borderColor() const { return withOpacity(tint(), Metrics::border); }

void NoticeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), Metrics::radius, fillColor());
    QPainterPath edge;
    // A pen of width 1 straddles its path, so the path moves in by half: on a card 100 wide it
    // runs from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100 without being cut off.
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius - 0.5, Metrics::radius - 0.5);
    painter.setPen(QPen(borderColor(), 1));
    painter.drawPath(edge);
}
