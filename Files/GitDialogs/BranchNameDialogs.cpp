/*
 * Builds the two dialogs on GitDialogFrame, which supplies the title, buttons and access to source
 * control. Each keeps its own copy of the branch, passes it on with the project when confirmed,
 * and then closes without looking at a result. Names are made presentable just for the delete
 * texts; the requests carry the branch itself.
 */
#include "Files/GitDialogs/BranchNameDialogs.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaCore/VisibleName.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

RenameBranchDialog::RenameBranchDialog(Project project, GitBranchList::Branch branch, GitDialogContext context,
                                       QWidget* parent)
    : GitDialogFrame(tr("Rename Branch"), GitDialogStyle::Width::renameBranch, std::move(project), std::move(context),
                     parent),
      branch_(std::move(branch)) {
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tr("Branch name"));
    addContent(name_);
    // The explicit this-> is needed because the local button pointer has the same name as the
    // method.
    QPushButton* rename = addButtons(tr("Rename"), [this] { this->rename(); });
    // Connected before the text is set below, so that first change already runs the check. The
    // comparison uses the name after GitNames::branchName, not the raw text.
    connect(name_, &QLineEdit::textChanged, this, [this, rename] {
        const QString name = GitNames::branchName(name_->text());
        rename->setEnabled(GitNames::isValidBranchName(name) && name != branch_.name);
    });
    // The field starts with the old name, so Rename starts disabled.
    name_->setText(branch_.name);
    name_->setFocus();
}

void RenameBranchDialog::rename() {
    const QString name = GitNames::branchName(name_->text());
    // Repeats the button's test on the text as it is now, so an invalid or unchanged name is
    // dropped however this is reached.
    if (!GitNames::isValidBranchName(name) || name == branch_.name) return;
    sourceControl().renameBranch(branch_, name, project());
    close();
}

DeleteBranchDialog::DeleteBranchDialog(Project project, GitBranchList::Branch branch, bool force,
                                       GitDialogContext context, QWidget* parent)
    : GitDialogFrame({}, GitDialogStyle::Width::deleteBranch, std::move(project), std::move(context), parent),
      branch_(std::move(branch)), force_(force) {
    // A remote branch takes the remote wording even when force is set; the flag is still passed
    // on.
    const bool remote = branch_.remoteName().has_value();
    const QString name = visibleName(branch_.name);
    titleLabel()->setText(remote   ? tr("Delete %1 on the remote?").arg(name)
                          : force_ ? tr("%1 isn't fully merged. Delete it anyway?").arg(name)
                                   : tr("Delete branch %1?").arg(name));
    addContent(secondaryText(remote   ? tr("The branch is removed from the remote for everyone. Local branches stay.")
                             : force_ ? tr("Its commits that aren't on another branch are lost.")
                                      : tr("The commits stay on the branches they were merged into."),
                             GitDialogStyle::body));
    QPushButton* remove = addButtons(tr("Delete"), [this] {
        // The constructor's parameter project has been moved from and hides the method, hence
        // this->project().
        sourceControl().deleteBranch(branch_, force_, this->project());
        close();
    });
    setRole(remove, Role::destructive);
}
