/*
 * Translates a quit alert into the presenter's own type, and the presenter's answer back into the
 * index and check box state that the quit flow reads.
 */
#include "Tolva/QuitAlertBox.h"

Alert presentable(const QuitAlert& alert) {
    QList<AlertButton> buttons;
    for (const QString& title : alert.buttons) buttons << AlertButton{title, AlertButton::Role::plain};
    // Three titles become default, plain and cancel; a single title is only the default.
    if (buttons.size() > 1) buttons.last().role = AlertButton::Role::cancel;
    if (!buttons.isEmpty()) buttons.first().role = AlertButton::Role::defaultAction;
    return {alert.message, alert.informativeText, buttons, alert.suppression, std::nullopt, {}};
}

QuitAlert::Answer presentQuitAlert(const QuitAlert& alert) {
    const AlertAnswer answer = AlertPresenter::ask(presentable(alert));
    return {int(answer.button), answer.suppressed};
}
