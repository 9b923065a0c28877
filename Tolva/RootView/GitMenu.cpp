/*
 * Works out which Git actions the window can offer for what it shows now, and returns nothing when
 * no project with known changes stands behind it. A linked session, if selected, supplies the
 * project, the workspace and perhaps a document; otherwise the selected workspace does. The
 * actions are closures over copies of that state, so one chosen later still acts on the project it
 * was built for. Members whose condition fails stay unset.
 */
#include "Tolva/RootView.h"

#include <QPointer>

std::optional<GitMenuActions> RootView::gitMenuActions() {
    if (usesSampleData_) return std::nullopt;
    WindowLinkedSessions& linked = *models_.neighbours.linked;
    std::optional<Project> owner;
    QUuid documentsWorkspace;
    std::optional<OpenDocument> document;
    // A linked selection takes precedence, and when it can't be used the function returns instead
    // of falling back to the window's own workspace.
    if (const auto& target = linked.selection()) {
        const auto shown = linked.presentation(*target);
        if (!shown || shown->isTerminalsGroup) return std::nullopt;
        owner = shown->project;
        documentsWorkspace = shown->project.id;
        document = linkedDocument();
    } else {
        const auto workspace = selectedWorkspace();
        if (!workspace) return std::nullopt;
        documentsWorkspace = contextWorkspace(*workspace);
        const auto found = project(documentsWorkspace);
        if (!found || found->isTerminal()) return std::nullopt;
        owner = contextProject(*found, *workspace);
        document = selectedDocument(*workspace);
    }
    const QHash<QUuid, GitChanges>& all = models_.neighbours.changes->changes();
    const auto found = all.constFind(owner->id);
    if (found == all.constEnd()) return std::nullopt;
    const GitChanges changes = *found;
    std::vector<LocalChange> candidates;
    for (const LocalChange& change : changes.localChanges())
        if (!change.isUntracked() && !change.isConflicted()) candidates.push_back(change);
    // Matched by absolute path among the candidates only, so a document that is untracked or
    // conflicted leaves this empty.
    std::optional<LocalChange> current;
    if (document)
        for (const LocalChange& candidate : candidates)
            if (DocumentTarget{DocumentTarget::Kind::file, {}, changes.root, candidate.path, {}, false, false, {}}
                    .absolutePath() == document->target.absolutePath()) {
                current = candidate;
                break;
            }

    // The log actions may run after the view is gone, so they test this pointer first; the shared
    // git pointer keeps its object alive by itself.
    const QPointer<RootView> self = this;
    const std::shared_ptr<WindowGit> git = models_.neighbours.git;
    const Project project = *owner;
    const auto present = [git, project](GitDialog::Kind kind, std::vector<LocalChange> list = {},
                                        QString start = {}) {
        return [git, project, kind, list, start] { git->present(GitDialog{kind, project, list, start}); };
    };
    const auto openLog = [self, project, documentsWorkspace](std::optional<QString> path, bool fileHistory) {
        return [self, project, documentsWorkspace, path, fileHistory] {
            if (!self) return;
            // The target is worked out when the action runs, not when the menu is built.
            const auto target = self->logTarget(path, fileHistory, project);
            if (!target) return;
            self->reveal(self->models_.neighbours.documents->open(*target, documentsWorkspace).id);
        };
    };
    GitMenuActions actions;
    actions.commit = [self, git] {
        if (self) self->showInspector(InspectorTab::changes);
        git->requestCommitFocus();
    };
    actions.push = present(GitDialog::Kind::push);
    if (changes.tracking.upstream) actions.update = present(GitDialog::Kind::update);
    actions.fetch = [git, project] { git->fetch(project); };
    // With three candidates, an open document matching one of them gives a list of one; without a
    // match all three are listed.
    if (!candidates.empty())
        actions.rollback = present(GitDialog::Kind::rollback,
                                   current ? std::vector<LocalChange>{*current} : candidates);
    actions.showLog = openLog(std::nullopt, false);
    if (const auto relative = document ? relativePath(*document, changes) : std::nullopt)
        actions.showHistory = openLog(relative, true);
    // Without a branch name the dialog starts from HEAD.
    actions.newBranch = present(GitDialog::Kind::newBranch, {}, changes.branch.value_or(QStringLiteral("HEAD")));
    actions.checkoutRevision = present(GitDialog::Kind::checkoutRevision);
    return actions;
}
