/*
 * Draws the small parts of chat rows and keeps the costly results. Symbols and cards are looked up
 * by a text key in static caches that every caller shares, so a key has to name whatever changes
 * the picture. The widgets take colours as functions of the widget and call them while painting or
 * building, so they hold no resolved colour. The row at the end measures its items by size hint
 * and hands out its width by priority, which is why it must be laid out again when an item
 * changes.
 */
#include "TolvaUI/Chat/ChatItemKit.h"

#include "Platform/Async/FutureWatch.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaCore/Chat/ChatConversation.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Fonts/MonoFont.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace ChatItemKit {

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPointSizeF(Style::typePoints(size));
    font.setWeight(weight);
    return font;
}

QFont codeFont(double size, QFont::Weight weight) { return MonoFont::font(Style::typePoints(size), weight); }

QColor statusColor(AgentStatus status) { return AgentPresentation::color(status, InterfaceStyle::shared()); }

QColor accentColor() { return InterfaceStyle::shared().accentColor(); }

QImage symbolImage(const QString& symbol, QSize size, const QColor& color) {
    // A handful of symbols in a few sizes and theme colours; the bound only guards against churn.
    static QCache<QString, QImage> rendered(256);
    // The size is in device pixels, so a symbol asked for at another screen ratio gets its own
    // entry.
    const QString key = symbol + u' ' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u' ' +
                        QString::number(color.rgba(), 16);
    if (const QImage* image = rendered.object(key)) return *image;
    QImage image = Platform::SymbolImage::render(symbol, size, color);
    // The cache owns the inserted image and may drop it later, so callers receive a value and
    // never a pointer into the cache. A null image is kept as well, and a symbol that did not
    // render is not tried again until its entry is evicted.
    rendered.insert(key, new QImage(image));
    return image;
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha the colour already has: a half-clear colour at opacity 0.5 ends at about a
    // quarter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

void drawCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
              double borderWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path moves in by half the width; a border of 2
    // insets it by 1 and the outer edge meets the rectangle.
    const double inset = borderWidth / 2;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    // Caps the radius at half the shorter side: a box 20 high with radius 14 gets corners of 10
    // and becomes a capsule.
    const double corner = std::min({radius, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, corner, corner);
    if (fill.alpha() > 0) painter.fillPath(shape, fill);
    if (borderWidth > 0 && border.alpha() > 0) {
        painter.setPen(QPen(border, borderWidth));
        painter.drawPath(shape);
    }
    painter.restore();
}

// Whether the rectangle falls on whole device pixels, unturned: then the card drawn once at the
// origin of an image is the same pixels wherever it is put.
bool fallsOnWholePixels(const QPainter& painter, const QRectF& rect, qreal ratio) {
    const QTransform transform = painter.deviceTransform();
    // A translation may remain, but rotation, shear or any zoom beyond the device ratio would make
    // the kept pixels differ from a direct drawing.
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio || transform.m22() != ratio) return false;
    const QRectF device = transform.mapRect(rect);
    // At ratio 1.5 a left edge at 10 lands on pixel 15 and passes, while one at 11 lands on 16.5
    // and fails.
    return device == QRectF(device.toRect());
}

}  // namespace

void paintKept(QPainter& painter, const QRectF& rect, const QString& look,
               const std::function<void(QPainter& painter, const QRectF& rect)>& draw) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Other composition modes would act on the finished image instead of on each shape drawn, so
    // they take the direct path.
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        !fallsOnWholePixels(painter, rect, ratio)) {
        draw(painter, rect);
        return;
    }
    // Cards and bubbles are painted on every scrolled frame; filling anti-aliased outlines each
    // time was the largest part of a frame (the raster engine hands long fills to its thread pool).
    static QCache<QString, QImage> drawn(16 * 1024);  // kilobytes
    const QSize pixels = (rect.size() * ratio).toSize();
    // The look comes from the caller; if it leaves out something the drawing depends on, two
    // different drawings share one image.
    const QString key = look + u' ' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) + u' ' +
                        QString::number(ratio);
    const QImage* image = drawn.object(key);
    if (!image) {
        auto* kept = new QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        kept->setDevicePixelRatio(ratio);
        kept->fill(Qt::transparent);
        QPainter onKept(kept);
        draw(onKept, QRectF(QPointF(0, 0), rect.size()));
        // The painter has to let go of the image before the insert, which can delete it.
        onKept.end();
        // The cost is in kilobytes and at least 1, since the division gives 0 for tiny images: 100
        // by 40 pixels are 16000 bytes and cost 15. A refused insert has already deleted the
        // image, so it must not be used afterwards.
        if (!drawn.insert(key, kept, std::max(1, int(kept->sizeInBytes() / 1024)))) {
            // Larger than the whole cache: drawn straight.
            draw(painter, rect);
            return;
        }
        image = kept;
    }
    painter.drawImage(rect.topLeft(), *image);
}

