#pragma once

#include "Tolva/QuitFlow.h"

#include <functional>

// Shows a quit alert and waits for the answer: an application-modal message box, unless a
// test put a scripted presenter in its place.
QuitAlert::Answer presentQuitAlert(const QuitAlert& alert);

using QuitAlertPresenter = std::function<QuitAlert::Answer(const QuitAlert&)>;
// None restores the message boxes.
void setQuitAlertPresenter(QuitAlertPresenter presenter);
