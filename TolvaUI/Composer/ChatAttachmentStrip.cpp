/*
 * Shows the pending attachments in a row that scrolls sideways and reports removals by id. Each
 * new list is matched against the widgets at hand through `items_`, which finds a widget by id,
 * and `order_`, which holds the sequence the hash cannot. A click on a remove button runs the
 * owner's action and changes nothing here; the item goes when the owner calls `setAttachments`
 * with a list that lacks it. Thumbnails and chips read their colours while painting, so a change
 * of environment costs them just a repaint.
 */
#include "TolvaUI/Composer/ChatAttachmentStrip.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaCore/Chat/ChatAttachmentFiles.h"
#include "TolvaUI/Chat/ChatPalette.h"
#include "TolvaUI/Composer/AttachmentStyle.h"
#include "TolvaUI/Composer/ChatThumbnail.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

namespace Style = AttachmentStyle;

// An item with the remove button over its top-right corner.
class ChatAttachmentItem final : public QWidget {
public:
    ChatAttachmentItem(QWidget* content, std::function<void()> remove, QWidget* parent)
        : QWidget(parent), button_(new ChatRemoveButton(this)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // The layout makes `content` a child after the button was created, which would put it on
        // top; raising the button keeps it visible and clickable.
        button_->raise();
        connect(button_, &QAbstractButton::clicked, this, std::move(remove));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int side = Style::Remove::side;
        // The button is in no layout, so that it can overlap the content, and has to be placed
        // again at each new size.
        button_->setGeometry(width() - Style::Remove::padding - side, Style::Remove::padding, side, side);
    }

private:
    ChatRemoveButton* button_;
};

}  // namespace

ChatAttachmentStrip::ChatAttachmentStrip(Remove remove, QWidget* parent)
    : QScrollArea(parent), remove_(std::move(remove)), row_(new QWidget), layout_(new QHBoxLayout(row_)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    layout_->setContentsMargins(0, Style::Strip::topPadding, 0, 0);
    layout_->setSpacing(Style::Strip::spacing);
    // The stretch takes up the spare width, so a few items stay at the left. `setAttachments`
    // inserts ahead of it.
    layout_->addStretch(1);
    setWidget(row_);
    // The height follows the row, as the area has no vertical scrolling to reach a cut-off part.
    // Without items it is the top padding alone.
    setFixedHeight(row_->sizeHint().height());
}

// Moves the widgets still wanted from `items_` to `kept` and makes the rest. With A, B and C shown
// and B and D given, B is taken over, D is made, and A and C stay behind in `items_` to be
// deleted.
void ChatAttachmentStrip::setAttachments(const std::vector<ChatAttachment>& attachments) {
    QHash<QUuid, QWidget*> kept;
    QList<QUuid> order;
    for (const ChatAttachment& attachment : attachments) {
        // A repeated id is shown once. Otherwise `take` would find nothing the second time, and a
        // second widget would replace the first in `kept`, leaving that one in the row with
        // nothing tracking it.
        if (kept.contains(attachment.id)) continue;
        QWidget* item = items_.take(attachment.id);
        kept.insert(attachment.id, item ? item : makeItem(attachment));
        order << attachment.id;
    }
    // Deleted at once rather than later, which also takes them out of the layout, so the height
    // read below no longer counts them.
    for (QWidget* gone : std::as_const(items_)) delete gone;
    items_ = std::move(kept);
    order_ = std::move(order);
    // Inserting a widget the layout already holds moves it. Going up from index 0 puts the items
    // in list order and leaves the stretch last.
    for (int index = 0; index < order_.size(); ++index) layout_->insertWidget(index, items_.value(order_[index]));
    // A child added to a parent already on screen starts hidden, and a layout gives hidden widgets
    // no room, so this has to come before the height is read.
    for (QWidget* item : std::as_const(items_)) item->show();
    setFixedHeight(row_->sizeHint().height());
}

QList<QWidget*> ChatAttachmentStrip::items() const {
    QList<QWidget*> shown;
    for (const QUuid& id : order_) shown << items_.value(id);
    return shown;
}

void ChatAttachmentStrip::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The stronger direction wins, so a slightly slanted sideways swipe is not read as a vertical
    // one; a tie goes to the horizontal.
    const int along = std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    // One notch down is a delta of -120, which moves the row one single step towards its end.
    bar->setValue(before - along * bar->singleStep() / QWheelEvent::DefaultDeltasPerStep);
    // When the row cannot move further, the event is left unaccepted and goes on to the parent,
    // which may scroll instead.
    event->setAccepted(bar->value() != before);
}

QWidget* ChatAttachmentStrip::makeItem(const ChatAttachment& attachment) {
    // The name decides, not the bytes: a file named like a picture that does not decode still gets
    // a thumbnail widget, with the symbol in it.
    QWidget* content = isImageFile(attachment.name) ? static_cast<QWidget*>(new ChatAttachmentThumbnail(attachment))
                                                    : new ChatFileChip(attachment.name, attachment.data.size());
    // The id is captured by value, as `attachment` refers into the caller's list, which need not
    // outlive this call.
    return new ChatAttachmentItem(content, [this, id = attachment.id] { remove_(id); }, row_);
}

ChatAttachmentThumbnail::ChatAttachmentThumbnail(const ChatAttachment& attachment, QWidget* parent)
    : QWidget(parent), data_(attachment.data) {
    setFixedSize(Style::Thumbnail::side, Style::Thumbnail::side);
    setAccessibleName(attachment.name);
}

bool ChatAttachmentThumbnail::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QWidget::event(event);
}

