/*
 * Turns a list of keys into cap texts once, at construction, and draws them as rounded boxes in a
 * row. The size hint and the painting share the same cap rectangles, so the fixed-size widget is
 * as wide as what it draws.
 */
#include "TolvaUI/Controls/KeyHint.h"

#include "Platform/Desktop/KeyEquivalents.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace ControlPainting;
namespace Metrics = Style::KeyHint;

KeyHint::KeyHint(const QStringList& keys, QWidget* parent) : QWidget(parent), caps_(caps(keys)) {
    setFont(designFont(font(), Metrics::pointSize, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(caps_.join(QString()));
}

QStringList KeyHint::caps(const QStringList& keys) {
    const QString written = keys.join(QString());
    const QString shown = Platform::KeyEquivalents::hint(written);
    // When the platform's hint equals the joined keys, the list given already holds one text per
    // cap and needs no splitting.
    if (shown == written) return keys;
    // "Ctrl+Shift+N" as caps; a plus key ends the text in "++".
    QStringList parts = shown.split(QLatin1Char('+'));
    // "Ctrl++" splits into "Ctrl" and two empty parts; dropping one and turning the other into "+"
    // leaves the caps "Ctrl" and "+".
    if (shown.endsWith(QStringLiteral("++"))) {
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    return parts;
}

QList<QRectF> KeyHint::capRects() const {
    const QFontMetricsF metrics(font());
    QList<QRectF> rects;
    qreal x = 0;
    for (const QString& cap : caps_) {
        // A short text such as a single letter still gets a square cap; a longer one widens it.
        const qreal width = std::max<qreal>(Metrics::capSize, metrics.horizontalAdvance(cap) + 2 * Metrics::capPadding);
        rects.append(QRectF(x, 0, width, Metrics::capSize));
        x += width + Metrics::spacing;
    }
    return rects;
}

QSize KeyHint::sizeHint() const {
    const QList<QRectF> rects = capRects();
    if (rects.isEmpty()) return {0, 0};
    // Rounded up so the last cap is not cut at a fraction of a pixel.
    return {int(std::ceil(rects.last().right())), Metrics::capSize};
}

QSize KeyHint::minimumSizeHint() const { return sizeHint(); }

void KeyHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Ink ink = ViewEnvironment::ink(*this);
    const QColor fill = withOpacity(ink.primary, Style::Ink::systemQuaternary * Metrics::fill);
    const QList<QRectF> rects = capRects();
    const qreal top = (height() - Metrics::capSize) / 2.0;
    painter.setPen(ink.secondary);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF cap = rects[i].translated(0, top);
        fillRounded(painter, cap, Metrics::radius, fill);
        painter.drawText(cap, Qt::AlignCenter, caps_[i]);
    }
}
