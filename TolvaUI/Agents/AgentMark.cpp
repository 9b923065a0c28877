/*
 * Draws agents' marks, alone or as an avatar with a status badge. Both widgets go through
 * AgentMark::paint, which takes its images from a shared cache of rendered drawings, while the
 * menu icon is rendered anew on each call. In the avatar, one number, badgeScale_, drives the
 * badge's size and opacity, the gap cut into the mark and the spinning arc. An animation moves
 * that number when the status changes, and each new value places the arc again and repaints. The
 * arc is a child widget, so placeArc and paintEvent have to agree on the badge's geometry.
 */
#include "TolvaUI/Agents/AgentMark.h"

#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/ModuleBundle.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QCache>
#include <QFileInfo>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace Metrics = Style::Avatar;

namespace {

// Asked on each paint rather than stored, so a repaint picks up a changed scheme.
QColor markColor(const QWidget& widget) { return ViewEnvironment::isDark(widget) ? Qt::white : Qt::black; }

// An empty name means no symbol: a working badge carries the spinning arc instead, and idle has no
// badge.
QString badgeSymbol(AgentStatus status) {
    switch (status) {
    case AgentStatus::needsInput: return QStringLiteral("questionmark");
    case AgentStatus::done: return QStringLiteral("checkmark");
    case AgentStatus::failed: return QStringLiteral("xmark");
    case AgentStatus::idle:
    case AgentStatus::working: break;
    }
    return {};
}

// The drawing rendered square, `pixels` wide, in the colour, for the ratio; rendered once and then
// kept. Null without a drawing.
QImage markImage(AgentKind kind, int pixels, const QColor& color, qreal pixelRatio) {
    // Marks are painted on every scrolled frame of the chat and the sidebar; rendering the
    // drawing each time was a good part of a frame.
    static QCache<QString, QImage> rendered(64);
    // The key holds everything the image depends on. The ratio is needed beside the pixel width:
    // 32 pixels are 32 units wide at ratio 1 but 16 at ratio 2.
    const QString key = rawValue(kind) + u' ' + QString::number(pixels) + u' ' + QString::number(color.rgba(), 16) +
                        u' ' + QString::number(pixelRatio);
    // The copy returned shares its pixels and stays valid even if the cache later drops the entry.
    if (const QImage* image = rendered.object(key)) return *image;
    QImage image = Platform::SymbolImage::renderFile(AgentMark::resourcePath(kind), QSize(pixels, pixels), color);
    image.setDevicePixelRatio(pixelRatio);
    // The cache owns the new image and keeps up to 64, each at a cost of 1. A null image is kept
    // as well, so a missing drawing is not looked for on every paint. There is no lock here, so
    // painting must stay on one thread.
    rendered.insert(key, new QImage(image));
    return image;
}

}  // namespace

AgentMark::AgentMark(AgentKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setAccessibleName(displayName(kind));
}

QString AgentMark::resourcePath(AgentKind kind) {
    return ModuleBundle::resourcePath(QStringLiteral("marks/agent-%1.svg").arg(rawValue(kind)));
}

void AgentMark::paint(QPainter& painter, AgentKind kind, const QRectF& rect, const QColor& color, qreal pixelRatio) {
    // The drawings are square: fitting keeps the aspect and centres them.
    const qreal side = std::min(rect.width(), rect.height());
    // A rectangle 30 wide and 20 high gives a square of side 20 that starts 5 from the left edge.
    const QRectF square(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Rounded up to whole pixels: a side of 15 at ratio 1.5 is 22.5 and renders 23 wide.
    const QImage drawn = markImage(kind, int(std::ceil(side * pixelRatio)), color, pixelRatio);
    if (drawn.isNull()) return;
    painter.drawImage(square.topLeft(), drawn);
}

void AgentMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, kind_, rect(), markColor(*this), devicePixelRatioF());
}

QIcon agentMenuIcon(AgentKind kind, const QColor& color) {
    const QString path = AgentMark::resourcePath(kind);
    const QSize size(Metrics::menuIcon, Metrics::menuIcon);
    // Rendered at twice the size and marked with ratio 2 below, so it keeps its logical size and
    // stays sharp on dense screens. The file is checked first because the choice of the fallback
    // symbol depends on it.
    QImage image = QFileInfo::exists(path) ? Platform::SymbolImage::renderFile(path, size * 2, color)
                                           : Platform::SymbolImage::render(QStringLiteral("sparkles"), size * 2, color);
    image.setDevicePixelRatio(2);
    return QIcon(QPixmap::fromImage(image));
}

// The badge starts at its end scale, so a new avatar appears without an animation. The arc and the
// animation are children and are deleted with the avatar; the style is kept by reference and must
// outlive it.
AgentAvatar::AgentAvatar(AgentKind kind, AgentStatus status, int size, IndicatorClock& clock,
                         const InterfaceStyle& style, QWidget* parent)
    : QWidget(parent), kind_(kind), status_(status), size_(size), style_(style),
      arc_(new SpinningArc(style.onStatusColor(), 1, clock, this)), badge_(new QVariantAnimation(this)),
      badgeScale_(status == AgentStatus::idle ? 0 : 1), shown_(status) {
    setFixedSize(sizeHint());
    // Clicks and hovering go to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setDuration(Metrics::springDuration);
    badge_->setEasingCurve(QEasingCurve::OutCubic);
    // The arc is a separate widget, so a repaint alone would leave it at its old size.
    connect(badge_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        badgeScale_ = value.toDouble();
        placeArc();
        update();
    });
    // The badge reads its colours while painting, but the arc holds its own and has to be given
    // the new one.
    connect(&style_, &InterfaceStyle::changed, this, [this] {
        arc_->setColor(style_.onStatusColor());
        update();
    });
    // Needed here because setStatus returns early when the status is unchanged and so would never
    // do this for the first one.
    describe();
    placeArc();
}

