/*
 * Paints a red rectangle over a blue widget through X11DirectPaint and reads the result back from
 * the screen. Each arrangement sets up the same window with one difference, then the answer of
 * paint and the pixels are both compared with what is expected. The event loop is not turned
 * between the two grabs, so a change between them comes from the direct paint and not from an
 * ordinary repaint.
 */
#include "Terminal/Surface/X11DirectPaint.h"
#include "Terminal/tests/TerminalTestSupport.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace terminal_test;

class Filled : public QWidget {
public:
    Filled(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// Counts exact matches only, so a blended pixel is not counted.
int pixelsOf(const QImage& image, QColor color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color;
    return count;
}

struct Arrangement {
    const char* name;
    // Given the window, the painted widget's parent and the painted widget.
    std::function<void(QWidget&, QWidget&, QWidget&)> arrange;
    // Handed to paint as the caller's word on whether the painting covers its region.
    bool opaque;
    bool puts;
};

// A paint put straight into the window shows at once, with no turn of the loop, exactly where
// the widget is; where something else would show over it, or blend with it, nothing is put.
TEST(X11DirectPaint, PutsAPaintIntoTheWindowOnlyWhereTheWidgetAloneShows) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    // The green widget is created after the holder and so stacks above it. It spans 40 to 69 both
    // ways and covers a 20 by 20 corner of the region, which starts at (50, 50).
    const auto overlapping = [](QWidget& window, QWidget&, QWidget&) {
        (new Filled(Qt::green, &window))->setGeometry(40, 40, 30, 30);
    };
    const std::vector<Arrangement> arrangements = {
        {"nothing over it", [](QWidget&, QWidget&, QWidget&) {}, true, true},
        {"a widget over it", overlapping, true, false},
        {"a widget under it",
         [&](QWidget& window, QWidget& holder, QWidget& painted) {
             overlapping(window, holder, painted);
             // Raising the holder puts the same green widget beneath it, so the overlap no longer
             // hides anything.
             holder.raise();
         },
         true, true},
        {"a widget beside it",
         [](QWidget& window, QWidget&, QWidget&) { (new Filled(Qt::green, &window))->setGeometry(300, 250, 20, 20); },
         true, true},
        {"an effect on its parent",
         [](QWidget&, QWidget& holder, QWidget&) { holder.setGraphicsEffect(new QGraphicsOpacityEffect(&holder)); },
         true, false},
        {"a parent too small for the region", [](QWidget&, QWidget& holder, QWidget&) { holder.resize(40, 40); }, true,
         false},
        {"a see-through paint", [](QWidget&, QWidget&, QWidget&) {}, false, false},
    };
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        QWidget window;
        window.resize(400, 300);
        auto* holder = new QWidget(&window);
        holder->setGeometry(20, 20, 300, 200);
        auto* painted = new Filled(Qt::blue, holder);
        painted->setGeometry(10, 10, 200, 100);
        // Must come before show: a child added to a window already shown stays hidden until it is
        // shown itself.
        arrangement.arrange(window, *holder, *painted);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QScreen* screen = window.screen();
        const auto shown = [&] { return screen->grabWindow(window.winId()).toImage(); };
        const QColor background = window.palette().window().color();
        // Exposed does not mean painted. (35, 35) lies in the blue widget, which starts at (30,
        // 30), and outside the green one, so it leaves the background colour in each arrangement
        // once the contents arrive.
        ASSERT_TRUE(waitUntil([&] { return shown().pixelColor(35, 35) != background; }));
        const QImage settled = shown();

        // At (50, 50) of the window, 60 by 30.
        const QRegion region(20, 20, 60, 30);
        X11DirectPaint direct;
        // The painter fills solid red even in the see-through case, so there the flag alone makes
        // paint refuse.
        const bool put = direct.paint(*painted, region, arrangement.opaque,
                                      [&](QPainter& painter) { painter.fillRect(region.boundingRect(), Qt::red); });
        EXPECT_EQ(put, arrangement.puts);
        const QImage after = shown();
        if (!arrangement.puts) {
            // The whole window is compared, so a refused paint may not leave a single pixel
            // changed.
            EXPECT_TRUE(after == settled);
            continue;
        }
        // Counted over the whole window: 1800 red pixels, none missing and none spilled outside.
        // This needs one image pixel per window unit.
        EXPECT_EQ(pixelsOf(after, Qt::red), 60 * 30);
        EXPECT_EQ(after.pixelColor(50, 50), QColor(Qt::red));
        // The region's last pixel: 50 + 60 - 1 = 109 across and 50 + 30 - 1 = 79 down.
        EXPECT_EQ(after.pixelColor(109, 79), QColor(Qt::red));
    }
}

}  // namespace
