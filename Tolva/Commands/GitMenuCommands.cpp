/*
 * Lays out one fixed list of git items and takes each action from the published set. With nothing
 * published the same list comes back over a default set, so the menu keeps its shape when the
 * focus moves between windows.
 */
#include "Tolva/Commands/GitMenuCommands.h"

#include <QCoreApplication>

namespace GitMenuCommands {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("GitMenuCommands", text); }

}  // namespace

MenuGroup items(const std::optional<GitMenuActions>& actions) {
    const GitMenuActions none;
    // The fallback is a named local, so the reference stays valid until the list is built.
    const GitMenuActions& a = actions ? *actions : none;
    // An item given {} as its key has no shortcut and is reached through the menu alone.
    return {
        actionItem(QStringLiteral("commit"), tr("Commit…"), {}, a.commit),
        actionItem(QStringLiteral("push"), tr("Push…"), QStringLiteral("⇧⌘K"), a.push),
        actionItem(QStringLiteral("update"), tr("Update Project…"), QStringLiteral("⇧⌘T"), a.update),
        actionItem(QStringLiteral("fetch"), tr("Fetch"), {}, a.fetch),
        MenuItem::separator(),
        actionItem(QStringLiteral("rollback"), tr("Rollback…"), QStringLiteral("⌥⌘Z"), a.rollback),
        MenuItem::separator(),
        actionItem(QStringLiteral("newBranch"), tr("New Branch…"), {}, a.newBranch),
        actionItem(QStringLiteral("checkoutRevision"), tr("Checkout Tag or Revision…"), {}, a.checkoutRevision),
        MenuItem::separator(),
        actionItem(QStringLiteral("showLog"), tr("Show Git Log"), QStringLiteral("⇧⌘L"), a.showLog),
        actionItem(QStringLiteral("showHistory"), tr("Show History for Current File"), {}, a.showHistory),
    };
}

}  // namespace GitMenuCommands
