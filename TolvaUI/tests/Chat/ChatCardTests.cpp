#include "TolvaUI/Chat/ChatItemKit.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct Card {
    QRectF rect;
    double radius;
    QColor fill;
    QColor border;
    double borderWidth;
    qreal ratio;
};

QImage canvas(qreal ratio) {
    QImage image(QSize(160, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x20, 0x30, 0x40));
    return image;
}

// The card drawn as an outline straight onto the canvas.
QImage outlined(const Card& card) {
    QImage image = canvas(card.ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = card.borderWidth / 2;
    const QRectF box = card.rect.adjusted(inset, inset, -inset, -inset);
    const double corner = std::min({card.radius, box.width() / 2, box.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(box, corner, corner);
    if (card.fill.alpha() > 0) painter.fillPath(shape, card.fill);
    if (card.borderWidth > 0 && card.border.alpha() > 0) {
        painter.setPen(QPen(card.border, card.borderWidth));
        painter.drawPath(shape);
    }
    return image;
}

QImage painted(const Card& card) {
    QImage image = canvas(card.ratio);
    QPainter painter(&image);
    ChatItemKit::paintCard(painter, card.rect, card.radius, card.fill, card.border, card.borderWidth);
    return image;
}

// The largest difference of a channel between the two images.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Cards on whole pixels are drawn once per size, radius, colours and ratio and then kept: each
// paint, in an order where a kept card of a case before would show, draws the outline asked for,
// up to the rounding of blending the edges twice; cards off whole pixels are drawn straight.
TEST(ChatCards, AKeptCardIsTheOutlineInTheSizeRadiusColoursAndRatioAskedFor) {
    const QColor surface(0xf0, 0xf0, 0xf0, 0xe0);
    const QColor edge(0x80, 0x80, 0x80);
    struct Case {
        Card card;
        int tolerance;
    };
    const Case cases[] = {
        {{{10, 10, 120, 40}, 8, surface, edge, 1, 1}, 4},
        {{{30, 50, 120, 40}, 8, surface, edge, 1, 1}, 4},  // kept, put elsewhere
        {{{10, 10, 120, 40}, 8, Qt::red, edge, 1, 1}, 4},
        {{{10, 10, 120, 40}, 8, surface, Qt::blue, 1, 1}, 4},
        {{{10, 10, 120, 40}, 8, surface, edge, 3, 1}, 4},
        {{{10, 10, 120, 40}, 20, surface, edge, 1, 1}, 4},
        {{{10, 10, 120, 48}, 8, surface, edge, 1, 1}, 4},
        {{{10, 10, 60, 20}, 8, surface, edge, 1, 2}, 4},  // as many pixels as 120 × 40, drawn half as large
        {{{10, 10, 120, 40}, 8, surface, QColor(Qt::transparent), 0, 1}, 4},
        {{{10.5, 10.25, 120, 40}, 8, surface, edge, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        const QImage shown = painted(c.card);
        EXPECT_LE(largestDifference(shown, outlined(c.card)), c.tolerance)
            << c.card.rect.x() << "," << c.card.rect.y() << " " << c.card.rect.width() << "x" << c.card.rect.height()
            << " ratio " << c.card.ratio << " fill " << c.card.fill.name().toStdString() << " border "
            << c.card.border.name().toStdString() << " " << c.card.borderWidth << " radius " << c.card.radius;
        EXPECT_GT(largestDifference(shown, canvas(c.card.ratio)), 100);
    }
}

}  // namespace
