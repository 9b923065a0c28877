/*
 * Watches a title band's mouse events and turns a left double click on an empty part into zoom,
 * minimise or nothing. The double click passes the checks on button, modifiers, window and
 * position before the desktop's setting is read. Once it has acted, a tracking flag makes the
 * filter swallow the moves and the release that follow, so the band does not handle the rest of a
 * gesture already used.
 */
#include "TolvaUI/Chrome/TitlebarDoubleClick.h"

#include "Platform/Desktop/DesktopSettings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace {

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

}  // namespace

TitlebarDoubleClick::TitlebarDoubleClick(QWidget* band, Platform::DesktopSettings& desktop)
    : QObject(band), band_(band), desktop_(desktop) {
    band_->installEventFilter(this);
}

TitlebarDoubleClick::Action TitlebarDoubleClick::action(const std::optional<QString>& desktopAction) {
    // An absent setting equals neither name, so it zooms like an unknown one.
    if (desktopAction == QStringLiteral("minimize")) return Action::minimize;
    if (desktopAction == QStringLiteral("none")) return Action::nothing;
    return Action::zoom;
}

bool TitlebarDoubleClick::isEmptyPart(QPoint position) const {
    const QWidget* window = band_->window();
    if (window->isFullScreen() || !band_->rect().contains(position)) return false;
    // Controls, and widgets that take titlebar clicks themselves, keep their clicks.
    for (const QWidget* hit = band_->childAt(position); hit && hit != band_; hit = hit->parentWidget()) {
        if (isControl(hit) || hit->property(handlesClicksProperty).toBool()) return false;
    }
    return true;
}

bool TitlebarDoubleClick::eventFilter(QObject* watched, QEvent* event) {
    if (watched != band_) return false;
    switch (event->type()) {
    case QEvent::MouseMove: return isTracking_;
    case QEvent::MouseButtonRelease: {
        const bool consumed = isTracking_;
        isTracking_ = false;
        return consumed;
    }
    // A new press ends any tracking left over from a release that never arrived.
    case QEvent::MouseButtonPress: isTracking_ = false; return false;
    case QEvent::MouseButtonDblClick: {
        isTracking_ = false;
        const auto* click = static_cast<QMouseEvent*>(event);
        QWidget* window = band_->window();
        const Qt::KeyboardModifiers modifiers =
            Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (!isActive_ || click->button() != Qt::LeftButton || (click->modifiers() & modifiers) ||
            !window->isActiveWindow() || !isEmptyPart(click->position().toPoint()))
            return false;
        // Read at every double click: the user may change it at any time.
        const Action chosen = action(desktop_.titlebarDoubleClickAction());
        if (chosen == Action::nothing) return false;
        // Set before the window changes state, so events that the change brings about already find
        // it.
        isTracking_ = true;
        if (chosen == Action::minimize)
            window->showMinimized();
        else
            window->setWindowState(window->windowState() ^ Qt::WindowMaximized);
        return true;
    }
    default: return false;
    }
}
