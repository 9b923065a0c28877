/*
 * Counts sample steps on a timer that arms itself again after each tick.
 */
#include "Tolva/Window/RootView.h"

// MARK: sample data

void RootView::scheduleSampleStep() {
    sampleStepTimer_ = executor_.schedule(sampleInterval, [this] {
        ++sampleStep_;
        scheduleUpdate();
        scheduleSampleStep();
    });
}