void ChatAttachmentThumbnail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An earlier thumbnail stays up until the new one replaces it, so showing the strip again does
    // not flash the symbol. `decoded` is emitted for a null image too.
    Platform::whenFinished(decodeThumbnail(data_, ThumbnailSize::strip), this, [this](QImage image) {
        thumbnail_ = std::move(image);
        update();
        emit decoded();
    });
}

void ChatAttachmentThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = rect();
    QPainterPath clip;
    clip.addRoundedRect(frame, Style::Thumbnail::cornerRadius, Style::Thumbnail::cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(
        frame, ControlPainting::withOpacity(ViewEnvironment::ink(*this, InkLevel::primary), Style::Thumbnail::fill));
    if (thumbnail_.isNull()) {
        const int side = Style::Thumbnail::symbolSize;
        const QRectF symbol(frame.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side));
        ControlPainting::drawSymbol(painter, QStringLiteral("photo"), symbol,
                                    ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF());
        return;
    }
    // Fills the square, cropped by the rounded corners.
    const QSizeF filled = QSizeF(thumbnail_.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    // With a square of 50, a picture of 200 by 100 is scaled to 100 by 50 and, being centred,
    // loses 25 on each side.
    painter.drawImage(QRectF(frame.center() - QPointF(filled.width() / 2, filled.height() / 2), filled), thumbnail_);
}

ChatFileChip::ChatFileChip(QString name, qint64 size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
    // Its ideal width, at most the cap: the row scrolls rather than squeezing chips.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumWidth(Style::Chip::maxWidth);
    setMinimumHeight(Style::Chip::minHeight);
    setAccessibleName(name_ + QStringLiteral(", ") + sizeText());
}

QString ChatFileChip::sizeText() const { return QLocale().formattedDataSize(size_, 1, QLocale::DataSizeSIFormat); }

// Where both text lines start. The size hint, the shortening of the name and the painting all use
// it, so they agree on the room for text.
int ChatFileChip::textLeft() const { return Style::Chip::leading + Style::Chip::symbolSize + Style::Chip::spacing; }

QSize ChatFileChip::sizeHint() const {
    const QFontMetricsF name(ControlPainting::designFont(font(), Style::Chip::nameSize, QFont::Medium));
    const QFontMetricsF size(ControlPainting::designFont(font(), Style::Chip::sizeSize));
    // The wider line decides. It is rounded up, because a name 80.4 wide given 80 would be
    // shortened although the chip could have held it.
    const int text = int(std::ceil(std::max(name.horizontalAdvance(name_), size.horizontalAdvance(sizeText()))));
    const int height = int(std::ceil(name.height() + Style::Chip::lineSpacing + size.height()));
    return {std::min(textLeft() + text + Style::Chip::trailing, Style::Chip::maxWidth),
            std::max(height, Style::Chip::minHeight)};
}

QString ChatFileChip::shownName() const {
    const QFontMetricsF metrics(ControlPainting::designFont(font(), Style::Chip::nameSize, QFont::Medium));
    // Measured against the actual width with the font `paintEvent` draws in, so a chip below the
    // maximum width shows its name whole.
    return metrics.elidedText(name_, Qt::ElideMiddle, width() - textLeft() - Style::Chip::trailing);
}

bool ChatFileChip::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QWidget::event(event);
}

void ChatFileChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChatPalette palette = ChatPalette::of(*this);
    ControlPainting::fillRounded(painter, rect(), Style::Chip::cornerRadius, palette.raised);
    const int symbol = Style::Chip::symbolSize;
    ControlPainting::drawSymbol(painter, QStringLiteral("doc.text"),
                                QRectF(Style::Chip::leading, (height() - symbol) / 2.0, symbol, symbol),
                                palette.secondary, devicePixelRatioF());
    const QFont nameFont = ControlPainting::designFont(font(), Style::Chip::nameSize, QFont::Medium);
    const QFont sizeFont = ControlPainting::designFont(font(), Style::Chip::sizeSize);
    const QFontMetrics name(nameFont);
    const QFontMetrics size(sizeFont);
    // The two lines are centred as one block: with heights of 15 and 12, a spacing of 2 and a chip
    // 37 high, the name starts at 4.
    const int top = (height() - (name.height() + Style::Chip::lineSpacing + size.height())) / 2;
    const int textWidth = width() - textLeft() - Style::Chip::trailing;
    painter.setFont(nameFont);
    painter.setPen(palette.text);
    painter.drawText(QRect(textLeft(), top, textWidth, name.height()), Qt::AlignLeft | Qt::AlignVCenter, shownName());
    painter.setFont(sizeFont);
    painter.setPen(palette.tertiary);
    painter.drawText(QRect(textLeft(), top + name.height() + Style::Chip::lineSpacing, textWidth, size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, sizeText());
}

ChatRemoveButton::ChatRemoveButton(QWidget* parent) : QAbstractButton(parent) {
    const QString remove = QCoreApplication::translate("ChatAttachmentStrip", "Remove");
    setToolTip(remove);
    setAccessibleName(remove);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was, so typing can go on after a removal.
    setFocusPolicy(Qt::NoFocus);
}

void ChatRemoveButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Disc and mark have fixed colours, so unlike its neighbours the button need not watch for
    // environment changes.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, Style::Remove::discOpacity));
    painter.drawEllipse(QRectF(rect()));
    const double glyph = width() * Style::Remove::glyphFactor;
    // With a button 20 wide and a factor of 0.5, the mark is 10 wide and starts at 5.
    const QRectF mark(QPointF(width() - glyph, height() - glyph) / 2, QSizeF(glyph, glyph));
    ControlPainting::drawSymbol(painter, QStringLiteral("xmark"), mark, Qt::white, devicePixelRatioF());
}
