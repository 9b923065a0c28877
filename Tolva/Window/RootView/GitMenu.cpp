/*
 * Works out what the Git menu needs for the project in front and turns it into callbacks.
 * gitMenu() goes from the linked selection or the selected workspace to a project and its known
 * changes, and gives no menu when either is missing. gitMenuActions() copies those values into
 * closures, so a rollback lists the changes found when the menu was built, not those at the click.
 * Update, rollback and history stay unset when they don't apply.
 */
#include "Tolva/Window/RootView.h"

#include <QDir>
#include <QPointer>

std::optional<RootView::Menus::Git> RootView::gitMenu() const {
    if (usesSampleData_) return std::nullopt;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    std::optional<Project> owner;
    QUuid documentsWorkspace;
    std::optional<OpenDocument> document;
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (!shown || shown->isTerminalsGroup) return std::nullopt;
        owner = shown->project;
        documentsWorkspace = shown->project.id;
        document = linkedDocument();
    } else {
        const auto workspace = selectedWorkspace();
        if (!workspace) return std::nullopt;
        // Two workspaces are in play: the project and a log opened from the menu use the context
        // one, while the current document is looked up in the selected one.
        documentsWorkspace = contextWorkspace(*workspace);
        const auto found = project(documentsWorkspace);
        if (!found || found->isTerminal()) return std::nullopt;
        owner = contextProject(*found, *workspace);
        document = selectedDocument(*workspace);
    }
    const QHash<QUuid, GitChanges>& all = models_.neighbours.changes->changes();
    const auto found = all.constFind(owner->id);
    if (found == all.constEnd()) return std::nullopt;
    const GitChanges& changes = *found;
    Menus::Git menu;
    menu.project = *owner;
    menu.documentsWorkspace = documentsWorkspace;
    menu.hasUpstream = changes.tracking.upstream.has_value();
    std::vector<LocalChange> candidates;
    for (const LocalChange& change : changes.localChanges())
        if (!change.isUntracked() && !change.isConflicted()) candidates.push_back(change);
    // The current document's change alone when it is among them.
    const auto shown = std::find_if(candidates.begin(), candidates.end(), [&](const LocalChange& change) {
        // The document's root may differ from the repository's, so full paths are compared: "/r"
        // with "src/a.cpp" and "/r/src" with "a.cpp" both give "/r/src/a.cpp".
        return document &&
               QDir(changes.root).filePath(change.path) == QDir(document->target.root).filePath(document->target.path);
    });
    // With a.txt and b.txt modified and b.txt in front, this holds b.txt alone. With an unchanged,
    // untracked or conflicted file in front it holds both.
    menu.rollback = shown != candidates.end() ? std::vector<LocalChange>{*shown} : candidates;
    menu.branch = changes.branch.value_or(QStringLiteral("HEAD"));
    menu.history = document ? relativePath(*document, changes) : std::nullopt;
    return menu;
}

GitMenuActions RootView::gitMenuActions(const Menus::Git& menu) {
    const QPointer<RootView> self = this;
    const std::shared_ptr<WindowGit> git = models_.neighbours.git;
    const Project& project = menu.project;
    // Calling this makes an action. The log's target is looked up only when that action runs, and
    // nothing opens if there is none or the window has gone.
    const auto openLog = [self, project, documentsWorkspace = menu.documentsWorkspace](std::optional<QString> path,
                                                                                        bool fileHistory) {
        return [self, project, documentsWorkspace, path, fileHistory] {
            if (!self) return;
            const auto target = self->logTarget(path, fileHistory, project);
            if (!target) return;
            self->reveal(self->models_.neighbours.documents->open(*target, documentsWorkspace).id);
        };
    };
    GitMenuActions actions;
    actions.commit = [self, git, project] {
        if (self) self->showInspector(InspectorTab::changes);
        git->requestCommitFocus(project);
    };
    const auto present = [git, project](GitDialog::Case shown) {
        return [git, dialog = GitDialog{project, std::move(shown)}] { git->present(dialog); };
    };
    actions.push = present(GitDialog::Push{});
    if (menu.hasUpstream) actions.update = present(GitDialog::Update{});
    actions.fetch = [git, project] { git->fetch(project); };
    if (!menu.rollback.empty()) actions.rollback = present(GitDialog::Rollback{menu.rollback});
    actions.newBranch = present(GitDialog::NewBranch{std::nullopt, menu.branch});
    actions.checkoutRevision = present(GitDialog::CheckoutRevision{});
    actions.showLog = openLog(std::nullopt, false);
    if (menu.history) actions.showHistory = openLog(menu.history, true);
    return actions;
}
