/*
 * Wraps one content widget and, under a glass theme, insets it, masks its bottom corners and
 * paints a card behind it. A theme or parent change leads to refresh, which sets the margins,
 * clips the content and asks for a repaint. The content's own resizes arrive through an event
 * filter and renew the clip alone. Whether there is a card is worked out from the theme each time,
 * not stored.
 */
#include "TolvaUI/Chrome/PaneCard.h"

#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>
#include <QVBoxLayout>

namespace Metrics = Style::PaneCard;

namespace {

// Empty both without a theme and under a solid one, so callers have a single case to test.
std::optional<WindowTheme> glassTheme(const QWidget& widget) {
    auto theme = ViewEnvironment::windowTheme(widget);
    if (theme && !theme->usesGlass()) return std::nullopt;
    return theme;
}

}  // namespace

PaneCard::PaneCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(content_);
    content_->installEventFilter(this);
    refresh();
}

bool PaneCard::isCard() const { return glassTheme(*this).has_value(); }

QPainterPath PaneCard::clipPath(const QRectF& rect, std::optional<qreal> radius) {
    QPainterPath path;
    if (!radius) {
        path.addRect(rect.adjusted(-1000, -1000, 1000, 1000));
        return path;
    }
    const qreal r = *radius;
    // Clockwise from the top left. For a 200 by 100 rect and radius 10, the right side stops at y
    // 90, the first arc ends at (190, 100), the second runs from (10, 100) to (0, 90), and closing
    // the path draws the left side.
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - r);
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + r, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    path.closeSubpath();
    return path;
}

QPainterPath PaneCard::cardPath() const {
    // With radius 10 the outline starts 11 above the content, so its round top corners end before
    // the widget's top edge.
    const QRectF card = QRectF(content_->geometry()).adjusted(0, -(Metrics::radius + 1), 0, 0);
    QPainterPath path;
    path.addRoundedRect(card, Metrics::radius, Metrics::radius);
    return path;
}

bool PaneCard::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent() || event->type() == QEvent::ParentChange) refresh();
    return QWidget::event(event);
}

bool PaneCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) clipContent();
    return false;
}

void PaneCard::refresh() {
    const int m = isCard() ? Metrics::margin : 0;
    layout()->setContentsMargins(m, 0, m, m);
    // Needed besides the resize filter, as a theme change must set or clear the mask even if the
    // content's size stays the same.
    clipContent();
    update();
}

void PaneCard::clipContent() {
    if (!isCard()) {
        content_->clearMask();
        return;
    }
    const QPainterPath clip = clipPath(QRectF(QPointF(0, 0), QSizeF(content_->size())), qreal(Metrics::radius));
    content_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

void PaneCard::paintEvent(QPaintEvent*) {
    const auto theme = glassTheme(*this);
    if (!theme) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = cardPath();

    // The lift: a soft shadow a little below the card, never over the card itself.
    QPainterPath outside;
    outside.addRect(rect());
    painter.save();
    // The card is cut out of the clip because a see-through fill would let the shadow show beneath
    // it.
    painter.setClipPath(outside.subtracted(card));
    ControlPainting::softShadow(painter, card.boundingRect().translated(0, Metrics::shadowOffset), Metrics::radius,
                                theme->liftShadowColor(), Metrics::shadowBlur);
    // Drops that clip, which would otherwise keep the fill and border from being drawn.
    painter.restore();

    QColor fill = theme->background;
    fill.setAlphaF(float(theme->paneOpacity));
    painter.fillPath(card, fill);
    // The border along the inside of the edge.
    QPainterPath inner;
    inner.addRoundedRect(card.boundingRect().adjusted(0.5, 0.5, -0.5, -0.5), Metrics::radius - 0.5,
                         Metrics::radius - 0.5);
    painter.setPen(QPen(theme->paneBorderColor(), 1));
    painter.drawPath(inner);
}
