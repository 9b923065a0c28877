/*
 * Fills a menu for one branch by building each item through one helper, which escapes the title,
 * sets whether the item can be used and routes its action through `perform`. The current branch
 * gets a short list and an early return; another branch gets checkout, merge, rebase and delete,
 * with push and rename added if it is local. The actions hold copies of the branch, the project
 * and the names, but only a pointer to the model, so the model must outlive them while the branch
 * list need not.
 */
#include "Files/GitDialogs/GitBranchActions.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSet>

namespace GitBranchActions {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("GitBranchActions", text); }

}  // namespace

QString menuText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

void addItems(QMenu& menu, const GitBranchList::Branch& branch, const GitBranchList& branches, const Project& project,
              SourceControlModel& sourceControl, const Perform& perform) {
    const std::optional<GitBranchList::Branch> current = branches.currentBranch();
    // With no current branch the titles read like "Merge topic into HEAD".
    const QString currentName = current ? current->name : QStringLiteral("HEAD");
    // Read once while the menu is built: an operation that starts or ends while it is open doesn't
    // change the items.
    const bool busy = sourceControl.isRunning(project.id);
    SourceControlModel* model = &sourceControl;
    const auto item = [&](const QString& title, bool enabled, std::function<void()> action) {
        QAction* added = menu.addAction(menuText(title));
        added->setEnabled(enabled && !busy);
        QObject::connect(added, &QAction::triggered, &menu, [perform, action] { perform(action); });
        return added;
    };
    const auto present = [model, project](GitDialog::Case shown) {
        return [model, dialog = GitDialog{project, std::move(shown)}] { model->setDialog(dialog); };
    };
    const QString name = branch.name;
    const auto newBranch = present(GitDialog::NewBranch{name, name});
    if (branch.isCurrent) {
        item(tr("New Branch from %1\u2026").arg(name), true, newBranch);
        item(tr("Update Project\u2026"), branch.upstream.has_value(), present(GitDialog::Update{}));
        item(tr("Push\u2026"), true, present(GitDialog::Push{}));
        menu.addSeparator();
        item(tr("Rename\u2026"), true, present(GitDialog::RenameBranch{branch}));
        return;
    }
    QSet<QString> existing;
    for (const GitBranchList::Branch& local : branches.local) existing.insert(local.name);
    item(tr("Checkout"), true, [model, branch, existing, project] { model->checkout(branch, existing, project); });
    item(tr("New Branch from %1\u2026").arg(name), true, newBranch);
    menu.addSeparator();
    // The two-argument arg() fills both places in one pass, so a branch named "a%2" keeps its "%2"
    // in the title.
    item(tr("Merge %1 into %2").arg(name, currentName), true, [model, name, project] { model->merge(name, project); });
    item(tr("Rebase %1 onto %2").arg(currentName, name), true,
         [model, name, project] { model->rebase(name, project); });
    menu.addSeparator();
    if (!branch.remoteName()) {
        item(tr("Push"), true, [model, branch, project] { model->push(branch, project); });
        item(tr("Rename\u2026"), true, present(GitDialog::RenameBranch{branch}));
    }
    item(tr("Delete\u2026"), true, present(GitDialog::DeleteBranch{branch, false}))->setProperty("destructive", true);
}

}  // namespace GitBranchActions
