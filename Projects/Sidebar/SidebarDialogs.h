#pragma once

#include "Projects/Sidebar/SidebarConfirmations.h"
#include "Projects/Sidebar/SidebarMenus.h"

#include <functional>

class QDialog;
class QMenu;
class QMessageBox;
class QWidget;

// Adds the entries to the menu; choosing one hands its command to `perform`. An entry
// whose command `canPerform` refuses shows disabled.
void fillSidebarMenu(QMenu& menu, const SidebarMenu& entries,
                     const std::function<void(const SidebarCommand&)>& perform,
                     const std::function<bool(const SidebarCommand&)>& canPerform);

// A window-modal alert that deletes itself once closed; `chosen` gets the index of the
// button pressed.
QMessageBox* presentSidebarAlert(QWidget* parent, const SidebarAlert& alert, std::function<void(qsizetype button)> chosen);

// A rename alert with its field holding `draft`; `renamed` gets the text when the first
// button is chosen.
QDialog* presentSidebarRename(QWidget* parent, const SidebarAlert& alert, const QString& draft,
                              std::function<void(const QString& name)> renamed);
