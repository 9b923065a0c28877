#pragma once

// A small repaint of a widget put straight into its window on the X server. Qt's backing store
// waits for the server (a round trip) before it paints over pixels it last sent, which is most of
// the time between a key's echo and the screen; a direct put waits for nothing. The widget's
// usual paint follows, so the backing store shows the same pixels when Qt flushes it later.

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QWidget;

class X11DirectPaint {
public:
    X11DirectPaint() = default;
    X11DirectPaint(const X11DirectPaint&) = delete;
    X11DirectPaint& operator=(const X11DirectPaint&) = delete;
    ~X11DirectPaint();

    // Paints `region` (widget coordinates) with `draw` and puts it on the screen. False, with
    // nothing shown, where the screen could then differ from what Qt composes: not on X11, the
    // window not exposed or composed with OpenGL, another widget or an effect over the region, a
    // fractional scale, or more pixels than one request carries. `opaque` says the paint covers
    // its region in opaque colours; what it leaves see-through needs the widgets behind and goes
    // through Qt.
    bool paint(QWidget& widget, const QRegion& region, bool opaque, const std::function<void(QPainter&)>& draw);

private:
    // The depth of the window the pixels go to, and a graphics context for it.
    bool prepare(std::uint32_t window);

    // Reused from key to key: a band as wide as the widget that the paint goes into, and one
    // rectangle of it as the server takes its pixels.
    QImage band_;
    std::vector<uchar> rows_;
    std::uint32_t window_ = 0, context_ = 0;
    std::uint8_t depth_ = 0;
};
