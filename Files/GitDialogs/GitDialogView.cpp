/*
 * Turns a git dialog value into the widget that edits it. The value's variant picks the dialog
 * class, the matching handler passes on the fields which that dialog needs, and the view wraps the
 * result in a layout without margins. The choice is made once, in the constructor, so another
 * dialog value needs another view.
 */
#include "Files/GitDialogs/GitDialogView.h"

#include "Files/GitDialogs/BranchNameDialogs.h"
#include "Files/GitDialogs/CheckoutDialogs.h"
#include "Files/GitDialogs/NewRefDialogs.h"
#include "Files/GitDialogs/PushDialog.h"
#include "Files/GitDialogs/ResetDialog.h"
#include "Files/GitDialogs/RewordDialog.h"
#include "Files/GitDialogs/RollbackDialog.h"
#include "Files/GitDialogs/UpdateDialog.h"

#include <QVBoxLayout>

namespace {

// Joins several lambdas into one visitor by inheriting the call operator of each; overload
// resolution then picks the lambda whose parameter is the active alternative.
template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

// The new dialog is owned by the parent through Qt's object tree, so callers keep a plain pointer
// and don't delete it.
GitDialogFrame* make(const GitDialog& dialog, const GitDialogContext& context, QWidget* parent) {
    const Project& project = dialog.project;
    // There is no catch-all handler, so an alternative added to the variant fails to compile until
    // it gets one here. Each lambda spells out the base pointer as its return type because
    // std::visit needs the same type from all of them.
    return std::visit(
        Overloaded{
            [&](const GitDialog::Push&) -> GitDialogFrame* { return new PushDialog(project, context, parent); },
            [&](const GitDialog::Update&) -> GitDialogFrame* { return new UpdateDialog(project, context, parent); },
            [&](const GitDialog::Rollback& rollback) -> GitDialogFrame* {
                return new RollbackDialog(project, rollback.changes, context, parent);
            },
            [&](const GitDialog::NewBranch& branch) -> GitDialogFrame* {
                return new NewBranchDialog(project, branch.start, branch.startName, context, parent);
            },
            [&](const GitDialog::NewTag& tag) -> GitDialogFrame* {
                return new NewTagDialog(project, tag.commit, context, parent);
            },
            [&](const GitDialog::Reset& reset) -> GitDialogFrame* {
                return new ResetDialog(project, reset.commit, context, parent);
            },
            [&](const GitDialog::Reword& reword) -> GitDialogFrame* {
                return new RewordDialog(project, reword.commit, context, parent);
            },
            [&](const GitDialog::CheckoutRevision&) -> GitDialogFrame* {
                return new CheckoutRevisionDialog(project, context, parent);
            },
            [&](const GitDialog::SmartCheckout& checkout) -> GitDialogFrame* {
                return new SmartCheckoutDialog(project, checkout.arguments, checkout.name, context, parent);
            },
            [&](const GitDialog::RenameBranch& rename) -> GitDialogFrame* {
                return new RenameBranchDialog(project, rename.branch, context, parent);
            },
            [&](const GitDialog::DeleteBranch& deletion) -> GitDialogFrame* {
                return new DeleteBranchDialog(project, deletion.branch, deletion.force, context, parent);
            },
        },
        dialog.shown);
}

}  // namespace

// The QWidget base is built before content_, so passing this as the dialog's parent is valid here.
GitDialogView::GitDialogView(const GitDialog& dialog, GitDialogContext context, QWidget* parent)
    : QWidget(parent), content_(make(dialog, context, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog's own size, growing and shrinking with its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content_);
}
