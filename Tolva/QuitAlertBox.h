#pragma once

#include "Tolva/QuitFlow.h"

#include <QMessageBox>

#include <functional>
#include <memory>

// Shows a quit alert and waits for the answer: an application-modal message box, unless a
// test put a scripted presenter in its place.
QuitAlert::Answer presentQuitAlert(const QuitAlert& alert);

// The message box for the alert: its buttons in order, the first the default one and the
// last the one Escape presses, and the suppression check box when the alert has one.
std::unique_ptr<QMessageBox> makeQuitAlertBox(const QuitAlert& alert);

using QuitAlertPresenter = std::function<QuitAlert::Answer(const QuitAlert&)>;
// None restores the message boxes.
void setQuitAlertPresenter(QuitAlertPresenter presenter);
