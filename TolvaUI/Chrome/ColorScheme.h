#pragma once

#include <QPalette>

#include <optional>

// The preferred colour scheme: the palette of a dark or a light window, or the system's own
// when none is preferred.
namespace ColorScheme {

QPalette palette(bool dark);
// Makes the scheme the application's palette, so every window, dialog, menu and scroll bar
// follows it; none gives back the system's palette.
void apply(std::optional<bool> dark);

}  // namespace ColorScheme
