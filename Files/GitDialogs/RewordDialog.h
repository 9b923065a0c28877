#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"

class QPlainTextEdit;

// Edits the message of the branch's latest commit; the full message is read first.
class RewordDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    RewordDialog(Project project, GitCommit commit, GitDialogContext context, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    bool isLoaded() const { return isLoaded_; }

private:
    void load();
    void loaded(const QString& message);
    void refresh();
    GitCommit commit_;
    QPlainTextEdit* editor_;
    QWidget* progress_;
    QPushButton* save_;
    bool isLoaded_ = false;
};
