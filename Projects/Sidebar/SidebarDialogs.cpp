/*
 * Turns the sidebar's menu entries and alerts into a Qt menu and the presenter's alert, going into
 * submenus with the same two callbacks.
 */
#include "Projects/Sidebar/SidebarDialogs.h"

#include <QMenu>

void fillSidebarMenu(QMenu& menu, const SidebarMenu& entries, const std::function<void(const SidebarCommand&)>& perform,
                     const std::function<bool(const SidebarCommand&)>& canPerform) {
    for (const SidebarMenuEntry& entry : entries) {
        if (entry.isDivider()) {
            menu.addSeparator();
        } else if (!entry.submenu.isEmpty()) {
            fillSidebarMenu(*menu.addMenu(entry.title), entry.submenu, perform, canPerform);
        } else {
            QAction* action = menu.addAction(entry.title);
            // An entry without a command is disabled without asking canPerform, whose answer is
            // taken when the menu is filled.
            action->setEnabled(entry.command && canPerform(*entry.command));
            // The lambda copies the callback and the command, because a click comes after these
            // references may have ended.
            if (entry.command)
                QObject::connect(action, &QAction::triggered, &menu,
                                 [perform, command = *entry.command] { perform(command); });
        }
    }
}

Alert presentable(const SidebarAlert& alert, const QString& fieldText) {
    return {alert.title, alert.message, alert.buttons, {}, alert.fieldPlaceholder, fieldText};
}
