#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace ControlPainting {

// The room a text needs on one line: its advance rounded up, since a text given a room a
// fraction narrower than its advance is elided.
inline int textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace ControlPainting
