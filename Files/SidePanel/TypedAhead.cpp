#include "Files/SidePanel/TypedAhead.h"

#include <QApplication>
#include <QPointer>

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
    const auto& key = static_cast<const QKeyEvent&>(event);
    // Shortcuts still act at once.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    kept_.push_back(std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                                                key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                                                key.isAutoRepeat(), key.count()));
    return true;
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
    monitor_.reset();
    const QPointer<QWidget> receiver = target;
    for (const auto& key : kept_)
        if (receiver) QApplication::sendEvent(receiver, key.get());
    kept_.clear();
    deleteLater();
}
