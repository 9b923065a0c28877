#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"

#include <QHash>
#include <QSet>

#include <vector>

class QCheckBox;
class QuietCheckbox;
class QLabel;
class QVBoxLayout;

// Discards chosen local changes. Lists every current change of the project but the
// conflicted ones, with those it was opened on checked; says what happens to added and
// unversioned files.
class RollbackDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    RollbackDialog(Project project, std::vector<LocalChange> changes, GitDialogContext context,
                   QWidget* parent = nullptr);

    const QSet<QString>& checked() const { return checked_; }
    void setChecked(const QString& path, bool on);
    // The changes listed and the ones of them checked, in list order.
    std::vector<LocalChange> listedChanges() const;
    std::vector<LocalChange> selectedChanges() const;
    QLabel* countLine() const { return count_; }
    QCheckBox* deletesAddedFilesBox() const { return deletesAddedFiles_; }
    QLabel* warning() const { return warning_; }
    QWidget* rows() const { return rows_; }

protected:
    void changesChanged() override;

private:
    void rebuildRows();
    void refresh();

    std::vector<LocalChange> changes_;
    QSet<QString> checked_;
    // The rows shown, one per listed change, and their boxes by path.
    std::vector<LocalChange> shownChanges_;
    QHash<QString, QuietCheckbox*> boxes_;
    QWidget* rows_;
    QVBoxLayout* rowLayout_;
    QLabel* count_;
    QCheckBox* deletesAddedFiles_;
    QWidget* warningRow_;
    QLabel* warning_;
    QPushButton* rollback_;
};
