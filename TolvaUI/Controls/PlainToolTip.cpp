/*
 * Escapes only text that Qt would read as rich, keeping its spaces and line breaks.
 */
#include "TolvaUI/Controls/PlainToolTip.h"

#include <QTextDocument>

QString plainToolTip(const QString& text) {
    return Qt::mightBeRichText(text)
               ? QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>")
               : text;
}
