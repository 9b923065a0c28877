#pragma once

#include "Platform/Desktop/LocalEventMonitor.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QWheelEvent;

// Turns a plain mouse wheel's vertical clicks over a sideways-scrolling area into a
// sideways scroll of 40 points a line, handed to its owner; the event then goes no further.
// Trackpads (pixel deltas) and tilting wheels pass untouched, as do clicks.
class WheelScrollsHorizontally {
public:
    static constexpr double pointsPerLine = 40;

    WheelScrollsHorizontally(QWidget& area, std::function<void(double)> scroll);

    // Whether the event is taken (and `scroll` called): only over the area, in its window.
    bool handleWheel(const QWidget& receiver, const QWheelEvent& event) const;

private:
    QPointer<QWidget> area_;
    std::function<void(double)> scroll_;
    Platform::LocalEventMonitor monitor_;
};
