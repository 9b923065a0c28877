#pragma once

#include "Projects/Sidebar/SidebarConfirmations.h"
#include "Projects/Sidebar/SidebarMenus.h"

#include <functional>

class QMenu;

// Adds the entries to the menu; choosing one hands its command to `perform`. An entry
// whose command `canPerform` refuses shows disabled.
void fillSidebarMenu(QMenu& menu, const SidebarMenu& entries, const std::function<void(const SidebarCommand&)>& perform,
                     const std::function<bool(const SidebarCommand&)>& canPerform);

// The alert as the presenter shows it; a rename alert's field starts with `fieldText`.
Alert presentable(const SidebarAlert& alert, const QString& fieldText = {});