void paintCard(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
               double borderWidth) {
    // The rectangle's size is not part of this text, because paintKept adds it to the key.
    const QString look = QStringLiteral("card ") + QString::number(radius) + u' ' + QString::number(fill.rgba(), 16) +
                         u' ' + QString::number(border.rgba(), 16) + u' ' + QString::number(borderWidth);
    paintKept(painter, rect, look,
              [&](QPainter& onto, const QRectF& box) { drawCard(onto, box, radius, fill, border, borderWidth); });
}

ChatInlineImages::Load transcriptImages(ChatConversation* conversation, std::function<ChatImageRef(int index)> image) {
    if (!conversation) return {};
    // The function can outlive the conversation, so it holds a guarded pointer and answers with an
    // empty result once the conversation is gone.
    return [conversation = QPointer(conversation), image = std::move(image)](int index) {
        if (!conversation) return Platform::finished(std::optional<QByteArray>());
        return Platform::launch(conversation.get(), conversation->loadImage(image(index)));
    };
}

}  // namespace ChatItemKit

ChatColorRole paletteRole(QColor ChatPalette::* role) {
    // The palette is looked up at each call, so a repaint picks up a changed palette without the
    // role being set again.
    return [role](const QWidget& widget) { return ChatPalette::of(widget).*role; };
}

ChatSymbol::ChatSymbol(QString symbol, double size, ChatColorRole color, int frameWidth, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)), frameWidth_(frameWidth) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The square has a tenth to spare over the nominal size, rounded up: size 13 gives 14.3 and so 15.
int ChatSymbol::side() const { return int(std::ceil(size_ * 1.1)); }

QSize ChatSymbol::sizeHint() const { return {std::max(frameWidth_, side()), side()}; }

void ChatSymbol::setRotation(double degrees) {
    if (rotation_ == degrees) return;
    rotation_ = degrees;
    update();
}

void ChatSymbol::setOpacity(double opacity) {
    if (opacity_ == opacity) return;
    opacity_ = opacity;
    update();
}

void ChatSymbol::setColor(ChatColorRole color) {
    // Functions cannot be compared, so this repaints every time, unlike the setters above that
    // return early on an equal value.
    color_ = std::move(color);
    update();
}

void ChatSymbol::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    const qreal ratio = devicePixelRatioF();
    const int length = side();
    // Rendered at device resolution: a side of 15 at ratio 2 asks for 30 pixels, and the ratio set
    // below brings it back to 15 when drawn.
    QImage image = ChatItemKit::symbolImage(symbol_, QSize(length, length) * ratio, color_(*this));
    if (image.isNull()) return;
    image.setDevicePixelRatio(ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the middle before turning, so the image drawn from minus half its side
    // spins about its own centre.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(rotation_);
    painter.drawImage(QPointF(-length / 2.0, -length / 2.0), image);
}

ChatLineText::ChatLineText(QString text, QFont font, ChatColorRole color, Qt::TextElideMode elide, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)), elide_(elide) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ChatLineText::shownText() const { return QFontMetrics(font_).elidedText(text_, elide_, width()); }

void ChatLineText::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    // The size hint is measured from the text, so the layout must hear of the change; colour
    // changes need only a repaint.
    updateGeometry();
    update();
}

void ChatLineText::setColor(ChatColorRole color) {
    color_ = std::move(color);
    update();
}

void ChatLineText::setUnderline(ChatColorRole color) {
    underline_ = std::move(color);
    update();
}

QSize ChatLineText::sizeHint() const {
    const QFontMetrics metrics(font_);
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

// A minimum width of zero lets a layout squeeze the line below its full text, which is then
// elided.
QSize ChatLineText::minimumSizeHint() const { return {0, QFontMetrics(font_).height()}; }

void ChatLineText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(color_(*this));
    const QString shown = shownText();
    const QRect area(0, (height() - QFontMetrics(font_).height()) / 2, width(), QFontMetrics(font_).height());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (!underline_) return;
    const QFontMetricsF metrics(font_);
    // The underline position counts down from the baseline: with the area at 0, an ascent of 12
    // and a position of 2, the line starts at 14. It spans the elided text, not the whole one.
    const double y = area.top() + metrics.ascent() + metrics.underlinePos();
    painter.fillRect(QRectF(0, y, metrics.horizontalAdvance(shown), std::max(1.0, metrics.lineWidth())),
                     (*underline_)(*this));
}

namespace {

// Qt breaks a run without spaces in time that grows with the square of its length.
constexpr qsizetype longestWrappedRun = 1000;

bool hasLongRun(const QString& text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        // Any white space restarts the count, so long text with ordinary words passes; 1000
        // characters in a row still wrap and the 1001st ends the search.
        run = c.isSpace() ? 0 : run + 1;
        if (run > longestWrappedRun) return true;
    }
    return false;
}

}  // namespace

