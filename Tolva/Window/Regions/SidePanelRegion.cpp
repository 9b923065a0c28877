/*
 * Reads what the side panel shows and makes the actions for its files. read() gathers the panel's
 * state into one value and asks content() for the rest only while the panel is presented.
 * content() fills a SidePanelContent from the selected workspace or the linked session, or gives a
 * placeholder that says why there is nothing. actions() later takes such a content back, and its
 * isLinked flag decides whether terminals and opened documents go to the linked sessions or to the
 * projects and the window.
 */
#include "Tolva/Window/Regions/SidePanelRegion.h"

#include "Files/FileTree/FilesModel.h"
#include "Projects/ProjectsModel.h"
#include "Tolva/Window/RootView.h"

#include <QPointer>

#include <algorithm>

// The base gets a function that uses root_ and models_, both set after it, so the first read has
// to wait until construction is over.
SidePanelRegion::SidePanelRegion(RootView& root)
    : ValueRegion([this] { return read(); }), root_(root), models_(root.models()) {}

// Keeps 44 of the panel's width free: a panel of 300 gives 256. At 44 or less the result stays at
// 0 and doesn't turn negative.
double SidePanelRegion::titleStopWidth(double panelWidth) { return std::max(0.0, panelWidth - 44); }

SidePanelColumn SidePanelRegion::read() const {
    SidePanelColumn column{isAvailable(), isPresented(), root_.inspectorWidth(), root_.inspectorRequest(), {}};
    // The content is read only while it shows: reading it makes the folder's tree.
    if (column.isPresented) column.content = content();
    return column;
}

// A linked selection is enough, connected or not, because content() has a placeholder for one that
// can't be presented. A workspace counts only when its context has a project.
bool SidePanelRegion::isAvailable() const {
    if (models_.neighbours.linked->selection()) return true;
    if (root_.usesSampleData()) return false;
    const auto workspace = root_.selectedWorkspace();
    return workspace && models_.projects.project(root_.contextWorkspace(*workspace)).has_value();
}

// Switching the inspector on isn't enough: it stays out of view until the window is ready for it
// and there is something to show.
bool SidePanelRegion::isPresented() const { return root_.showsInspector() && root_.inspectorReady() && isAvailable(); }

// A machine named "studio" gives "Connect studio to see its files and changes."
QString SidePanelRegion::connectDescription(const std::optional<QUuid>& machine) const {
    QString name;
    if (RemoteMachineAccess* remote = models_.projects.remote; remote && machine)
        for (const RemoteMachine& candidate : remote->machines())
            if (candidate.id == *machine) name = candidate.name;
    return QStringLiteral("Connect ") + name + QStringLiteral(" to see its files and changes.");
}

// The selected workspace's project is tried before the linked selection, so linked content appears
// only when no such project is found. With sample data the workspace is passed over altogether.
SidePanelContent SidePanelRegion::content() const {
    const auto workspace = root_.usesSampleData() ? std::nullopt : root_.selectedWorkspace();
    const QUuid context = workspace ? root_.contextWorkspace(*workspace) : QUuid();
    const auto found = workspace ? models_.projects.project(context) : std::nullopt;
    SidePanelContent content;
    if (found) {
        RemoteMachineAccess* remote = models_.projects.remote;
        const auto state = found->machine && remote ? remote->state(*found->machine) : std::nullopt;
        // A project without a machine skips this test. For one with a machine, missing remote
        // access or an unknown state counts as not connected, so its files are not asked for.
        if (found->machine && !(state && state->isConnected())) {
            content.kind = SidePanelContent::Kind::notConnected;
            content.description = connectDescription(found->machine);
            content.machine = found->machine;
            return content;
        }
        // Two projects are in play: root, which can be a worktree's, gives the files and changes,
        // while context stays the id of the stored project that new terminals and documents are
        // filed under.
        const Project root = root_.contextProject(*found, *workspace);
        const QString folder = root_.rootFolderText(root, *workspace);
        content.kind = SidePanelContent::Kind::panel;
        content.rootFolder = folder.isEmpty() ? std::nullopt : std::optional(folder);
        // The tree needs both a folder and a host. Without either it stays unset and the content
        // is still a panel. The content only points at the tree, which belongs to the files model.
        if (content.rootFolder)
            if (std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(root))
                content.tree = &models_.files.tree(root.machine, *content.rootFolder, std::move(host));
        // A plain terminal has its changes marked unavailable and names no project, but its root
        // and folder are set, so its files can still be browsed.
        content.changes = root.isTerminal() ? ChangesState{ChangesState::Kind::unavailable, std::nullopt}
                                            : models_.neighbours.changes->state(root);
        content.project = root.isTerminal() ? std::nullopt : std::optional(root);
        content.context = context;
        content.root = root;
        content.offersNewTerminal = true;
        return content;
    }
    if (const auto& target = models_.neighbours.linked->selection()) return linkedContent(*target);
    content.kind = SidePanelContent::Kind::noProject;
    return content;
}

