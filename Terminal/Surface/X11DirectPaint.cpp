/*
 * Draws part of a widget into an off-screen image and sends the pixels to its native window with X
 * put-image requests. `paint()` makes every refusal before it draws, so false means that no pixels
 * were sent and the caller has to rely on Qt's own paint. `prepare()` ties the graphics context
 * and depth to one window and asks the server about it only when the window id changes. The image,
 * row buffer and context live on between calls, so repeated small repaints rarely allocate.
 */
#include "Terminal/Surface/X11DirectPaint.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Null on platforms other than X11 and once the application object is gone, which the destructor
// has to allow for.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb hands out replies allocated with malloc, so they are released with free rather than delete.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Whether the server takes the image's pixels as they are: 32 bits a pixel, least significant
// byte first, red, green and blue where Qt's 32-bit formats keep them.
bool takesImagePixels(xcb_connection_t* c, xcb_window_t window, std::uint8_t& depth) {
    // Each reply is waited for, a round trip to the server; `prepare()` therefore runs this once
    // per window, not once per paint.
    const ReplyPtr<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                      &std::free);
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!geometry || !attributes) return false;
    depth = geometry->depth;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) return false;
    bool pixels = false;
    // Depth does not settle the size of a pixel: a server may store depth 24 in 24 or 32 bits.
    // `paint()` sends rows of exactly width * 4 bytes, which needs the 32-bit size and padding
    // checked here.
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == depth) pixels = format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32;
    bool channels = false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem; xcb_depth_next(&depths))
            for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem; xcb_visualtype_next(&visual))
                if (visual.data->visual_id == attributes->visual)
                    channels = visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00 &&
                               visual.data->blue_mask == 0xff;
    return pixels && channels;
}

// Whether the region shows the widget alone: inside it and its parents, no widget stacked over
// it and no effect on it or on its parents, up to the widget whose window the pixels go to.
bool uncovered(const QWidget& widget, const QRegion& region, const QWidget& native) {
    // Containment is tested with the bounding rectangle, but siblings with the region itself, so a
    // sibling lying in a gap between two rectangles does not cause a refusal.
    const QRect bounds = region.boundingRect();
    if (!widget.isVisible() || !widget.rect().contains(bounds)) return false;
    for (const QWidget* child = &widget; child != &native; child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        if (child->graphicsEffect() || !parent) return false;
        // The parent's area in the widget's coordinates: for a widget at (10, 5) in a 100 by 50
        // parent it starts at (-10, -5), so x may run from -10 to 89. Pixels beyond it would be
        // clipped by Qt but not by the server.
        if (!QRect(widget.mapFrom(parent, QPoint(0, 0)), parent->size()).contains(bounds)) return false;
        const QObjectList& siblings = parent->children();
        // Later children are stacked above.
        bool above = false;
        for (const QObject* sibling : siblings) {
            if (sibling == child) {
                above = true;
                continue;
            }
            // Children that are not widgets, hidden ones and separate windows cover nothing here.
            // Others count with their full rectangle, even where they are see-through.
            const auto* over = qobject_cast<const QWidget*>(sibling);
            if (!above || !over || over->isWindow() || !over->isVisible()) continue;
            if (region.intersects(QRect(widget.mapFrom(parent, over->pos()), over->size()))) return false;
        }
    }
    // The loop stops before the native widget, so its own effect is checked here.
    return !native.graphicsEffect();
}

}  // namespace

X11DirectPaint::~X11DirectPaint() {
    if (xcb_connection_t* const c = connection(); c && context_) xcb_free_gc(c, context_);
}

