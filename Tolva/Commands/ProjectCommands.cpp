/*
 * Builds the menu groups from one snapshot of the focused values, the source's answers and the
 * operations set on the command object. An operation that is absent, or whose condition fails,
 * leaves an empty function, and actionItem turns that into a disabled item. Actions capture copies
 * of the callbacks and ids, so a triggered item acts on the values its menu was built from, not on
 * what has the focus later. The groups are built independently, so passing them the same snapshot
 * keeps them in agreement.
 */
#include "Tolva/Commands/ProjectCommands.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ProjectCommands", text); }

}  // namespace

// The static is made on the first call and lasts until the program ends, so the reference a
// default-made ProjectCommands keeps stays valid.
const ProjectCommands::Source& ProjectCommands::Source::none() {
    static const Source source;
    return source;
}

// The values fill the fields by position, so this order has to follow the declaration. The last
// two have the same type: swapping them would still compile, and the close item would save.
ProjectCommands::Focused ProjectCommands::Focused::read() {
    const auto& values = Platform::FocusedValues::shared();
    return {values.value(MenuValues::selectedSessionID), values.value(MenuValues::workspaceNavigation),
            values.value(MenuValues::closeCurrentDocument), values.value(MenuValues::saveCurrentDocument)};
}

std::optional<QUuid> ProjectCommands::selectedProject(const Focused& focused) const {
    if (!focused.selectedSessionID) return std::nullopt;
    return source.projectOfSession(*focused.selectedSessionID);
}

MenuGroup ProjectCommands::newGroup(const Focused& focused) const {
    MenuGroup group;
    group << actionItem(QStringLiteral("new"), tr("New…"), QStringLiteral("⌘N"), projects.presentLauncher);

    // Starts disabled, since its action is empty. It needs both the operation and a project that
    // can take tasks.
    MenuItem newTask = actionItem(QStringLiteral("newTask"), tr("New Task…"), QStringLiteral("⇧⌘N"), {});
    if (projects.presentNewTask && source.hasTaskProjects()) {
        newTask.enabled = true;
        // Worked out when the menu is built. With no project for the selection the item stays
        // enabled and the operation is given none.
        const auto project = selectedProject(focused);
        newTask.action = [present = projects.presentNewTask, project] { present(project); };
    }
    group << newTask;

    std::function<void()> newTerminal;
    // The wrapper is made only around a present operation: a lambda around an empty function
    // counts as an action itself, so the item would look enabled and throw when run. With no
    // selected session, beside is passed on as none.
    if (projects.newTerminal)
        newTerminal = [create = projects.newTerminal, beside = focused.selectedSessionID] { create(beside); };
    group << actionItem(QStringLiteral("newTerminal"), tr("New Terminal"), QStringLiteral("⌘T"), newTerminal);

    std::function<void()> right, below;
    if (focused.navigation && focused.navigation->splitWithNewTerminal) {
        // Copied out of the snapshot, because the actions may run after focused is gone.
        const auto split = focused.navigation->splitWithNewTerminal;
        right = [split] { split(PaneEdge::trailing); };
        below = [split] { split(PaneEdge::bottom); };
    }
    group << actionItem(QStringLiteral("splitRight"), tr("New Terminal on the Right"), QStringLiteral("⌘D"), right)
          << actionItem(QStringLiteral("splitBelow"), tr("New Terminal Below"), QStringLiteral("⇧⌘D"), below)
          << actionItem(QStringLiteral("addProject"), tr("Add Project…"), QStringLiteral("⌘O"),
                        projects.presentAddProject)
          << actionItem(QStringLiteral("searchSidebar"), tr("Search Sidebar"), QStringLiteral("⌘J"),
                        projects.requestSearch);
    return group;
}

