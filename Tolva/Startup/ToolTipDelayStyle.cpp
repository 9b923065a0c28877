/*
 * Answers Qt's question about the tool-tip wake-up delay with the number in the user defaults,
 * read anew each time; a missing, non-numeric or negative value falls through to ControlStyle.
 */
#include "Tolva/Startup/ToolTipDelayStyle.h"

int ToolTipDelayStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) {
        bool isNumber = false;
        const int delay = defaults_.value(key).toInt(&isNumber);
        if (isNumber && delay >= 0) return delay;
    }
    return ControlStyle::styleHint(hint, option, widget, returnData);
}
