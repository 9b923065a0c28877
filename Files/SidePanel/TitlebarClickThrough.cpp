/*
 * Watches mouse events through a monitor instead of receiving them, and takes those of a left
 * press that lands on it over empty band space. startMonitoring() routes events to intercepts(),
 * which asks takesPress() about a press and keeps isTracking_ set until the release. The monitor
 * lives while the widget has a parent, unless stopTracking() ends it sooner.
 */
#include "Files/SidePanel/TitlebarClickThrough.h"

#include "TolvaUI/Chrome/TitlebarDoubleClick.h"

#include <QMouseEvent>
#include <QPointer>

ClickThroughView::ClickThroughView(std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Virtual calls don't reach event() while the base constructor sets the parent, so the first
    // monitor starts here.
    if (parent) startMonitoring();
}

ClickThroughView::~ClickThroughView() { stopTracking(); }

void ClickThroughView::stopTracking() {
    monitor_.reset();
    isTracking_ = false;
}

bool ClickThroughView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Each new place in a window gets a monitor of its own; out of every window, none.
    if (event->type() == QEvent::ParentChange) {
        stopTracking();
        if (parentWidget()) startMonitoring();
    }
    return handled;
}

void ClickThroughView::startMonitoring() {
    const QPointer<ClickThroughView> self = this;
    monitor_ = std::make_unique<Platform::LocalEventMonitor>(
        QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseMove},
        [self](QObject& receiver, QEvent& event) { return self && self->intercepts(receiver, event); });
}

bool ClickThroughView::intercepts(QObject& receiver, QEvent& event) {
    const auto& mouse = static_cast<QMouseEvent&>(event);
    switch (event.type()) {
    case QEvent::MouseMove: return isTracking_ && (mouse.buttons() & Qt::LeftButton);
    case QEvent::MouseButtonRelease: {
        if (mouse.button() != Qt::LeftButton) return false;
        // Read before it is cleared: only the release that ends a taken press is taken, other
        // releases pass.
        const bool taken = isTracking_;
        isTracking_ = false;
        return taken;
    }
    case QEvent::MouseButtonPress:
        if (mouse.button() != Qt::LeftButton || !takesPress(receiver, event)) return false;
        isTracking_ = true;
        if (action_) action_();
        return true;
    default: return false;
    }
}

bool ClickThroughView::takesPress(QObject& receiver, QEvent& event) const {
    const QWidget* target = qobject_cast<const QWidget*>(&receiver);
    QWidget* window = this->window();
    if (!parentWidget() || !target || target->window() != window) return false;
    if (!isVisible()) return false;
    const QPointF global = static_cast<QMouseEvent&>(event).globalPosition();
    // Tested by position, as a widget transparent to the mouse isn't the receiver itself.
    if (!rect().contains(mapFromGlobal(global).toPoint())) return false;
    const auto* band = window->findChild<TitlebarDoubleClick*>();
    if (!band) return false;
    // The point is mapped anew because the band has coordinates of its own.
    return band->isEmptyPart(band->band()->mapFromGlobal(global).toPoint());
}
