#pragma once

#include <QPalette>

#include <optional>

class QWidget;

// The window's preferred colour scheme: the palette of a dark or a light window, or the
// system's own when none is preferred.
namespace ColorScheme {

QPalette palette(bool dark);
// Sets the widget's palette for the scheme; none gives back the application's palette.
void apply(QWidget& widget, std::optional<bool> dark);

}  // namespace ColorScheme
