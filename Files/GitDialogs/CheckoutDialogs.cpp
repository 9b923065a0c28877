/*
 * Both dialogs fill the frame in the same order: their content first, then addButtons() with the
 * operation as the primary button's callback. That callback hands a request to the source control
 * model and then calls close(), which dismisses the sheet without waiting for a result here. The
 * revision dialog takes its target from a text field; the smart checkout dialog keeps the argument
 * list it was given and passes it unchanged to whichever of its two operations is picked.
 */
#include "Files/GitDialogs/CheckoutDialogs.h"

#include "Files/GitDialogs/GitDialogStyle.h"
#include "TolvaCore/VisibleName.h"

#include <QLineEdit>
#include <QPushButton>

CheckoutRevisionDialog::CheckoutRevisionDialog(Project project, GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Checkout Tag or Revision"), GitDialogStyle::Width::checkoutRevision, std::move(project),
                     std::move(context), parent) {
    revision_ = new QLineEdit(this);
    revision_->setPlaceholderText(tr("Tag, branch or commit hash"));
    addContent(revision_);
    addContent(
        secondaryText(tr("You won't be on a branch afterwards (detached HEAD). Create a branch to keep new commits."),
                      GitDialogStyle::caption));
    // The new local button hides the method of the same name, so the lambda has to reach the
    // method through `this`.
    QPushButton* checkout = addButtons(tr("Checkout"), [this] { this->checkout(); });
    const auto refresh = [this, checkout] { checkout->setEnabled(!GitNames::trimmed(revision_->text()).isEmpty()); };
    connect(revision_, &QLineEdit::textChanged, this, refresh);
    // textChanged has not fired yet, so this call turns the button off for the empty field; typing
    // two spaces keeps it off, as they trim to nothing.
    refresh();
    revision_->setFocus();
}

void CheckoutRevisionDialog::checkout() {
    const QString revision = GitNames::trimmed(revision_->text());
    if (revision.isEmpty()) return;
    sourceControl().checkout(revision, project());
    close();
}

SmartCheckoutDialog::SmartCheckoutDialog(Project project, QStringList arguments, const QString& name,
                                         GitDialogContext context, QWidget* parent)
    : GitDialogFrame(tr("Checkout %1?").arg(visibleName(name)), GitDialogStyle::Width::smartCheckout,
                     std::move(project), std::move(context), parent),
      arguments_(std::move(arguments)) {
    addContent(secondaryText(tr("Your local changes would be overwritten by the checkout. Smart Checkout puts them "
                                "aside, checks out, then brings them back."),
                             GitDialogStyle::body));
    force_ = makeButton(tr("Force Checkout"));
    force_->setToolTip(tr("Throw away the local changes that are in the way"));
    setRole(force_, Role::destructive);
    connect(force_, &QPushButton::clicked, this, [this] {
        // Plain `project` would name the constructor's parameter, which was already moved into the
        // base, hence the accessor through `this`.
        sourceControl().forceCheckout(arguments_, this->project());
        close();
    });
    addButtons(tr("Smart Checkout"),
               [this] {
                   sourceControl().smartCheckout(arguments_, this->project());
                   close();
               },
               {force_});
}
