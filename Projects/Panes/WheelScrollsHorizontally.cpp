/*
 * Watches wheel events through a monitor and turns a vertical wheel movement over one area into a
 * signed sideways distance for the owner's callback.
 */
#include "Projects/Panes/WheelScrollsHorizontally.h"

#include <QWheelEvent>

namespace {

// What a wheel reports for one line.
constexpr double angleDeltaPerLine = 120;

}  // namespace

WheelScrollsHorizontally::WheelScrollsHorizontally(QWidget& area, std::function<void(double)> scroll)
    : area_(&area), scroll_(std::move(scroll)), monitor_({QEvent::Wheel}, [this](QObject& receiver, QEvent& event) {
          return handleWheel(static_cast<const QWidget&>(receiver), static_cast<const QWheelEvent&>(event));
      }) {}

bool WheelScrollsHorizontally::handleWheel(const QWidget& receiver, const QWheelEvent& event) const {
    if (!area_ || !area_->isVisible() || receiver.window() != area_->window()) return false;
    if (!event.pixelDelta().isNull()) return false;
    if (event.angleDelta().x() != 0 || event.angleDelta().y() == 0) return false;
    if (!area_->rect().contains(area_->mapFromGlobal(event.globalPosition()).toPoint())) return false;
    // One click away from the user, an angle of 120, gives -40 * 120 / 120 = -40; a finer step of
    // 60 gives -20.
    scroll_(-pointsPerLine * event.angleDelta().y() / angleDeltaPerLine);
    return true;
}
