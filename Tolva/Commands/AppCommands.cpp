/*
 * Builds groups of menu items, each carrying its action as a function. The text commands look up
 * the focused widget when they are chosen, while the find group looks up its bar when the items
 * are built and holds it weakly. Both quit items end in the same termination request.
 */
#include "Tolva/Commands/AppCommands.h"

#include "Platform/Process/Termination.h"
#include "Terminal/Surface/TerminalSurfaceView.h"
#include "Tolva/Commands/MenuBar.h"
#include "Tolva/QuitFlow.h"
#include "TolvaUI/Controls/FindBar.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace AppCommands {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AppCommands", text); }

void quit() { Platform::Termination::shared().request(Platform::Termination::Source::user); }

// Text widgets offer these as slots; a terminal has copy, paste and select all.
MenuItem editing(const char* id, const char* title, const char* key) {
    // The id doubles as the name of the slot to invoke, so it must match the widget's slot
    // exactly, as "selectAll" does.
    return {QString::fromLatin1(id), tr(title), QString::fromUtf8(key), true, std::nullopt, [slot = QByteArray(id)] {
                QWidget* focused = MenuBar::focusedWidget();
                if (!focused) return;
                // A terminal is handled apart and always returns here: undo, redo and cut do
                // nothing in it.
                if (auto* terminal = qobject_cast<TerminalSurfaceView*>(focused)) {
                    if (slot == "copy") terminal->copy();
                    if (slot == "paste") terminal->paste();
                    if (slot == "selectAll") terminal->selectAll();
                    return;
                }
                QMetaObject::invokeMethod(focused, slot.constData());
            }};
}

}  // namespace

MenuGroup settingsGroup(std::function<void()> openSettings) {
    return {actionItem(QStringLiteral("settings"), tr("Settings…"), QStringLiteral("⌘,"), std::move(openSettings))};
}

MenuGroup quitGroup(const QString& appName) {
    return {
        actionItem(QStringLiteral("quit"), tr("Quit ") + appName, QStringLiteral("⌘Q"), quit),
        alternateItem(QStringLiteral("quitAndStop"), tr("Quit and Stop All Terminals"), QStringLiteral("⌥⌘Q"),
                      [] {
                          // Asked before quit(), so the flow knows of the stop when the
                          // termination request arrives. Without a current flow this is a plain
                          // quit.
                          if (QuitFlow* flow = QuitFlow::current()) flow->requestStop();
                          quit();
                      }),
    };
}

MenuGroup textEditingGroup() {
    return {editing("undo", "Undo", "⌘Z"),
            editing("redo", "Redo", "⇧⌘Z"),
            MenuItem::separator(),
            editing("cut", "Cut", "⌘X"),
            editing("copy", "Copy", "⌘C"),
            editing("paste", "Paste", "⌘V"),
            editing("selectAll", "Select All", "⌘A")};
}

MenuGroup findGroup() {
    // focusedWidget() sees past an open menu to the widget that had the focus before, so opening
    // the menu from the keyboard doesn't lose the bar.
    const QPointer<FindBar> bar = FindBar::of(MenuBar::focusedWidget());
    MenuGroup items{MenuItem::separator()};
    for (const FindBar::Command& command : FindBar::commands()) {
        std::function<void()> action;
        // A command not on offer keeps its item with an empty action. The list of ids stays the
        // same, so the menu bar updates its actions in place instead of making them again.
        if (bar && bar->offers(command))
            action = [bar, run = command.run] {
                // Tested again because the bar may have been deleted since the items were built.
                if (bar) (bar.data()->*run)();
            };
        items << actionItem(command.id, command.title, command.key, std::move(action));
    }
    return items;
}

}  // namespace AppCommands
