#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"

#include <QStringList>

class QLineEdit;

// Checks out a tag, branch or commit, which leaves the repository on a detached HEAD.
class CheckoutRevisionDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    CheckoutRevisionDialog(Project project, GitDialogContext context, QWidget* parent = nullptr);

    QLineEdit* revisionField() const { return revision_; }

private:
    void checkout();
    QLineEdit* revision_;
};

// Offered when a branch checkout would overwrite local changes: carry them across through
// the stash, or check out anyway and lose the ones in the way.
class SmartCheckoutDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    // `arguments` are those of the refused checkout; `name` the branch's, for the title.
    SmartCheckoutDialog(Project project, QStringList arguments, const QString& name, GitDialogContext context,
                        QWidget* parent = nullptr);

    QPushButton* forceButton() const { return force_; }

private:
    QStringList arguments_;
    QPushButton* force_;
};
