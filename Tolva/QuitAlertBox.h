#pragma once

#include "Tolva/QuitFlow.h"
#include "TolvaUI/Controls/AlertPresenter.h"

// Shows a quit alert application-modally through the alert presenter and waits for the answer.
QuitAlert::Answer presentQuitAlert(const QuitAlert& alert);

// The alert as the presenter shows it: its buttons in order, the first the default one and
// the last the one Escape and the close box press, and the suppression check box when the
// alert has one.
Alert presentable(const QuitAlert& alert);
