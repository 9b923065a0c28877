#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QObject>
#include <QSet>

class QWidget;

// The one tick that moves every visible activity indicator. It runs only while at least
// one indicator is shown, and every indicator takes its phase from the same clock, so
// dots breathe in step however late they appeared.
class IndicatorClock final : public QObject {
    Q_OBJECT
public:
    explicit IndicatorClock(Platform::MainExecutor& executor, QObject* parent = nullptr);
    ~IndicatorClock() override;
    // Over the main executor.
    static IndicatorClock& shared();

    // Seconds on the executor's clock.
    double seconds() const;
    // An indicator that is shown; the tick stops once none is.
    void attach(QWidget* indicator);
    void detach(QWidget* indicator);
    bool isTicking() const { return pending_.isPending(); }
    // Ticks so far, for measuring.
    quint64 tickCount() const { return ticks_; }

private:
    void scheduleTick();
    void tick();

    Platform::MainExecutor& executor_;
    QSet<QWidget*> shown_;
    Platform::ScheduledAction pending_;
    quint64 ticks_ = 0;
};
