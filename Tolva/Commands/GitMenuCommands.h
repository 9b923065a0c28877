#pragma once

#include "Tolva/Commands/MenuItem.h"
#include "TolvaCore/MenuValues.h"

#include <optional>

// The "Git" menu over the git actions the focused main window publishes.
namespace GitMenuCommands {

MenuGroup items(const std::optional<GitMenuActions>& actions);

}  // namespace GitMenuCommands
