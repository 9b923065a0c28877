#pragma once

#include "Tolva/Commands/MenuItem.h"

#include <functional>

// The application menu's items and the text-editing commands.
namespace AppCommands {

// "Settings…", which opens or brings forward the settings window.
MenuGroup settingsGroup(std::function<void()> openSettings);
// "Quit <app>" and, in its place while Alt is held, "Quit and Stop All Terminals", which asks
// the quit flow to stop every terminal of the daemon.
MenuGroup quitGroup(const QString& appName);
// Undo, redo and the pasteboard commands of the focused widget.
MenuGroup textEditingGroup();
// Find…, Find and Replace… (where the view is editable), Find Next, Find Previous, Use
// Selection for Find and Jump to Selection of the focused text view that has a find bar;
// disabled elsewhere.
MenuGroup findGroup();

}  // namespace AppCommands
