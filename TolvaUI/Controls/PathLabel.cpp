/*
 * Keeps the shortened path in shown_ and elides it anew at each resize, so a widened label regains
 * what was cut.
 */
#include "TolvaUI/Controls/PathLabel.h"
#include "TolvaUI/Controls/PlainToolTip.h"

#include <QDir>

PathLabel::PathLabel(const QString& path, QWidget* parent) : QLabel(parent), shown_(abbreviated(path)) {
    setToolTip(plainToolTip(path));
    setTextFormat(Qt::PlainText);
    fit();
}

QString PathLabel::abbreviated(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The added slash keeps siblings out: with home /home/me, /home/me/a becomes ~/a but
    // /home/melon/a stays whole.
    if (home != QStringLiteral("/") && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QSize PathLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

// Measures shown_, not the elided text, so a cut label still asks for its full width.
QSize PathLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(shown_), QLabel::sizeHint().height()}; }

void PathLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void PathLabel::fit() {
    // The start and the last components stay readable.
    setText(fontMetrics().elidedText(shown_, Qt::ElideMiddle, width()));
}
