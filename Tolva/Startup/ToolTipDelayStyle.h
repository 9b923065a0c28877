#pragma once

#include "Platform/UserDefaults.h"
#include "TolvaUI/Controls/ControlStyle.h"

// The controls' style with the tool-tip delay of the user defaults ("NSInitialToolTipDelay",
// in milliseconds).
class ToolTipDelayStyle : public ControlStyle {
public:
    static inline const QString key = QStringLiteral("NSInitialToolTipDelay");

    explicit ToolTipDelayStyle(const Platform::UserDefaults& defaults) : defaults_(defaults) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

private:
    const Platform::UserDefaults& defaults_;
};
