#pragma once

#include "Tolva/Commands/MenuItem.h"

class AppUpdater;

// The application menu's "Check for Updates…", only in a build that can update itself.
namespace UpdateCommands {

MenuGroup group(AppUpdater& updater);

}  // namespace UpdateCommands
