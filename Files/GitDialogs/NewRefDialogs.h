#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// Creates a branch, from HEAD or a given start, checked out or not.
class NewBranchDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    // `startName` names `start` to the user; no start line without a start.
    NewBranchDialog(Project project, std::optional<QString> start, const QString& startName, GitDialogContext context,
                    QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QCheckBox* checkoutBox() const { return checksOut_; }

private:
    void create();
    std::optional<QString> start_;
    QLineEdit* name_;
    QCheckBox* checksOut_;
};

// Tags a commit: annotated with a message, lightweight without.
class NewTagDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    NewTagDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* messageField() const { return message_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void create();
    void fitMessage();
    GitCommit commit_;
    QLineEdit* name_;
    QPlainTextEdit* message_;
};
