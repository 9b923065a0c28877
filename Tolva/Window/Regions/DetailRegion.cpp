/*
 * Works out what the detail column shows and what each tab in it holds, reading the window's
 * models afresh at each call and storing no result. detail() picks the overall case from the
 * linked selection, the sample data or the selected workspace; it takes the sections from the
 * sidebar's value, so that value has to be current first. For a workspace it looks the active
 * pane's selected tab up in workspaceItems(). tabContent() then sorts a single tab into document,
 * chat or terminal. The linked functions serve the documents and file links beside a linked
 * session.
 */
#include "Tolva/Window/Regions/DetailRegion.h"

#include "Agents/AgentMonitor.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/ChatsModel.h"
#include "Tolva/Window/Regions/SidebarRegion.h"
#include "Tolva/Window/RootView.h"
#include "TolvaCore/Chat/ChatTranscript.h"

#include <QApplication>
#include <QDir>

#include <algorithm>

DetailRegion::DetailRegion(RootView& root, SidebarRegion& sidebar)
    : root_(root), models_(root.models()), sidebar_(sidebar) {}

// Nothing is compared here: a listener has to call detail() and tabContent() again to learn
// whether anything is different.
void DetailRegion::refresh() { emit changed(); }

// The order of the tests is the order of precedence, and a step that finds nothing falls through
// to the next. A tab that can't be found therefore ends in welcome or noTerminal, not in an empty
// frame.
DetailRegion::Detail DetailRegion::detail() const {
    const QList<SidebarSection>& sections = sidebar_.value().sections;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    if (const auto& target = linked.selection()) {
        if (const auto shown = linked.presentation(*target))
            return {Detail::Kind::linkedSession, shown->project, shown->item, std::nullopt, std::nullopt};
        // A selection without a presentation means notConnected only while its machine is still
        // linked. Otherwise the selection is passed over and the cases below decide.
        if (linked.isLinked(target->machine)) return {Detail::Kind::notConnected, {}, {}, {}, {}};
    }
    ProjectsModel& projects = models_.projects;
    if (root_.usesSampleData()) {
        if (const auto sample = sampleSelection(sections))
            return {Detail::Kind::sample, sample->first, sample->second, std::nullopt, std::nullopt};
    } else if (const auto workspace = root_.selectedWorkspace()) {
        if (const auto owner = models_.projects.project(*workspace)) {
            const PaneLayout derived = root_.layout(*workspace);
            const auto active = derived.pane(derived.activePane);
            if (active && active->selected) {
                const QList<SidebarItem> items = workspaceItems(*workspace);
                const auto item = std::find_if(items.begin(), items.end(), [&](const SidebarItem& candidate) {
                    return candidate.id == *active->selected;
                });
                // The layout knows its tabs by id alone, so the selected id may name a session or
                // document that is no longer in the list.
                if (item != items.end()) {
                    // The frame's project is that of the context workspace, with the owner
                    // standing in when none is found. The owner is handed over as well, as
                    // workspaceProject, because the two can differ.
                    const Project frame = models_.projects.project(root_.contextWorkspace(*workspace)).value_or(*owner);
                    return {Detail::Kind::workspace, frame, *item, *workspace, *owner};
                }
            }
        }
    }
    // all_of is true for an empty list, so sample data without sections counts as nothing, just
    // like sections that are all empty.
    const bool nothing = root_.usesSampleData()
                             ? std::all_of(sections.begin(), sections.end(),
                                           [](const SidebarSection& section) { return section.items.isEmpty(); })
                             : projects.sessions().isEmpty();
    // Before the projects are loaded an empty session list proves nothing, so the welcome has to
    // wait and noTerminal is shown.
    if (projects.isLoaded() && nothing) return {Detail::Kind::welcome, {}, {}, {}, {}};
    return {Detail::Kind::noTerminal, {}, {}, {}, {}};
}

// MARK: a workspace's tabs

QList<SidebarItem> DetailRegion::workspaceItems(const QUuid& workspace) const {
    QList<SidebarItem> items = root_.items().sessionItems(workspace);
    for (const OpenDocument& document : models_.neighbours.documents->documents(workspace))
        items << root_.items().documentItem(document);
    // Guests come from the saved layout, so a workspace without one has none. Ids that guestItem()
    // can't resolve are dropped.
    if (const auto saved = root_.layouts().constFind(workspace); saved != root_.layouts().constEnd())
        for (const QUuid& guest : saved->guests)
            if (auto item = guestItem(guest, workspace)) items << *item;
    return items;
}