bool X11DirectPaint::paint(QWidget& widget, const QRegion& region, bool opaque,
                           const std::function<void(QPainter&)>& draw) {
    xcb_connection_t* const c = connection();
    if (!c || !opaque || region.isEmpty()) return false;
    QWidget* const native = widget.nativeParentWidget();
    QWindow* const window = native ? native->windowHandle() : nullptr;
    // A window Qt composes with OpenGL (one holding a GL or web view) is not drawn by X requests.
    if (!window || !window->isExposed() || window->surfaceType() != QSurface::RasterSurface) return false;
    const qreal ratio = window->devicePixelRatio();
    // With a whole scale every rectangle edge falls on a device pixel; at 1.5, an edge at x = 1
    // would fall at 1.5.
    if (ratio < 1 || ratio != std::round(ratio)) return false;
    const int scale = static_cast<int>(ratio);
    // `uncovered()` comes first because it is local, while `prepare()` may have to wait for the
    // server.
    if (!uncovered(widget, region, *native) || !prepare(static_cast<std::uint32_t>(window->winId()))) return false;
    const QRect bounds = region.boundingRect();
    // Sized for the whole bounding rectangle, an upper limit for each rectangle sent below. At
    // scale 2, 800 by 20 gives 800 * 2 * 4 * 20 * 2 = 256000 bytes. The server's limit counts
    // units of four bytes, hence the * 4.
    const std::uint64_t bytes = std::uint64_t(bounds.width()) * scale * 4 * std::uint64_t(bounds.height()) * scale;
    if (bytes + sizeof(xcb_put_image_request_t) > std::uint64_t(xcb_get_maximum_request_length(c)) * 4) return false;

    // In the format Qt's backing store keeps for such a window, so text is drawn alike.
    const QImage::Format format = depth_ == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int width = widget.width() * scale, height = bounds.height() * scale;
    // At an unchanged width the band only grows: one 40 rows high serves a request for 24, and a
    // request for 60 replaces it. A new width starts again at the height needed now.
    if (band_.format() != format || band_.width() != width || band_.height() < height)
        band_ = QImage(width, std::max(height, band_.width() == width ? band_.height() : 0), format);
    band_.setDevicePixelRatio(ratio);
    {
        QPainter painter(&band_);
        // Moves the region's top to row 0 of the band, so widget rows 200 to 219 land in 0 to 19.
        // The clip is set after this so that it can be given in widget coordinates.
        painter.translate(0, -bounds.top());
        painter.setClipRegion(region);
        draw(painter);
    }
    const QPoint offset = widget.mapTo(native, QPoint(0, 0));
    for (const QRect& rect : region) {
        // Only y is shifted, since the band spans the widget's full width but starts at the
        // region's top. Copying just the region's rectangles keeps pixels left from earlier paints
        // off the screen.
        const QRect source(rect.x() * scale, (rect.y() - bounds.top()) * scale, rect.width() * scale,
                           rect.height() * scale);
        const auto line = static_cast<std::size_t>(source.width()) * 4;
        // Never shrinks, so the buffer may be longer than the data; the request is given the exact
        // length instead.
        rows_.resize(std::max(rows_.size(), line * static_cast<std::size_t>(source.height())));
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(rows_.data() + line * static_cast<std::size_t>(y),
                        band_.constScanLine(source.y() + y) + source.x() * 4, line);
        // Moved into the native widget's coordinates before scaling, because the offset is in
        // logical units too.
        const QPoint target = (rect.topLeft() + offset) * scale;
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, context_, static_cast<std::uint16_t>(source.width()),
                      static_cast<std::uint16_t>(source.height()), static_cast<std::int16_t>(target.x()),
                      static_cast<std::int16_t>(target.y()), 0, depth_,
                      static_cast<std::uint32_t>(line * static_cast<std::size_t>(source.height())), rows_.data());
    }
    // Requests may still sit in xcb's output buffer; without the flush the pixels could wait there
    // until something else sends them.
    xcb_flush(c);
    return true;
}

// Remembers a refusal as well: `window_` is set before the test and `context_` stays 0, so later
// calls for the same window return false without asking the server again.
bool X11DirectPaint::prepare(std::uint32_t window) {
    if (window == window_) return context_ != 0;
    xcb_connection_t* const c = connection();
    if (context_) xcb_free_gc(c, context_);
    window_ = window;
    context_ = 0;
    if (!takesImagePixels(c, window, depth_)) return false;
    context_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, context_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return true;
}
