/*
 * Declares a dialog that owns its form by value but only refers to the projects model, which
 * therefore has to outlive it. The accessors hand out the form and several widgets directly, so a
 * caller works on the live objects and not on copies.
 */
#pragma once

#include "Projects/Creation/AddProjectForm.h"
#include "Projects/Creation/FolderList.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QWidget;

// The add-project sheet: where the folder lives, the folder field with its list of
// subfolders, the project's name, and Add or Open.
class AddProjectView final : public QDialog {
    Q_OBJECT
public:
    AddProjectView(ProjectsModel& model, std::optional<QString> directory, std::optional<QUuid> machine,
                   std::optional<QUuid> moving, QWidget* parent = nullptr);

    AddProjectForm& form() { return form_; }
    QLineEdit* folderField() const { return folder_; }
    FolderList* folderList() const { return list_; }
    QLabel* hint() const { return hint_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLineEdit* nameField() const { return name_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void editMachine(const RemoteMachine& machine, bool isNew);

    ProjectsModel& model_;
    AddProjectForm form_;
    // Starts null, so test it before use; the widget pointers without an initializer hold no
    // usable value until the constructor assigns them.
    QComboBox* location_ = nullptr;
    QLineEdit* folder_;
    QPushButton* choose_;
    FolderList* list_;
    QWidget* overlay_;
    QLabel* overlayText_;
    QWidget* overlayButtons_;
    QLabel* hint_;
    QLineEdit* name_;
    QPushButton* cancel_;
    QPushButton* submit_;
};