// Gives none for a tab without an owner, and for one this workspace owns itself: workspaceItems()
// takes those from its own sessions and documents, and they would appear twice.
std::optional<SidebarItem> DetailRegion::guestItem(const QUuid& tab, const QUuid& workspace) const {
    const auto owner = root_.items().workspace(tab);
    if (!owner || *owner == workspace) return std::nullopt;
    std::optional<SidebarItem> item;
    if (const auto session = models_.projects.session(tab))
        item = root_.items().sessionItem(*session);
    else if (const auto document = models_.neighbours.documents->document(tab))
        item = root_.items().documentItem(*document);
    if (!item) return std::nullopt;
    const auto origin = models_.projects.project(*owner);
    item->origin = origin ? std::optional(origin->name) : std::nullopt;
    return item;
}

DetailRegion::TabContent DetailRegion::tabContent(const QUuid& tab, const Project& workspaceProject) const {
    const auto owner = root_.items().workspace(tab);
    // A guest tab belongs to another workspace, so its owner's project is used for the branch
    // below; the given project only stands in when that can't be found.
    const Project shown = (owner ? models_.projects.project(*owner) : std::nullopt).value_or(workspaceProject);
    TabContent content;
    if (const auto document = models_.neighbours.documents->document(tab)) {
        content.kind = TabContent::Kind::document;
        content.document = document;
        return content;
    }
    const auto session = models_.projects.session(tab);
    // An id that is neither a document nor a session leaves with Kind::nothing.
    if (!session) return content;
    content.session = session;
    const auto activity = models_.agents.activity(session->id);
    // The chat mode alone isn't enough: without a known activity, or with an agent that has no
    // chat, the tab shows its terminal even though isChat() holds.
    if (models_.chats.isChat(session->id) && activity && supportsChat(activity->agent)) {
        content.kind = TabContent::Kind::chat;
        content.activity = activity;
        content.transcriptPath = activity->transcriptPath.value_or(QString());
        const QString folder = workingFolder(activity, session->directory);
        // Dropping a trailing slash keeps the last component from being empty: "/work/app/"
        // becomes "/work/app", whose last slash is at 5, so mid(6) gives "app". Without a slash,
        // lastIndexOf() gives -1 and mid(0) keeps the whole text.
        QString trimmed = folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder;
        content.chatFolder =
            trimmed == QDir::homePath() ? QStringLiteral("~") : trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
        if (!shown.isTerminal()) {
            // Changes are keyed by project id, and a session in a worktree has a project of its
            // own, so the lookup has to use that id to get the worktree's branch.
            const Project branchOf = root_.items().worktreeProject(*session, shown).value_or(shown);
            const QHash<QUuid, GitChanges>& changes = models_.neighbours.changes->changes();
            if (const auto found = changes.constFind(branchOf.id); found != changes.constEnd())
                content.chatBranch = found->branch;
        }
        return content;
    }
    content.kind = TabContent::Kind::terminal;
    return content;
}

// The current mode plays no part, so the switch is there in chat as well as in the terminal and
// can lead back.
bool DetailRegion::hasChatSwitch(const QUuid& tab) const {
    if (!models_.projects.session(tab)) return false;
    const auto activity = models_.agents.activity(tab);
    return activity && supportsChat(activity->agent);
}

std::optional<std::pair<Project, SidebarItem>>
DetailRegion::sampleSelection(const QList<SidebarSection>& sections) const {
    // With sample data the selected id is that of a sidebar item, so it is matched against the
    // items and not the projects.
    const auto selected = root_.selectedWorkspace();
    if (!selected) return std::nullopt;
    for (const SidebarSection& section : sections)
        for (const SidebarItem& item : section.items)
            if (item.id == *selected) return std::pair(section.project, item);
    return std::nullopt;
}

// MARK: a linked session

QList<SidebarItem> DetailRegion::linkedDocumentTabs(const WindowLinkedSessions::Presentation& shown) const {
    // These documents are filed under the linked project's id, the same id linkedLinkContext()
    // puts into its context.
    QList<SidebarItem> tabs;
    for (const OpenDocument& document : models_.neighbours.documents->documents(shown.project.id))
        tabs << root_.items().documentItem(document);
    return tabs;
}

std::optional<LinkContext> DetailRegion::linkedLinkContext(const WindowLinkedSessions::Presentation& shown) const {
    std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(shown.project);
    if (!host) return std::nullopt;
    // The session's folder, or the project's path when it has none, is where the link was clicked.
    // In a terminals group that folder also takes the place of the project's path.
    const QString folder = shown.session.directory.value_or(shown.project.path);
    return LinkContext{shown.project.machine,
                       std::move(host),
                       shown.project.id,
                       shown.isTerminalsGroup ? folder : shown.project.path,
                       {folder},
                       std::nullopt};
}

void DetailRegion::openLinkedLink(const TextLink& link, const WindowLinkedSessions::Presentation& shown) {
    // The context is built at the click, so a host that has gone since the session was drawn is
    // noticed here.
    const auto context = linkedLinkContext(shown);
    if (!context) {
        QApplication::beep();
        return;
    }
    models_.neighbours.documents->openLink(link, *context);
}
