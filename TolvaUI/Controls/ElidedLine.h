#pragma once

#include <QFontMetricsF>
#include <QString>

// Text on one line cut at its end to the room, an ellipsis where it was cut. A line of hundreds
// of kilobytes (a commit message without a break) is measured no further than the room could
// show, at a point a character at the least.
QString elidedLine(const QString& text, const QFontMetricsF& metrics, double room);
