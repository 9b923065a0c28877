#pragma once

#include "Platform/Desktop/DesktopSettings.h"

#include <QString>

#include <optional>

namespace Platform {

// Set by the test.
class FakeDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    using DesktopSettings::DesktopSettings;

    bool reducesMotion() const override { return reducesMotion_; }
    std::optional<QString> titlebarDoubleClickAction() const override { return titlebarAction_; }
    std::optional<bool> prefersDark() const override { return prefersDark_; }

    void setReducesMotion(bool reduces);
    void setTitlebarDoubleClickAction(std::optional<QString> action) { titlebarAction_ = std::move(action); }
    void setPrefersDark(std::optional<bool> dark);

private:
    bool reducesMotion_ = false;
    std::optional<QString> titlebarAction_;
    std::optional<bool> prefersDark_;
};

}  // namespace Platform
