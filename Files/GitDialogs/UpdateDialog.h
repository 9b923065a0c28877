#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"
#include "TolvaCore/Git/GitOperations.h"

class QLabel;
class QRadioButton;

// Pulls the upstream's commits into the current branch by merge or rebase; the method is
// remembered the moment it is chosen.
class UpdateDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    UpdateDialog(Project project, GitDialogContext context, QWidget* parent = nullptr);

    QLabel* sentence() const { return sentence_; }
    QRadioButton* option(GitUpdateMethod method) const;

protected:
    void changesChanged() override;

private:
    GitUpdateMethod method() const;
    QLabel* sentence_;
    QRadioButton* merge_;
    QRadioButton* rebase_;
};
