#include "TolvaUI/Composer/ChatInlineImages.h"

#include "Platform/Async/FutureWatch.h"
#include "TolvaUI/Composer/AttachmentStyle.h"
#include "TolvaUI/Composer/ChatThumbnail.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/InkLabel.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace Style = AttachmentStyle;

const int spinnerSide = 32;

}  // namespace

ChatInlineImages::ChatInlineImages(int count, Load load, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Style::Inline::spacing);
    // A count of zero or less gives an empty row.
    for (int index = 0; index < std::min(count, Style::Inline::shown); ++index) {
        auto* image =
            new ChatInlineImage(index, load, [this, index](const QByteArray& data) { open(index, data); }, this);
        images_ << image;
        layout->addWidget(image, 0, Qt::AlignVCenter);
    }
    if (count > Style::Inline::shown) {
        more_ = new InkLabel(u'+' + QString::number(count - Style::Inline::shown), InkLevel::secondary,
                             Style::Inline::countSize, QFont::Normal, this);
        layout->addWidget(more_, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
}

QString ChatInlineImages::moreText() const { return more_ ? more_->text() : QString(); }

void ChatInlineImages::open(int, const QByteArray& data) {
    // One sheet at a time: further clicks do nothing while it exists. It deletes itself on
    // closing, which clears the guarded `viewer_`, so the next click can open another.
    if (viewer_) return;
    viewer_ = new ChatImageViewer(data, this);
    viewer_->open();
}

ChatInlineImage::ChatInlineImage(int index, ChatInlineImages::Load load, std::function<void(const QByteArray&)> open,
                                 QWidget* parent)
    : QWidget(parent), index_(index), load_(std::move(load)), open_(std::move(open)) {
    // With the fixed policy the layout gives the widget exactly its size hint, so the hint alone
    // decides how large the picture appears.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QCoreApplication::translate("ChatInlineImages", "Image"));
}

QString ChatInlineImage::symbol() const {
    if (!thumbnail_.isNull()) return {};
    return failed_ ? QStringLiteral("photo") : QStringLiteral("photo.badge.arrow.down");
}

QSize ChatInlineImage::sizeHint() const {
    if (thumbnail_.isNull()) return {Style::Inline::placeholderSide, Style::Inline::placeholderSide};
    const QSizeF natural = QSizeF(thumbnail_.size()) / Style::Inline::imageScale;
    // Fits the picture into the largest size allowed while keeping its shape. A very thin one can
    // round to nothing: 1000 by 1 in a width of 200 has a height of 0.2, which becomes 0 and is
    // raised to 1 so that it still shows.
    return natural.scaled(QSizeF(Style::Inline::maxWidth, Style::Inline::maxHeight), Qt::KeepAspectRatio)
        .toSize()
        .expandedTo({1, 1});
}

bool ChatInlineImage::event(QEvent* event) {
    if (event->type() == ViewEnvironment::changeEvent()) update();
    return QWidget::event(event);
}

void ChatInlineImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load();
}

void ChatInlineImage::load() {
    // Showing the widget again starts nothing while a fetch runs or once the thumbnail is there. A
    // failure leaves both conditions false, which is what lets the next showing try again.
    if (!thumbnail_.isNull() || loading_) return;
    loading_ = true;
    // A fetch whose producer went away (a cancelled future) gives nothing.
    QFuture<std::optional<QByteArray>> loaded =
        load_(index_).onCanceled(this, [] { return std::optional<QByteArray>(); });
    // Two steps in a row, first the bytes, then the image. `loading_` stays set across both, so a
    // showing in between starts no second fetch.
    Platform::whenFinished(loaded, this, [this](std::optional<QByteArray> bytes) {
        if (!bytes) {
            loading_ = false;
            failed_ = true;
            update();
            emit settled();
            return;
        }
        // Kept before decoding, so from here on a click opens the sheet, even if the thumbnail is
        // not ready yet.
        data_ = *bytes;
        Platform::whenFinished(decodeThumbnail(*bytes, ThumbnailSize::inlineImage), this, [this](QImage image) {
            loading_ = false;
            thumbnail_ = std::move(image);
            // Bytes that arrived but are no picture count as a failure, just like bytes that never
            // came.
            failed_ = thumbnail_.isNull();
            // The size hint has just changed from the placeholder's square to the picture's shape;
            // without this the layout would keep the old size.
            updateGeometry();
            update();
            emit settled();
        });
    });
}

void ChatInlineImage::mouseReleaseEvent(QMouseEvent* event) {
    // The release has to fall inside the widget, so a press dragged off the picture opens nothing.
    // Before the bytes are there, a click has no effect.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && data_) open_(*data_);
}

void ChatInlineImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), Style::Inline::cornerRadius, Style::Inline::cornerRadius);
    painter.setClipPath(clip);
    if (!thumbnail_.isNull()) {
        // The size hint is rounded to whole pixels, so the exact fit can be slightly smaller than
        // the widget; it is centred to split the difference.
        const QSizeF fitted = QSizeF(thumbnail_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
        painter.drawImage(QRectF(origin, fitted), thumbnail_);
        return;
    }
    const int side = Style::Inline::symbolSize;
    ControlPainting::drawSymbol(painter, symbol(), QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side),
                                ViewEnvironment::ink(*this, InkLevel::secondary), devicePixelRatioF());
}

ChatImageViewer::ChatImageViewer(QByteArray data, QWidget* parent)
    : QDialog(parent), data_(std::move(data)), content_(new QWidget(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(Style::Viewer::minWidth, Style::Viewer::minHeight);
    auto* layout = new QVBoxLayout(this);
    // Takes all the height the button row leaves. It holds the spinning arc and marks out the area
    // in which the dialog itself paints the picture.
    layout->addWidget(content_, 1);
    auto* contentLayout = new QVBoxLayout(content_);
    progress_ =
        new SpinningArc(ViewEnvironment::ink(*this, InkLevel::secondary), 3, IndicatorClock::shared(), content_);
    progress_->setFixedSize(spinnerSide, spinnerSide);
    contentLayout->addWidget(progress_, 0, Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done =
        buttons->addButton(QCoreApplication::translate("ChatImageViewer", "Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(sizeHint());
}

QSize ChatImageViewer::sizeHint() const { return {Style::Viewer::idealWidth, Style::Viewer::idealHeight}; }

void ChatImageViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Decoded from the full bytes rather than enlarged from the thumbnail, which would look
    // blurred at this size.
    Platform::whenFinished(decodeThumbnail(data_, ThumbnailSize::viewer), this, [this](QImage image) {
        image_ = std::move(image);
        // The arc sits in the middle of the picture's area, and children paint over their parent,
        // so it has to go once there is an image.
        progress_->setVisible(image_.isNull());
        update();
        emit decoded();
    });
}

void ChatImageViewer::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is painted on the dialog, beneath `content_`, and shows through because that
    // widget fills no background. Giving it one would cover the picture.
    const QRectF room =
        QRectF(content_->geometry())
            .adjusted(Style::Viewer::padding, Style::Viewer::padding, -Style::Viewer::padding, -Style::Viewer::padding);
    const QSizeF fitted = QSizeF(image_.size()).scaled(room.size(), Qt::KeepAspectRatio);
    // In a room of 800 by 600, a picture of 400 by 400 is drawn 600 by 600, with 100 left free on
    // either side.
    painter.drawImage(QRectF(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
}