MenuGroup ProjectCommands::saveGroup(const Focused& focused) const {
    MenuGroup group;
    group << actionItem(QStringLiteral("save"), tr("Save"), QStringLiteral("⌘S"),
                        focused.saveCurrentDocument ? focused.saveCurrentDocument->perform : nullptr);
    const bool unsaved = source.hasUnsaved();
    group << actionItem(QStringLiteral("saveAll"), tr("Save All"), QStringLiteral("⌥⌘S"),
                        unsaved ? documents.saveAll : nullptr);
    group << MenuItem::separator();

    // True only when a session is selected and the source knows its project, so the dereferences
    // of selectedSessionID in rename and close have a value.
    const bool hasSession = selectedProject(focused).has_value();
    std::function<void()> rename;
    if (hasSession && projects.requestRename)
        rename = [request = projects.requestRename, id = *focused.selectedSessionID] { request(id); };
    group << actionItem(QStringLiteral("rename"), tr("Rename Terminal…"), {}, rename);
    group << MenuItem::separator();

    // One ⌘W item: the first case that applies decides.
    if (focused.closeCurrentDocument && focused.closeCurrentDocument->perform) {
        // A document action without a perform function does not count and falls through to the
        // next case. The id is the same in each case, so the item stays one item while its title
        // and action change.
        group << actionItem(QStringLiteral("close"), tr("Close Tab"), QStringLiteral("⌘W"),
                            focused.closeCurrentDocument->perform);
    } else if (focused.navigation && focused.navigation->guest) {
        // A guest without dismiss leaves the item disabled; it does not fall back to closing a
        // terminal.
        const auto& guest = *focused.navigation->guest;
        group << actionItem(QStringLiteral("close"), tr("Return to ") + guest.origin, QStringLiteral("⌘W"),
                            guest.dismiss);
    } else {
        std::function<void()> close;
        // Asks to close a set of one, not yet confirmed.
        if (hasSession && projects.requestClose)
            close = [request = projects.requestClose, id = *focused.selectedSessionID] { request({id}, false); };
        group << actionItem(QStringLiteral("close"), tr("Close Terminal"), QStringLiteral("⌘W"), close);
    }
    group << actionItem(QStringLiteral("closeWindow"), tr("Close Window"), QStringLiteral("⇧⌘W"), closeWindow);
    return group;
}

MenuGroup ProjectCommands::windowGroup(const Focused& focused) const {
    MenuGroup group;
    const auto& navigation = focused.navigation;
    std::function<void()> previousTab, nextTab, previousPane, nextPane;
    // Stepping needs somewhere to go: with one tab both functions stay empty and both items are
    // disabled. The argument is the step, -1 back and 1 forward.
    if (navigation && navigation->tabCount >= 2 && navigation->selectAdjacentTab) {
        previousTab = [select = navigation->selectAdjacentTab] { select(-1); };
        nextTab = [select = navigation->selectAdjacentTab] { select(1); };
    }
    if (navigation && navigation->paneCount >= 2 && navigation->selectAdjacentPane) {
        previousPane = [select = navigation->selectAdjacentPane] { select(-1); };
        nextPane = [select = navigation->selectAdjacentPane] { select(1); };
    }
    group << actionItem(QStringLiteral("previousTab"), tr("Show Previous Tab"), QStringLiteral("⇧⌘["), previousTab)
          << actionItem(QStringLiteral("nextTab"), tr("Show Next Tab"), QStringLiteral("⇧⌘]"), nextTab)
          << actionItem(QStringLiteral("previousPane"), tr("Select Previous Pane"), QStringLiteral("⌘["), previousPane)
          << actionItem(QStringLiteral("nextPane"), tr("Select Next Pane"), QStringLiteral("⌘]"), nextPane)
          << MenuItem::separator();
    if (navigation) {
        // Nine at most, as the keys are single digits: position 0 gets ⌘1 and position 8 gets ⌘9.
        // Of twelve workspaces the last three have no item here; a shorter list is taken whole.
        const auto entries = navigation->workspaces.mid(0, 9);
        for (qsizetype position = 0; position < entries.size(); ++position) {
            const auto& entry = entries[position];
            // Titles are the user's own, not looked up.
            MenuItem item{QStringLiteral("workspace:") + entry.id.toString(QUuid::WithoutBraces),
                          entry.title,
                          QStringLiteral("⌘") + QString::number(position + 1),
                          true,
                          navigation->selectedWorkspace == entry.id,
                          {}};
            if (navigation->selectWorkspace)
                item.action = [select = navigation->selectWorkspace, id = entry.id] { select(id); };
            group << item;
        }
    }
    group << MenuItem::separator();
    return group;
}
