#pragma once

#include "Files/Changes/ChangesEnvironment.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QWidget>

class PanelButton;
class QLabel;

// Shown while the repository stops in a merge, rebase, cherry-pick or revert: which, what to do,
// and Continue, Skip (a rebase only) and Abort behind a confirmation.
class OperationBanner final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString hint;
        QString confirmation;
        bool continues;  // a merge is finished by a commit instead
        bool skips;
    };
    static Texts texts(GitRepositoryOperation operation);

    OperationBanner(ChangesEnvironment environment, GitRepositoryOperation operation, const Project& project,
                    QWidget* parent = nullptr);

    GitRepositoryOperation operation() const { return operation_; }
    // The buttons shown, left to right.
    QList<PanelButton*> buttons() const;
    // Asks before aborting; Abort runs it, Cancel nothing.
    void confirmAbort();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QLabel* icon_;
    ChangesEnvironment environment_;
    GitRepositoryOperation operation_;
    Project project_;
    QList<PanelButton*> buttons_;
};
