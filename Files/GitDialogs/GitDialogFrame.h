#pragma once

#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace Platform {
class UserDefaults;
}

// What a git dialog takes from the window that shows it.
struct GitDialogContext {
    SourceControlModel& sourceControl;
    Platform::UserDefaults& defaults;
    // Closes the sheet.
    std::function<void()> dismiss;
};

// The layout every git dialog shares: the title, the dialog's content and the button row
// (extra buttons, a gap, Cancel, the primary button), padded, at the dialog's fixed width.
// Escape presses Cancel; Return presses the primary button while it is enabled and no
// editor took the key. A dialog hands its operation to the model and closes at once.
class GitDialogFrame : public QWidget {
    Q_OBJECT
public:
    enum class Role { none, destructive };

    GitDialogFrame(const QString& title, int width, Project project, GitDialogContext context,
                   QWidget* parent = nullptr);

    const Project& project() const { return project_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

    // The content goes between the title and the buttons, in order.
    void addContent(QWidget* widget);
    void addContent(QLayout* layout);
    // Ends the layout; the primary button runs `primary` (then the dialog closes itself
    // where its operation was handed over).
    QPushButton* addButtons(const QString& primaryTitle, std::function<void()> primary,
                            const QList<QPushButton*>& leading = {});
    void setRole(QPushButton* button, Role role);
    QPushButton* makeButton(const QString& title);
    // A line of text in the secondary ink, wrapped, plain.
    QLabel* secondaryText(const QString& text, double size);
    // The small turning arc of something on its way.
    QWidget* progressIndicator();
    // A symbol in the colour, in a 16-point square.
    QLabel* symbolLabel(const QString& symbol, const QColor& color);
    QColor ink(InkLevel level) const { return ViewEnvironment::ink(*this, level); }
    void close() const { context_.dismiss(); }

    // The project's repository state as the monitor last read it.
    std::optional<GitChanges> changes() const;
    // Called whenever the monitor read the project again.
    virtual void changesChanged() {}

    SourceControlModel& sourceControl() const { return context_.sourceControl; }
    ChangesMonitor& monitor() const { return context_.sourceControl.monitor(); }
    Platform::UserDefaults& defaults() const { return context_.defaults; }

private:
    Project project_;
    GitDialogContext context_;
    QVBoxLayout* column_;
    QLabel* title_;
    QPushButton* cancel_ = nullptr;
    QPushButton* primary_ = nullptr;
};

namespace GitNames {

// Spaces and tabs off both ends; line breaks stay.
QString trimmed(const QString& text);
// A typed branch name: trimmed, every space inside a "-".
QString branchName(const QString& typed);
// Whether git takes the name under refs/heads/ (its reference-name rules), so a bad name is
// caught while it is typed rather than by git's refusal.
bool isValidBranchName(const QString& name);

}  // namespace GitNames
