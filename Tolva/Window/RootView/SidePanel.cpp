/*
 * Works out whether the side panel is available and shown, and builds what it holds for the
 * current selection. The shown flag and the tab are scene values; the width, the ready flag and
 * the last request are fields, and changing them schedules an update. The column asks for content
 * only when it is presented, and that content comes from either the selected workspace or the
 * linked session. The resulting kind decides which fields are filled, and the same value is later
 * turned into file actions that act on the matching side.
 */
#include "Tolva/Window/RootView.h"

#include "Files/FileTree/FilesModel.h"
#include "Projects/ProjectsModel.h"

#include <QPointer>

#include <algorithm>

// The side panel beside the detail: whether it shows, and what it shows for the selection.

bool RootView::inspectorAvailable() const {
    // A linked selection counts even before its presentation is known, since the panel then shows
    // a not-connected placeholder.
    if (models_.neighbours.linked->selection()) return true;
    if (usesSampleData_) return false;
    const auto workspace = selectedWorkspace();
    return workspace && project(contextWorkspace(*workspace)).has_value();
}

bool RootView::showsInspector() const {
    // Anything but the exact text "false" means shown, so a window with no stored value starts
    // with the panel on.
    return sceneValue(inspectorShownKey).value_or(QStringLiteral("true")) != QStringLiteral("false");
}

bool RootView::inspectorPresented() const {
    // All three must hold: the user's choice, the ready flag and a selection that has something to
    // show.
    return showsInspector() && inspectorReady_ && inspectorAvailable();
}

void RootView::setInspectorPresented(bool shown) {
    setSceneValue(inspectorShownKey, shown ? QStringLiteral("true") : QStringLiteral("false"));
}

void RootView::setInspectorReady() {
    if (inspectorReady_) return;
    inspectorReady_ = true;
    scheduleUpdate();
}

void RootView::setInspectorWidth(double width) {
    if (inspectorWidth_ == width) return;
    inspectorWidth_ = width;
    scheduleUpdate();
}

double RootView::titleStopWidth(double inspectorWidth) {
    // Never negative: a width of 320 gives 276, while 30 would give -14 and is held at 0.
    return std::max(0.0, inspectorWidth - 44);
}

InspectorTab RootView::inspectorTab() const {
    // An unset or unknown tab name falls back to the files tab.
    return InspectorTabs::fromRawValue(sceneValue(inspectorTabKey).value_or(QString())).value_or(InspectorTab::files);
}

void RootView::setInspectorTab(InspectorTab tab) {
    setSceneValue(inspectorTabKey, InspectorTabs::rawValue(tab));
}

void RootView::showInspector(InspectorTab tab) {
    // A new id each time makes a second request for the same tab differ from the first, so a
    // repeated request can be told apart.
    inspectorRequest_ = InspectorRequest{tab, std::nullopt, QUuid::createUuid()};
    setSceneValue(inspectorShownKey, QStringLiteral("true"));
    // Needed even after the line above, which schedules nothing when the panel is already shown.
    scheduleUpdate();
}

QString RootView::connectDescription(const std::optional<QUuid>& machine) const {
    QString name;
    if (RemoteMachineAccess* remote = models_.projects.remote; remote && machine)
        for (const RemoteMachine& candidate : remote->machines())
            if (candidate.id == *machine) name = candidate.name;
    return QStringLiteral("Connect ") + name + QStringLiteral(" to see its files and changes.");
}

RootView::Inspector RootView::inspector() const {
    const auto workspace = usesSampleData_ ? std::nullopt : selectedWorkspace();
    const QUuid context = workspace ? contextWorkspace(*workspace) : QUuid();
    // No workspace comes back while a linked session is selected, so the local branch below can't
    // hide linked content.
    const auto found = workspace ? project(context) : std::nullopt;
    Inspector content;
    if (found) {
        RemoteMachineAccess* remote = models_.projects.remote;
        const auto state = found->machine && remote ? remote->state(*found->machine) : std::nullopt;
        // A remote project needs a known, connected state: having no remote access or an unknown
        // state counts as not connected, and no tree is built for it.
        if (found->machine && !(state && state->isConnected())) {
            content.kind = Inspector::Kind::notConnected;
            content.description = connectDescription(found->machine);
            content.machine = found->machine;
            return content;
        }
        // From here on the root may be a worktree of the project, while the context stays the
        // workspace that owns the active tab, which new terminals are filed under.
        const Project root = contextProject(*found, *workspace);
        const QString folder = rootFolderText(root, *workspace);
        content.kind = Inspector::Kind::panel;
        content.rootFolder = folder.isEmpty() ? std::nullopt : std::optional(folder);
        // The panel can show with no tree: a tree needs both a non-empty folder and a host for the
        // root.
        if (content.rootFolder)
            if (std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(root))
                content.tree = &models_.files.tree(root.machine, *content.rootFolder, std::move(host));
        content.changes = root.isTerminal() ? ChangesState{ChangesState::Kind::unavailable, std::nullopt}
                                            : models_.neighbours.changes->state(root);
        content.project = root.isTerminal() ? std::nullopt : std::optional(root);
        content.context = context;
        content.root = root;
        content.offersNewTerminal = true;
        return content;
    }
    if (const auto& target = models_.neighbours.linked->selection()) return linkedInspector(*target);
    content.kind = Inspector::Kind::noProject;
    return content;
}

