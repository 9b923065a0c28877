/*
 * Stands in for the desktop's settings: the getters read plain members, and a setter stores before
 * it emits, so a slot that reads back sees the new value.
 */
#pragma once

#include "Platform/Desktop/DesktopSettings.h"

#include <QString>

#include <optional>

namespace Platform {

// Set by the test. Header only and without a meta-object of its own: it adds no signals.
class FakeDesktopSettings final : public DesktopSettings {
public:
    using DesktopSettings::DesktopSettings;

    bool reducesMotion() const override { return reducesMotion_; }
    std::optional<QString> titlebarDoubleClickAction() const override { return titlebarAction_; }
    std::optional<bool> prefersDark() const override { return prefersDark_; }

    void setReducesMotion(bool reduces) {
        if (reduces == reducesMotion_) return;
        reducesMotion_ = reduces;
        emit reducesMotionChanged();
    }
    // Emits nothing, so the new action is seen only by whoever asks again.
    void setTitlebarDoubleClickAction(std::optional<QString> action) { titlebarAction_ = std::move(action); }
    void setPrefersDark(std::optional<bool> dark) {
        if (dark == prefersDark_) return;
        prefersDark_ = dark;
        emit colorSchemeChanged();
    }

private:
    bool reducesMotion_ = false;
    std::optional<QString> titlebarAction_;
    // Empty means no preference stated, which is not false: going from empty to false emits.
    std::optional<bool> prefersDark_;
};

}  // namespace Platform
