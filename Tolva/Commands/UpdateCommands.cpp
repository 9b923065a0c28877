/*
 * Offers the update check and a separator, or nothing without a controller; the action refers to
 * the updater, which must outlive the item.
 */
#include "Tolva/Commands/UpdateCommands.h"

#include "Tolva/AppUpdater.h"

#include <QCoreApplication>

namespace UpdateCommands {

MenuGroup group(AppUpdater& updater) {
    if (!updater.controller()) return {};
    return {actionItem(QStringLiteral("checkForUpdates"),
                       QCoreApplication::translate("UpdateCommands", "Check for Updates…"), QString(),
                       [&updater] { updater.checkNow(); }),
            MenuItem::separator()};
}

}  // namespace UpdateCommands