ChatPlainText::ChatPlainText(QString text, QFont font, ChatColorRole color, int lineSpacing, QWidget* parent)
    : ChatRichText(Wrapping::wraps, parent), text_(std::move(text)), font_(std::move(font)), color_(std::move(color)),
      lineSpacing_(lineSpacing) {
    // Such text (a pasted blob, a minified file) runs past the edge rather than hang.
    refresh();
}

int ChatPlainText::naturalWidth() const { return naturalSize().width(); }

void ChatPlainText::build(QTextDocument& document) const {
    // The option holds for the whole document, so one long run stops wrapping for the other lines
    // too.
    if (hasLongRun(text_)) {
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        document.setDefaultTextOption(option);
    }
    QTextCharFormat format;
    format.setFont(font_);
    format.setForeground(color_(*this));
    QTextCursor cursor(&document);
    if (lineSpacing_ > 0) {
        QTextBlockFormat block;
        block.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
        cursor.setBlockFormat(block);
    }
    cursor.setCharFormat(format);
    cursor.insertText(text_, format);
}

namespace {

// Hidden by the code, not merely not shown yet.
bool isLeftOut(const QWidget* widget) {
    // A child also counts as hidden before it is first shown; without the second test a row
    // measured that early would come out empty.
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// A widget of a fixed size may have no size hint of its own.
QSize naturalSize(const QWidget* widget) { return widget->sizeHint().expandedTo(widget->minimumSize()); }

}  // namespace

ChatPriorityRow::ChatPriorityRow(int spacing, QMargins margins, QWidget* parent)
    : QWidget(parent), spacing_(spacing), margins_(margins) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ChatPriorityRow::addWidget(QWidget* widget, int priority) {
    widget->setParent(this);
    // The order of adding is the order from left to right, whatever the priority. The item gets
    // its place at the next relayout, not here.
    entries_.push_back({widget, priority});
    updateGeometry();
}

void ChatPriorityRow::addStretch() { entries_.push_back({nullptr, 0}); }

QSize ChatPriorityRow::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const Entry& entry : entries_) {
        if (!entry.widget || isLeftOut(entry.widget)) continue;
        const QSize hint = naturalSize(entry.widget);
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Gaps lie between shown widgets only, and stretches add nothing: widths of 40 and 60 with
    // spacing 8 give 108 before the margins.
    width += std::max(0, shown - 1) * spacing_;
    return {width + margins_.left() + margins_.right(), height + margins_.top() + margins_.bottom()};
}

QSize ChatPriorityRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ChatPriorityRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ChatPriorityRow::relayout() {
    // An item that changed or was hidden alters the row's own hint too, so the parent layout is
    // told first.
    updateGeometry();
    std::vector<const Entry*> shown;
    for (const Entry& entry : entries_)
        if (!entry.widget || !isLeftOut(entry.widget)) shown.push_back(&entry);
    int items = 0;
    for (const Entry* entry : shown) items += entry->widget ? 1 : 0;
    const QRect area = rect().marginsRemoved(margins_);
    // The gaps are set aside before any width is given out, and an item later cut to nothing still
    // keeps its gap. In a very narrow row this can be negative, which the clamp below turns into
    // zero widths.
    int room = area.width() - std::max(0, items - 1) * spacing_;
    // The highest priorities take their natural widths first; the stable sort keeps order
    // among equals.
    std::vector<const Entry*> byPriority;
    for (const Entry* entry : shown)
        if (entry->widget) byPriority.push_back(entry);
    std::ranges::stable_sort(byPriority, [](const Entry* a, const Entry* b) { return a->priority > b->priority; });
    std::unordered_map<const Entry*, int> widths;
    for (const Entry* entry : byPriority) {
        // With an area of 200, spacing 10 and two items of natural widths 120 and 100, the room is
        // 190: the higher priority takes 120 and the other is cut to 70.
        const int width = std::clamp(naturalSize(entry->widget).width(), 0, std::max(0, room));
        widths[entry] = width;
        room -= width;
    }
    int x = area.left();
    bool first = true;
    for (const Entry* entry : shown) {
        if (!entry->widget) {
            // The first stretch takes all the room left, so a second one adds nothing. Without a
            // stretch, spare room stays at the trailing edge.
            x += std::max(0, room);
            room = 0;
            continue;
        }
        if (!first) x += spacing_;
        first = false;
        const int width = widths[entry];
        // Items keep their natural height and are centred; a taller one is cut to the area.
        const int height = std::min(naturalSize(entry->widget).height(), area.height());
        entry->widget->setGeometry(x, area.top() + (area.height() - height) / 2, width, height);
        x += width;
    }
}
