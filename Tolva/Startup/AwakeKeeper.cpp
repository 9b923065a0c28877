/*
 * Keeps the inhibitor in step with the stored keep-awake setting.
 */
#include "Tolva/Startup/AwakeKeeper.h"

#include "Platform/UserDefaults.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaCore/TolvaLog.h"

AwakeKeeper::AwakeKeeper(Platform::UserDefaults& defaults, QDBusConnection bus, QObject* parent)
    : QObject(parent), defaults_(defaults), inhibitor_(std::move(bus), QStringLiteral("Tolva"), TolvaLog::app()) {
    // A change made on another thread arrives queued, on this one.
    connect(&defaults_, &Platform::UserDefaults::changed, this, &AwakeKeeper::update);
    // The signal reports only later changes, so the value already stored is applied here.
    update();
}

void AwakeKeeper::update() {
    const bool on = KeepAwake::isEnabled(defaults_);
    // Acts only when the setting and the inhibitor disagree, so unrelated changes to the defaults
    // neither begin it twice nor end it.
    if (on && !inhibitor_.isActive()) inhibitor_.begin(reason);
    if (!on && inhibitor_.isActive()) inhibitor_.end();
}
