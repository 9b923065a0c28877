/*
 * Declares a dialog whose choices live in form_, while the widgets display them and collect input;
 * showing it starts the form's repository read.
 */
#pragma once

#include "Projects/Creation/NewTaskForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The new-task sheet: project, job, what starts, and the branch and start point it previews.
class NewTaskView final : public QDialog {
    Q_OBJECT
public:
    NewTaskView(ProjectsModel& model, std::optional<QUuid> project, Platform::UserDefaults& defaults,
                QWidget* parent = nullptr);

    NewTaskForm& form() { return form_; }
    QLabel* caption() const { return caption_; }
    QPushButton* createButton() const { return create_; }
    QPlainTextEdit* descriptionEditor() const { return description_; }
    QLineEdit* branchField() const { return branch_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Safe to repeat after any change: it reads the form and the model and writes only to widgets.
    void refresh();

    ProjectsModel& model_;
    NewTaskForm form_;
    // These widgets are Qt children of the dialog or of a widget in it, which deletes them; the
    // accessors above lend them out.
    QComboBox* project_;
    QPlainTextEdit* description_;
    QComboBox* start_;
    QWidget* setupRow_;
    QCheckBox* runsSetup_;
    QLabel* setupCommand_;
    QToolButton* advanced_;
    QWidget* advancedForm_;
    QLineEdit* branch_;
    QComboBox* base_;
    QLabel* caption_;
    QPushButton* create_;
};
