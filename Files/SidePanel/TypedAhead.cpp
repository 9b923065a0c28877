/*
 * Holds back the key events of one window until an editor can take them, then hands them over and
 * deletes itself. keep() collects them. A mouse press, a call of release() or, after
 * handToNextEditor(), the focus reaching an input widget leads to deliver(), which works once: a
 * null monitor_ marks the end.
 */
#include "Files/SidePanel/TypedAhead.h"

#include <QApplication>

TypedAhead::TypedAhead(QWidget& window) : QObject(&window), window_(window) {
    monitor_ = std::make_unique<Platform::LocalEventMonitor>(
        QList<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease, QEvent::MouseButtonPress},
        [this](QObject& receiver, QEvent& event) { return keep(receiver, event); });
}

TypedAhead::~TypedAhead() { QObject::disconnect(focus_); }

bool TypedAhead::keep(QObject& receiver, QEvent& event) {
    const auto* widget = qobject_cast<QWidget*>(&receiver);
    if (!monitor_ || !widget || widget->window() != &window_) return false;
    if (event.type() == QEvent::MouseButtonPress) {
        // The user went elsewhere: the keys go where they would have gone.
        release();
        return false;
    }
    return kept_.keep(static_cast<const QKeyEvent&>(event));
}

void TypedAhead::handToNextEditor() {
    if (!monitor_ || focus_) return;
    focus_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == &window_ && now->testAttribute(Qt::WA_InputMethodEnabled)) deliver(now);
    });
}

void TypedAhead::release() { deliver(QApplication::focusWidget()); }

void TypedAhead::deliver(QWidget* target) {
    if (!monitor_) return;
    QObject::disconnect(focus_);
    // The monitor goes first, so that the delivered keys aren't caught and kept again.
    monitor_.reset();
    kept_.deliver(target);
    // Deferred, since deliver() can run inside this object's own callbacks.
    deleteLater();
}