// Only the constructor turns a seen result into idle. A later setStatus(done) shows the badge, so
// its caller has to make that choice itself.
AgentAvatar::AgentAvatar(AgentKind kind, AgentStatus status, bool isSeen, int size, IndicatorClock& clock,
                         const InterfaceStyle& style, QWidget* parent)
    : AgentAvatar(kind, isSeen && status == AgentStatus::done ? AgentStatus::idle : status, size, clock, style,
                  parent) {}

void AgentAvatar::setStatus(AgentStatus status) {
    if (status == status_) return;
    status_ = status;
    // A leaving badge keeps drawing what it showed.
    if (status != AgentStatus::idle) shown_ = status;
    const double target = status == AgentStatus::idle ? 0 : 1;
    badge_->stop();
    // Starts from the present scale so that a change in mid-flight does not jump: a badge that has
    // shrunk to 0.4 grows back from 0.4. Between two statuses with badges the scale stays at 1 and
    // only the drawing changes.
    badge_->setStartValue(badgeScale_);
    badge_->setEndValue(target);
    badge_->start();
    describe();
    placeArc();
    update();
}

QSize AgentAvatar::sizeHint() const {
    // The badge reaches past the mark's square at the bottom right; a widget cannot
    // draw outside itself, so it covers the overhang too.
    const int side = int(std::ceil(size_ * (Metrics::badgeCentre + Metrics::badge / 2)));
    return {side, side};
}

void AgentAvatar::describe() {
    const QString word = AgentPresentation::label(status_);
    setToolTip(displayName(kind_) + QStringLiteral(" · ") + word);
    setAccessibleName(displayName(kind_));
    setAccessibleDescription(word);
}

// Fits the arc into the badge at its present scale. With an entering scale of 0.3, a badgeScale_
// of 0.5 gives 0.3 + 0.7 × 0.5 = 0.65 of the full width. The line width follows the full badge and
// never falls below 1, so it does not thin out during the animation.
void AgentAvatar::placeArc() {
    const double s = size_;
    const double b = Metrics::badge * s;
    const double scaled = b * (Metrics::enteringScale + (1 - Metrics::enteringScale) * badgeScale_);
    const double inset = Metrics::arcInset * scaled;
    const QPointF centre(Metrics::badgeCentre * s, Metrics::badgeCentre * s);
    const double side = scaled - 2 * inset;
    arc_->setGeometry(QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)).toAlignedRect());
    arc_->setLineWidth(std::max(Metrics::arcWidth * b, 1.0));
    // Goes by what the badge shows, not by the new status, so the arc shrinks along with a working
    // badge that is leaving and is hidden once the scale reaches 0.
    arc_->setVisible(shown_ == AgentStatus::working && badgeScale_ > 0);
}

void AgentAvatar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeArc();
}

void AgentAvatar::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    const double s = size_;
    const double b = Metrics::badge * s;
    const QPointF centre(Metrics::badgeCentre * s, Metrics::badgeCentre * s);

    // The mark, with a round gap cut where the badge sits.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the layer is drawn onto the widget.
        QPainter mark(&layer);
        mark.setRenderHint(QPainter::Antialiasing);
        const double padding = Metrics::markPadding * s;
        AgentMark::paint(mark, kind_, QRectF(padding, padding, s - 2 * padding, s - 2 * padding), markColor(*this),
                         ratio);
        // The gap grows with the badge, from its idle share at scale 0 to the badge's full width
        // plus the margin at scale 1.
        const double cut =
            (b + Metrics::cutOutMargin * s) * (Metrics::idleCutOut + (1 - Metrics::idleCutOut) * badgeScale_);
        // This mode removes the mark wherever the ellipse is opaque; the brush's colour itself
        // does not show.
        mark.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        mark.setPen(Qt::NoPen);
        mark.setBrush(Qt::black);
        mark.drawEllipse(centre, cut / 2, cut / 2);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPointF(0, 0), layer);
    if (badgeScale_ <= 0) return;

    // The badge scales in from 0.3 and fades with it.
    const double diameter = b * (Metrics::enteringScale + (1 - Metrics::enteringScale) * badgeScale_);
    // Opacity has to lie between 0 and 1, whatever the animation hands over.
    painter.setOpacity(std::clamp(badgeScale_, 0.0, 1.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(AgentPresentation::color(shown_, style_));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    const QString symbol = badgeSymbol(shown_);
    // For a working badge the disc is all that is painted here; the arc widget lies on top of it.
    if (symbol.isEmpty()) return;
    const double side = Metrics::symbol * diameter;
    ControlPainting::drawSymbol(painter, symbol, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)),
                                style_.onStatusColor(), ratio);
}
