#pragma once

#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPalette>

class QWidget;

// Keeps one colour role of a widget at a level of the ink around it: once the widget has its
// place in a window, and again whenever the ink or the palette above it changes, so a colour
// is never the one of the moment the widget was made.
namespace InkTint {

void apply(QWidget& widget, InkLevel level, QPalette::ColorRole role = QPalette::WindowText);

}  // namespace InkTint
