#pragma once

#include "Platform/Desktop/LocalEventMonitor.h"

#include <QWidget>

#include <functional>
#include <memory>

// A see-through widget behind a control in the window's title band. A left press inside it
// that the band would otherwise count as its own empty space runs the action, and that press,
// its drags and its release go no further. Presses anywhere else pass untouched; the widget
// itself never receives mouse events.
class ClickThroughView final : public QWidget {
    Q_OBJECT
public:
    explicit ClickThroughView(std::function<void()> action = {}, QWidget* parent = nullptr);
    ~ClickThroughView() override;

    // Removes the event monitor, if any, and ends a taken press.
    void stopTracking();
    bool isMonitoring() const { return monitor_ != nullptr; }
    bool isTracking() const { return isTracking_; }
    // Whether the event, delivered to the receiver, is taken.
    bool intercepts(QObject& receiver, QEvent& event);

protected:
    bool event(QEvent* event) override;

private:
    bool takesPress(QObject& receiver, QEvent& event) const;
    void startMonitoring();

    std::function<void()> action_;
    std::unique_ptr<Platform::LocalEventMonitor> monitor_;
    bool isTracking_ = false;
};