SidePanelContent SidePanelRegion::linkedContent(const WindowLinkedSessions::Target& target) const {
    if (const auto shown = models_.neighbours.linked->presentation(target)) return linkedContent(*shown);
    SidePanelContent placeholder;
    placeholder.kind = SidePanelContent::Kind::linkedNotConnected;
    return placeholder;
}

SidePanelContent SidePanelRegion::linkedContent(const WindowLinkedSessions::Presentation& shown) const {
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    const Project& project = shown.project;
    SidePanelContent content;
    // Set before the host is looked up, so the early return below already carries the right
    // placeholder.
    content.kind = SidePanelContent::Kind::linkedNotConnected;
    std::shared_ptr<WorkspaceHost> host = models_.neighbours.changes->host(project);
    if (!host) return content;
    // A terminals group has no project folder to show, so the session's own directory is used.
    // That may be none, which leaves the panel without a tree.
    const std::optional<QString> folder =
        shown.isTerminalsGroup ? shown.session.directory : std::optional(project.path);
    content.kind = SidePanelContent::Kind::panel;
    if (folder && !folder->isEmpty()) content.rootFolder = folder;
    // The host is moved away here, so it must not be used further down.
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

FileActions SidePanelRegion::actions(const SidePanelContent& content) {
    // The placeholders have no folder to act on and get default actions.
    if (content.kind != SidePanelContent::Kind::panel) return {};
    const QUuid context = content.context;
    if (content.isLinked) {
        const QPointer<WindowLinkedSessions> sessions = models_.neighbours.linked.get();
        // Stays an empty function unless the content offers a new terminal.
        std::function<void(const QString&)> newTerminal;
        if (content.offersNewTerminal)
            newTerminal = [sessions, context](const QString& folder) {
                if (sessions) sessions->start(context, std::nullopt, folder);
            };
        // An opened document becomes the one shown beside the linked session; in a workspace,
        // further down, the window reveals it instead.
        return fileActions(
            context, content.root, content.rootFolder,
            [sessions](const OpenDocument& opened) {
                if (sessions) sessions->setDocument(opened.id);
            },
            std::move(newTerminal));
    }
    // The region and the window are watched separately, because the actions may be kept after
    // either is gone and each callback uses just one of them.
    const QPointer<SidePanelRegion> self = this;
    const QPointer<RootView> window = &root_;
    // The terminal belongs to the workspace's stored project: a worktree's derived project
    // names none, and its session would land among the plain terminals.
    const auto newTerminal = [self, context](const QString& path) {
        // The session's id is made inside the callback, so running it twice starts two sessions
        // and doesn't reuse one id.
        if (self) self->models_.projects.addSession(folderURL(path), context, std::nullopt, QUuid::createUuid());
    };
    return fileActions(
        context, content.root, content.rootFolder,
        [window](const OpenDocument& opened) {
            if (window) window->reveal(opened.id);
        },
        newTerminal);
}

FileActions SidePanelRegion::fileActions(const QUuid& context, const Project& root,
                                         const std::optional<QString>& folder,
                                         std::function<void(const OpenDocument&)> bringForward,
                                         std::function<void(const QString& folder)> newTerminal) {
    // Linked and workspace panels both end here, so they share the same file actions and differ
    // only in the two callbacks and the values passed in. The callbacks are moved on and are spent
    // after this call.
    return FileActions::make(*this, *models_.neighbours.documents, *models_.neighbours.changes, {context, root, folder},
                             std::move(bringForward), std::move(newTerminal));
}
