/*
 * Holds what a test states about the desktop and signals only real changes: setting the value
 * already held emits nothing.
 */
#include "TestSupport/FakeDesktopSettings.h"

namespace Platform {

void FakeDesktopSettings::setReducesMotion(bool reduces) {
    if (reduces == reducesMotion_) return;
    reducesMotion_ = reduces;
    emit reducesMotionChanged();
}

void FakeDesktopSettings::setPrefersDark(std::optional<bool> dark) {
    if (dark == prefersDark_) return;
    prefersDark_ = dark;
    emit colorSchemeChanged();
}

}  // namespace Platform
