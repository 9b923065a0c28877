/*
 * Shortens a very long line to `room` plus 64 characters before measuring it, then elides it to
 * fit.
 */
#include "TolvaUI/Controls/ElidedLine.h"

#include <algorithm>

QString elidedLine(const QString& text, const QFontMetricsF& metrics, double room) {
    qsizetype most = qsizetype(std::max(room, 0.0)) + 64;
    if (text.size() <= most) return metrics.elidedText(text, Qt::ElideRight, room);
    // Cutting between the halves of a surrogate pair would leave a broken character.
    if (text[most - 1].isHighSurrogate()) --most;
    return metrics.elidedText(text.left(most) + u'\u2026', Qt::ElideRight, room);
}