RootView::Inspector RootView::linkedInspector(const WindowLinkedSessions::Target& target) const {
    if (const auto shown = models_.neighbours.linked->presentation(target)) return linkedInspector(*shown);
    Inspector placeholder;
    placeholder.kind = Inspector::Kind::linkedNotConnected;
    return placeholder;
}

RootView::Inspector RootView::linkedInspector(const WindowLinkedSessions::Presentation& shown) const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    const Project& project = shown.project;
    Inspector content;
    content.kind = Inspector::Kind::linkedNotConnected;
    std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(project);
    // Without a host the kind set above stands, so the panel reads as not connected.
    if (!host) return content;
    // For a terminals group the session's own directory stands in for the project path, changes
    // are unavailable and no project is named.
    const std::optional<QString> folder = shown.isTerminalsGroup ? shown.session.directory : std::optional(project.path);
    content.kind = Inspector::Kind::panel;
    if (folder && !folder->isEmpty()) content.rootFolder = folder;
    if (content.rootFolder) content.tree = &models_.files.tree(project.machine, *content.rootFolder, std::move(host));
    content.changes = shown.isTerminalsGroup ? ChangesState{ChangesState::Kind::unavailable, std::nullopt}
                                             : models_.neighbours.changes->state(project);
    content.project = shown.isTerminalsGroup ? std::nullopt : std::optional(project);
    content.context = project.id;
    content.root = project;
    content.isLinked = true;
    // Offered only while the Mac is connected, and its daemon starts sessions in a given folder,
    // as the panel is read; the next read looks again.
    content.offersNewTerminal =
        project.machine && linked.isConnected(*project.machine) && linked.canCreateDirectories(*project.machine);
    return content;
}

FileActions RootView::inspectorActions(const Inspector& content) {
    if (content.kind != Inspector::Kind::panel) return {};
    const QUuid context = content.context;
    if (content.isLinked) {
        // A guarded pointer, because the callbacks can be kept longer than the sessions object;
        // after it is gone they do nothing.
        const QPointer<WindowLinkedSessions> sessions = models_.neighbours.linked.get();
        // Stays an empty function unless the content offers a terminal, so calling it unchecked
        // would throw.
        std::function<void(const QString&)> newTerminal;
        if (content.offersNewTerminal)
            newTerminal = [sessions, context](const QString& folder) {
                if (sessions) sessions->start(context, std::nullopt, folder);
            };
        return fileActions(
            context, content.root, content.rootFolder,
            [sessions](const OpenDocument& opened) {
                if (sessions) sessions->setDocument(opened.id);
            },
            std::move(newTerminal));
    }
    const QPointer<RootView> self = this;
    // The terminal belongs to the workspace's stored project: a worktree's derived project
    // names none, and its session would land among the plain terminals.
    const auto newTerminal = [self, context](const QString& path) {
        if (self) self->models_.projects.addSession(folderURL(path), context, std::nullopt, QUuid::createUuid());
    };
    return fileActions(
        context, content.root, content.rootFolder,
        [self](const OpenDocument& opened) {
            if (self) self->reveal(opened.id);
        },
        newTerminal);
}

RootView::InspectorColumn RootView::inspectorColumn() const {
    InspectorColumn column{inspectorAvailable(), inspectorPresented(), inspectorWidth_, inspectorRequest_, {}};
    // The content is read only while it shows: reading it makes the folder's tree.
    if (column.isPresented) column.content = inspector();
    return column;
}

FileActions RootView::fileActions(const QUuid& context, const Project& root, const std::optional<QString>& folder,
                                  std::function<void(const OpenDocument&)> bringForward,
                                  std::function<void(const QString& folder)> newTerminal) {
    return FileActions::make(*this, *models_.neighbours.documents, *models_.neighbours.changes, {context, root, folder},
                             std::move(bringForward), std::move(newTerminal));
}

std::optional<DocumentTarget> RootView::logTarget(const std::optional<QString>& path, bool fileHistory,
                                                  const Project& project) const {
    return models_.neighbours.changes->logTarget(path, fileHistory, project);
}

std::optional<QString> RootView::relativePath(const OpenDocument& document, const GitChanges& changes) {
    const DocumentTarget& target = document.target;
    if (target.kind != DocumentTarget::Kind::workingTree && target.kind != DocumentTarget::Kind::commitFile &&
        target.kind != DocumentTarget::Kind::file)
        return std::nullopt;
    const QString full = target.absolutePath();
    // The root and its prefix form the base, and the slash is part of the test so a sibling folder
    // can't match. With a base of /src/app, /src/app/ui/a.cpp gives ui/a.cpp, while
    // /src/apple/a.cpp gives nothing.
    const QString base = DocumentTarget::file(changes.root, changes.prefix).absolutePath();
    if (!full.startsWith(base + u'/')) return std::nullopt;
    return full.mid(base.size() + 1);
}

std::optional<OpenDocument> RootView::linkedDocument() const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    const auto shown = linked.selectedPresentation();
    if (!shown) return std::nullopt;
    const auto document = models_.neighbours.documents->document(linked.document());
    // The document id kept by the linked sessions may name one from another project, which isn't
    // returned for this one.
    if (!document || document->workspace != shown->project.id) return std::nullopt;
    return document;
}
