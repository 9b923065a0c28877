/*
 * Shows one user message as a stack of parts on a bubble held to the right edge, with an optional
 * queued label above. The constructor creates the parts once; a single layout pass then serves
 * both measuring and placing, so the height promised to a parent layout and the positions used
 * after a resize come from the same arithmetic. Painting fills the rectangle which the last
 * placing pass recorded, so it depends on a resize having come first.
 */
#include "TolvaUI/Chat/ChatUserBubble.h"

#include "TolvaUI/Chat/ChatItemKit.h"
#include "TolvaUI/Chat/ChatStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace BubbleStyle = ChatStyle::Items::Bubble;
using namespace ChatItemKit;

namespace {

// The images of a message without a loader: the photo symbol and their count.
QWidget* imageCount(int count, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ChatStyle::Items::StepLine::spacing);
    const auto secondary = paletteRole(&ChatPalette::secondary);
    layout->addWidget(new ChatSymbol(QStringLiteral("photo"), BubbleStyle::imagesSize, secondary));
    layout->addWidget(
        new ChatLineText(QStringLiteral("%1 image(s)").arg(count), systemFont(BubbleStyle::imagesSize), secondary));
    return row;
}

int naturalWidth(const QWidget* part) {
    if (const auto* text = qobject_cast<const ChatPlainText*>(part)) return text->naturalWidth();
    return part->sizeHint().width();
}

int heightAt(const QWidget* part, int width) {
    return part->hasHeightForWidth() ? part->heightForWidth(width) : part->sizeHint().height();
}

// Rounded by 16 points but for the trailing bottom corner, which points at the edge.
QPainterPath bubbleShape(const QRectF& box) {
    // The radius is held to half the shorter side so that opposite corners cannot overlap: a box
    // 40 wide and 20 high gets at most 10. The trailing bottom corner is never rounder than the
    // others.
    const double r = std::min<double>({BubbleStyle::radius, box.width() / 2, box.height() / 2});
    const double tail = std::min<double>(BubbleStyle::tailRadius, r);
    QPainterPath path;
    path.moveTo(box.left() + r, box.top());
    path.lineTo(box.right() - r, box.top());
    // Qt counts arc angles counterclockwise from three o'clock, so from 90 by -90 runs clockwise
    // from the top to the right side, the direction in which the whole outline is drawn.
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom() - tail);
    path.arcTo(QRectF(box.right() - 2 * tail, box.bottom() - 2 * tail, 2 * tail, 2 * tail), 0, -90);
    path.lineTo(box.left() + r, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

ChatUserBubble::ChatUserBubble(const ChatUserMessage& message, ChatInlineImages::Load loadImage, QWidget* parent)
    : QWidget(parent), message_(message) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (message_.isQueued)
        queued_ = new ChatLineText(QStringLiteral("Queued"), systemFont(BubbleStyle::queuedSize),
                                   paletteRole(&ChatPalette::tertiary), Qt::ElideRight, this);
    // The order of insertion is the order from top to bottom. A message with no command, text or
    // images leaves the list empty, and the bubble is then just its padding.
    if (message_.command)
        parts_.push_back(new ChatPlainText(*message_.command, codeFont(BubbleStyle::commandSize),
                                           paletteRole(&ChatPalette::secondary), 0, this));
    if (!message_.text.isEmpty())
        parts_.push_back(new ChatPlainText(message_.text, systemFont(BubbleStyle::textSize),
                                           paletteRole(&ChatPalette::text), BubbleStyle::lineSpacing, this));
    if (message_.images >= 1)
        parts_.push_back(loadImage ? new ChatInlineImages(message_.images, std::move(loadImage), this)
                                   : imageCount(message_.images, this));
}

// With `place` false this must leave the children and bubble_ alone, since a layout may ask for
// the height at widths the view never takes.
int ChatUserBubble::arrange(int width, bool place) const {
    int y = 0;
    // In a narrow chat the gap gives way first, so the text keeps a readable width.
    const int gap =
        std::clamp(width - BubbleStyle::readableWidth - 2 * BubbleStyle::horizontal, 0, BubbleStyle::leadingGap);
    const int room = std::max(0, width - gap);
    int content = 0;
    for (const QWidget* part : parts_) content = std::max(content, naturalWidth(part));
    // The bubble hugs its widest part until it fills the room. Where there is room, content 100
    // wide in a view of 300 gives a bubble of 100 plus both paddings, with its right edge at 300.
    const int bubbleWidth = std::min(room, content + 2 * BubbleStyle::horizontal);
    const int inner = std::max(0, bubbleWidth - 2 * BubbleStyle::horizontal);
    const int bubbleLeft = width - bubbleWidth;
    if (queued_) {
        const QSize hint = queued_->sizeHint();
        if (place)
            queued_->setGeometry(std::max(0, width - hint.width()), 0, std::min(hint.width(), width), hint.height());
        y += hint.height() + BubbleStyle::stackSpacing;
    }
    const int bubbleTop = y;
    y += BubbleStyle::vertical;
    bool first = true;
    for (QWidget* part : parts_) {
        if (!first) y += BubbleStyle::spacing;
        first = false;
        // Parts are measured at the inner width, not their natural one, as a bubble cut down to
        // the room may make its text wrap.
        const int height = heightAt(part, inner);
        if (place) part->setGeometry(bubbleLeft + BubbleStyle::horizontal, y, inner, height);
        y += height;
    }
    y += BubbleStyle::vertical;
    if (place) bubble_ = QRect(bubbleLeft, bubbleTop, bubbleWidth, y - bubbleTop);
    return y;
}

QRect ChatUserBubble::bubbleRect() const { return bubble_; }

int ChatUserBubble::heightForWidth(int width) const { return arrange(width, false); }

QSize ChatUserBubble::sizeHint() const {
    int content = 0;
    for (const QWidget* part : parts_) content = std::max(content, naturalWidth(part));
    // At this width the gap takes at most leadingGap, so the room left holds the widest part and
    // both paddings, and the height is that of parts at their natural width.
    const int width = BubbleStyle::leadingGap + content + 2 * BubbleStyle::horizontal;
    return {width, heightForWidth(width)};
}

QSize ChatUserBubble::minimumSizeHint() const { return {2 * BubbleStyle::horizontal, 0}; }

void ChatUserBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

void ChatUserBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill belongs in the picture's name because it is what the drawing takes from the
    // palette; a new palette colour thus gives a new name.
    const QColor fill = ChatPalette::of(*this).raised;
    ChatItemKit::paintKept(painter, bubble_, QStringLiteral("bubble ") + QString::number(fill.rgba(), 16),
                           [&](QPainter& onto, const QRectF& box) {
                               onto.setRenderHint(QPainter::Antialiasing);
                               onto.fillPath(bubbleShape(box), fill);
                           });
}
