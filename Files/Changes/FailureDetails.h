#pragma once

#include "Files/SourceControl/GitOperation.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The whole output of a failed git operation in a 560 × 380 sheet, selectable, with Copy and OK.
class FailureDetails final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 380;

    explicit FailureDetails(const GitFailure& failure, QWidget* parent = nullptr);

    // git's output, or the message when git gave none.
    static QString output(const GitFailure& failure);

    QPlainTextEdit& text() const { return *text_; }
    QPushButton& copyButton() const { return *copy_; }
    QPushButton& okButton() const { return *ok_; }

private:
    QPlainTextEdit* text_;
    QPushButton* copy_;
    QPushButton* ok_;
};
