/*
 * Keeps one delayed action pending while the set of shown indicators is not empty: attaching the
 * first schedules it, and each tick asks for repaints and schedules the next. The set holds plain
 * pointers that tick calls through, so an indicator must be detached before it is destroyed.
 */
#include "TolvaUI/Indicators/IndicatorClock.h"

#include "TolvaUI/Style.h"

#include <QWidget>

IndicatorClock::IndicatorClock(Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), executor_(executor) {}

IndicatorClock::~IndicatorClock() { pending_.cancel(); }

IndicatorClock& IndicatorClock::shared() {
    static IndicatorClock* const clock =
        new IndicatorClock(Platform::MainExecutor::main());  // lives as long as the program
    return *clock;
}

double IndicatorClock::seconds() const {
    return std::chrono::duration<double>(executor_.now().time_since_epoch()).count();
}

void IndicatorClock::attach(QWidget* indicator) {
    shown_.insert(indicator);
    // A tick already pending serves the newcomer too, so there is never a second chain.
    if (!pending_.isPending()) scheduleTick();
}

void IndicatorClock::detach(QWidget* indicator) {
    shown_.remove(indicator);
    if (shown_.isEmpty()) pending_.cancel();
}

void IndicatorClock::scheduleTick() {
    pending_ = executor_.schedule(std::chrono::milliseconds(Style::Indicator::tickInterval), [this] { tick(); });
}

void IndicatorClock::tick() {
    ++ticks_;
    for (QWidget* indicator : std::as_const(shown_)) indicator->update();
    if (!shown_.isEmpty()) scheduleTick();
}
