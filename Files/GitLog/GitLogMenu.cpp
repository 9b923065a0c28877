/*
 * Builds the commit menu as a plain list of titles, enabled flags and closures, so that whoever
 * shows it needs no knowledge of git. The conditions shared by several items are worked out first
 * from the controller, the repository state and the source control model, and the list is then
 * filled in display order. Nothing runs until an entry's action is called. The closures hold
 * copies of the commits, the project and the texts but a bare pointer to the source control model,
 * which must therefore outlive the entries.
 */
#include "Files/GitLog/GitLogMenu.h"

#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaCore/Git/GitRemoteURL.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>

namespace GitLogMenu {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("GitLogMenu", text); }

}  // namespace

void copy(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

std::vector<GitLogMenuEntry> entries(const GitCommit& clicked, const std::vector<GitCommit>& targets,
                                     const Context& context) {
    const GitLogController& controller = *context.controller;
    const bool single = targets.size() == 1;
    const std::optional<GitBranchList::Branch> current = controller.branches().currentBranch();
    const bool isHead = current && current->hash == clicked.hash;
    const bool hasUpstream = context.changes && context.changes->tracking.upstream;
    // Without an upstream, or without a known repository state, a commit counts as unpushed, so
    // undoing and rewording HEAD stay possible in a purely local repository.
    const bool unpushed = !hasUpstream || controller.unpushed().contains(clicked.hash);
    // Two or more parents mark a merge; one merge among the targets turns off both cherry-pick and
    // revert. An empty target list passes this test, which is why those two actions check for it
    // again.
    const bool noMerges = std::none_of(targets.cbegin(), targets.cend(),
                                       [](const GitCommit& commit) { return commit.parents.size() >= 2; });
    SourceControlModel* sourceControl = context.sourceControl;
    // Read once, while the list is built: an entry keeps its enabled state even if an operation
    // starts or ends while the menu is open.
    const bool canRun = context.project && sourceControl && !sourceControl->isRunning(context.project->id);

    QStringList hashes;
    for (const GitCommit& commit : targets) hashes << commit.hash;
    const auto details = controller.details().constFind(clicked.hash);
    // The full message is there only once the clicked commit's details are loaded; until then the
    // copy holds just the subject line.
    const QString message = details != controller.details().cend() ? details->message : clicked.subject;

    std::vector<GitLogMenuEntry> list;
    list.push_back({tr("Copy Revision Number"), true, [text = hashes.join(u' ')] { copy(text); }});
    list.push_back({tr("Copy Commit Message"), single, [message] { copy(message); }});
    list.push_back(GitLogMenuEntry::separator());
    list.push_back({tr("Show Changes"), single, [show = context.showChanges, clicked] { show(clicked); }});
    if (const std::optional<QUrl>& web = controller.webURL())
        list.push_back({tr("Open in Browser"), single,
                        [open = context.openURL, url = GitRemoteURL::commitURL(*web, clicked.hash)] { open(url); }});
    // Without a project or a model the menu ends here, with the copy, show and browser items only.
    if (!context.project || !sourceControl) return list;
    const Project project = *context.project;
    list.push_back(GitLogMenuEntry::separator());
    list.push_back({tr("Cherry-Pick"), canRun && noMerges, [sourceControl, targets, project] {
                        if (!targets.empty()) sourceControl->cherryPick(targets, project);
                    }});
    list.push_back({tr("Checkout Revision ‘") + clicked.shortHash() + tr("’"), single && canRun,
                    [sourceControl, hash = clicked.hash, project] { sourceControl->checkout(hash, project); }});
    list.push_back(GitLogMenuEntry::separator());
    // Wraps a dialog case in an action that only sets the model's dialog; the operation itself is
    // not started from here.
    const auto present = [sourceControl, project](GitDialog::Case shown) {
        return [sourceControl, project, shown] { sourceControl->setDialog(GitDialog{project, shown}); };
    };
    list.push_back({tr("Reset Current Branch to Here…"), single && canRun, present(GitDialog::Reset{clicked})});
    list.push_back({tr("Revert Commit"), canRun && noMerges, [sourceControl, targets, project] {
                        if (!targets.empty()) sourceControl->revert(targets, project);
                    }});
    // Only the current branch's tip can be undone, and it needs a parent, so a root commit leaves
    // this off while its message can still be edited.
    list.push_back({tr("Undo Commit"), isHead && unpushed && single && canRun && !clicked.parents.isEmpty(),
                    [sourceControl, clicked, project] { sourceControl->undoCommit(clicked, project); }});
    list.push_back(
        {tr("Edit Commit Message…"), isHead && unpushed && single && canRun, present(GitDialog::Reword{clicked})});
    list.push_back(GitLogMenuEntry::separator());
    list.push_back(
        {tr("New Branch…"), single && canRun, present(GitDialog::NewBranch{clicked.hash, clicked.shortHash()})});
    list.push_back({tr("New Tag…"), single && canRun, present(GitDialog::NewTag{clicked})});
    return list;
}

}  // namespace GitLogMenu
