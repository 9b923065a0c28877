#pragma once

#include "Files/Changes/ChangeTree.h"
#include "Files/GitDialogs/GitDialogFrame.h"

#include <QSet>

#include <vector>

class ChangeRowsView;
class QCheckBox;
class QLabel;
class QuietIconButton;

// Discards chosen local changes. Lists every current change of the project but the
// conflicted ones in the changes list's tree, with those it was opened on checked; says what
// happens to added and unversioned files.
class RollbackDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    RollbackDialog(Project project, std::vector<LocalChange> changes, GitDialogContext context,
                   QWidget* parent = nullptr);

    const QSet<QString>& checked() const { return checked_; }
    const QSet<QString>& collapsed() const { return collapsed_; }
    bool groupsByFolder() const;
    // The changes listed and the ones of them checked, in list order.
    std::vector<LocalChange> listedChanges() const;
    std::vector<LocalChange> selectedChanges() const;
    // The tree's rows as last shown.
    const std::vector<ChangeTree::Row>& treeRows() const { return rows_; }
    // On when all of the row's files are checked, off when none (or it has none), else mixed.
    CheckState checkState(const ChangeTree::Row& row) const;
    void markChecked(bool checked, const ChangeTree::Row& row);
    void toggleCollapsed(const QString& id);

    ChangeRowsView* rowsView() const { return rowsView_; }
    QuietIconButton* groupingButton() const { return grouping_; }
    QuietIconButton* expandAllButton() const { return expandAll_; }
    QuietIconButton* collapseAllButton() const { return collapseAll_; }
    QLabel* countLine() const { return count_; }
    QCheckBox* deletesAddedFilesBox() const { return deletesAddedFiles_; }
    QLabel* warning() const { return warning_; }

protected:
    void changesChanged() override;

private:
    QWidget* toolRow();
    void refresh();

    std::vector<LocalChange> changes_;
    QSet<QString> checked_;
    QSet<QString> collapsed_;
    std::vector<ChangeTree::Row> rows_;
    QuietIconButton* grouping_ = nullptr;
    QuietIconButton* expandAll_ = nullptr;
    QuietIconButton* collapseAll_ = nullptr;
    ChangeRowsView* rowsView_;
    QLabel* count_;
    QCheckBox* deletesAddedFiles_;
    QWidget* warningRow_;
    QLabel* warning_;
    QPushButton* rollback_;
};
