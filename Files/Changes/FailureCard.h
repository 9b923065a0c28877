#pragma once

#include "Files/SourceControl/GitOperation.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QuietIconButton;

// A failed git operation in a red-tinted card: its title, the hint, the first lines of git's
// message, "Details…" when the output is long, and a button that dismisses it.
class FailureCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int messageLines = 3;
    static constexpr int longDetailsLines = 3;
    static constexpr int longDetailsCharacters = 300;

    FailureCard(const GitFailure& failure, std::function<void()> showDetails, std::function<void()> dismiss,
                QWidget* parent = nullptr);

    // More than three non-empty lines, or more than 300 characters as a reader counts them.
    static bool hasLongDetails(const QString& details);

    const GitFailure& failure() const { return failure_; }
    QLabel& message() const { return *message_; }
    // None when the details are short.
    QPushButton* detailsButton() const { return details_; }
    QuietIconButton& dismissButton() const { return *dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GitFailure failure_;
    QLabel* message_;
    QPushButton* details_ = nullptr;
    QuietIconButton* dismiss_;
};
