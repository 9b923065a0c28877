/*
 * Loads a PDF from bytes and paints its pages as a scrolling column. load() can run on another
 * thread and hands over a shared document, which the view and its drawing jobs hold together.
 * Every page gets a slot of the same height, from the first page's shape, so the layout stays put
 * as real sizes arrive. paintEvent() paints what it has and asks draw() for missing or wrongly
 * sized images; each finished image triggers another paint.
 */
#include "Files/Documents/PdfPages.h"

#include "Platform/Async/Background.h"
#include "Platform/Async/FutureWatch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double gap = 8;

// Let go of on the thread that holds it last, taken apart on the main thread.
std::shared_ptr<QPdfDocument> sharedDocument(QPdfDocument* document) {
    // Must run on the thread that made the document, as Qt lets an object be moved only from its
    // own. Its child buffer moves with it, and deleteLater() then runs on the main thread.
    document->moveToThread(QCoreApplication::instance()->thread());
    return {document, [](QPdfDocument* held) { held->deleteLater(); }};
}

// A page of 600 by 800 in a slot of 300 by 500 becomes 300 by 400. The minimum of 1 by 1 keeps a
// very thin page from rounding to an empty image.
QSize fitted(const QSizeF& page, const QSize& slot) {
    return page.scaled(QSizeF(slot), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
}

}  // namespace

std::optional<PdfPages::Loaded> PdfPages::load(const QByteArray& bytes) {
    auto* document = new QPdfDocument;
    // The document reads from this buffer after load() too; as its child, the buffer lives just as
    // long.
    auto* source = new QBuffer(document);
    source->setData(bytes);
    source->open(QIODevice::ReadOnly);
    document->load(source);
    const bool isRead = document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
    const int pages = isRead ? document->pageCount() : 0;
    const QSizeF first = isRead ? document->pagePointSize(0) : QSizeF();
    // Shared before the checks, so a document that failed to load is also deleted on the main
    // thread. An empty first page is refused because slotHeight() divides by its width.
    std::shared_ptr<QPdfDocument> shared = sharedDocument(document);
    if (!isRead || first.isEmpty()) return std::nullopt;
    return Loaded{std::move(shared), pages, first};
}

PdfPages::PdfPages(Loaded loaded, QWidget* parent)
    : QAbstractScrollArea(parent), document_(std::move(loaded.document)), pages_(loaded.pages), first_(loaded.first) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    verticalScrollBar()->setSingleStep(40);
}

double PdfPages::pageWidth() const { return std::max(1.0, viewport()->width() - 2 * gap); }

double PdfPages::slotHeight() const { return std::max(1.0, pageWidth() * first_.height() / first_.width()); }

void PdfPages::updateRange() {
    // Three slots of 100 with gaps of 8 make 3 * 108 + 8 = 332; a view 200 high then scrolls from
    // 0 to 132. The cap below keeps the value within int for a huge page count.
    const double whole = pages_ * (slotHeight() + gap) + gap;
    const double range = std::min(whole - viewport()->height(), double(std::numeric_limits<int>::max() / 2));
    verticalScrollBar()->setRange(0, int(std::max(0.0, range)));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PdfPages::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

// Positions are worked out from the scroll bar at each paint, so a full repaint replaces the
// shifting of pixels.
void PdfPages::scrollContentsBy(int, int) { viewport()->update(); }

QRectF PdfPages::pageRect(int page) const {
    // With slots of 100 and the bar at 50, page 2 starts at 8 + 2 * 108 - 50 = 174. Once measured,
    // a page of another shape is centred in its slot.
    const QRectF slot(gap, gap + page * (slotHeight() + gap) - verticalScrollBar()->value(), pageWidth(), slotHeight());
    const auto size = sizes_.constFind(page);
    if (size == sizes_.constEnd()) return slot;
    const QSizeF shown = size->scaled(slot.size(), Qt::KeepAspectRatio);
    return {slot.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void PdfPages::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    const double step = slotHeight() + gap;
    const double top = verticalScrollBar()->value();
    // With a step of 108, top at 120 and a view 200 high, first is 112 / 108 = 1 and last is 320 /
    // 108 = 2.
    const int first = std::clamp(int((top - gap) / step), 0, std::max(0, pages_ - 1));
    const int last = std::clamp(int((top + viewport()->height()) / step), 0, std::max(0, pages_ - 1));
    const double ratio = devicePixelRatioF();
    // In device pixels, so images are sharp on a dense screen; a change of width or pixel ratio
    // makes the old ones outdated.
    const QSize slot = (QSizeF(pageWidth(), slotHeight()) * ratio).toSize();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int page = first; page <= last; ++page) {
        const QRectF rect = pageRect(page);
        const auto drawn = drawn_.constFind(page);
        const auto size = sizes_.constFind(page);
        const bool isCurrent =
            drawn != drawn_.constEnd() && size != sizes_.constEnd() && drawn->size() == fitted(*size, slot);
        // Paper is white whatever the theme: a page draws only its ink.
        painter.fillRect(rect, Qt::white);
        // An image of the old size is stretched into place until the new one arrives, so resizing
        // doesn't blank the page.
        if (drawn != drawn_.constEnd()) painter.drawImage(rect, *drawn);
        if (!isCurrent) draw(page, slot);
    }
    // Only the pages in sight stay drawn.
    drawn_.removeIf([&](const auto& page) { return page.key() < first || page.key() > last; });
}

void PdfPages::draw(int page, QSize slot) {
    // One job per page at a time. If the slot changes meanwhile, the image arrives in the old
    // size, and the paint it triggers asks again.
    if (drawing_.contains(page)) return;
    drawing_.insert(page);
    struct Drawn {
        QSizeF size;
        QImage image;
    };
    // The document goes with the work: the view may close before a slow page is drawn.
    Platform::whenFinished(Platform::inBackground([document = document_, page, slot] {
                               const QSizeF size = document->pagePointSize(page);
                               if (size.isEmpty()) return Drawn{};
                               return Drawn{size, document->render(page, fitted(size, slot))};
                           }),
                           this, [this, page](const Drawn& drawn) {
                               drawing_.remove(page);
                               // No repaint here: a page without a size would otherwise be asked
                               // for again at once, in an endless round.
                               if (drawn.size.isEmpty()) return;
                               sizes_.insert(page, drawn.size);
                               drawn_.insert(page, drawn.image);
                               // If the page has left the view by now, this paint also drops its
                               // image.
                               viewport()->update();
                           });
}
