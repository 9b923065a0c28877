#pragma once

#include "TolvaUI/Controls/HoverTracked.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

class InterfaceStyle;

// The small on/off switch of settings. Its tint is fixed, or follows the interface
// style's switch tint; without a tint it takes the platform accent.
class SettingsSwitch final : public HoverTracked<QAbstractButton> {
    Q_OBJECT
public:
    SettingsSwitch(std::optional<QColor> tint, QWidget* parent = nullptr);
    // Tinted with settingsSwitchTint(style), repainting when the style changes.
    SettingsSwitch(const InterfaceStyle& style, QWidget* parent = nullptr);

    void setTint(std::optional<QColor> tint);
    bool followsStyle() const { return style_ != nullptr; }
    std::optional<QColor> tint() const;
    // The colour of the track when on.
    QColor onColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const InterfaceStyle* style_ = nullptr;
    std::optional<QColor> tint_;
};
