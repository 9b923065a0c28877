#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"
#include "Files/SourceControl/GitOperation.h"

#include <QHash>

class QLabel;
class QRadioButton;

// Moves the current branch to a commit in one of git's four reset modes.
class ResetDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    ResetDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent = nullptr);

    QLabel* summary() const { return summary_; }
    QRadioButton* option(GitResetMode mode) const { return options_.value(mode); }

protected:
    void changesChanged() override;

private:
    GitResetMode mode() const;
    GitCommit commit_;
    QLabel* summary_;
    QHash<GitResetMode, QRadioButton*> options_;
};
