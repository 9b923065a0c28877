#pragma once

#include "Tolva/QuitFlow.h"

// Shows a quit alert as an application-modal message box and waits for the answer.
QuitAlert::Answer presentQuitAlert(const QuitAlert& alert);
