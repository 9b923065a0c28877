/*
 * Wraps a widget's paint event in two painting steps, using an event filter that delivers the
 * event to the widget itself in between.
 */
#include "TolvaUI/Controls/PaintDecorator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

PaintDecorator::PaintDecorator(QWidget& widget) : QObject(&widget), widget_(widget) {
    widget_.installEventFilter(this);
}

bool PaintDecorator::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &widget_) return false;
    watch(event);
    if (event->type() != QEvent::Paint) return false;
    {
        // The block ends this painter before the widget opens its own.
        QPainter behind(&widget_);
        behind.setRenderHint(QPainter::Antialiasing);
        paintBehind(behind);
    }
    // The widget paints itself in between, then what goes over it.
    widget_.removeEventFilter(this);
    // Sent with the filter removed, or it would come straight back here.
    QCoreApplication::sendEvent(&widget_, event);
    widget_.installEventFilter(this);
    QPainter over(&widget_);
    over.setRenderHint(QPainter::Antialiasing);
    paintOver(over);
    // The widget has already painted, so the event stops here.
    return true;
}
