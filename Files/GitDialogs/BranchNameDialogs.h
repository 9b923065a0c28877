#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"

class QLineEdit;

// Renames a local branch.
class RenameBranchDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    RenameBranchDialog(Project project, GitBranchList::Branch branch, GitDialogContext context,
                       QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }

private:
    void rename();
    GitBranchList::Branch branch_;
    QLineEdit* name_;
};

// Deletes a local branch, or a remote-tracking one on its remote. The forced form follows
// when git refuses a branch that isn't fully merged.
class DeleteBranchDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    DeleteBranchDialog(Project project, GitBranchList::Branch branch, bool force, GitDialogContext context,
                       QWidget* parent = nullptr);

private:
    GitBranchList::Branch branch_;
    bool force_;
};
