#pragma once

#include "Files/SourceControl/SourceControlModel.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Project.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActionRow;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

// The branch button's popover: a search field and Fetch, the project's git actions while
// nothing is searched, and the local and remote branches, each opening the actions of its
// branch. It reads the branches once when built; every action first closes it and then
// runs on a later turn of the event loop.
class GitBranchesPopover final : public QFrame {
    Q_OBJECT
public:
    // `close` takes the popover down (its owner's part); `showLog` opens the project's log.
    GitBranchesPopover(Project project, GitChanges changes, std::function<void()> showLog, std::function<void()> close,
                       SourceControlModel& sourceControl, QWidget* parent = nullptr);

    // A newer state of the project, as the owner has it: the actions follow, the branches don't.
    void setChanges(GitChanges changes);
    // Closes the popover, then runs the action on a later turn.
    void perform(std::function<void()> action);
    // The rows of one section: by name, case aside, in the current one first, then by name.
    std::vector<GitBranchList::Branch> filtered(const std::vector<GitBranchList::Branch>& branches) const;

    QLineEdit* searchField() const { return search_; }
    QAbstractButton* fetchButton() const { return fetch_; }
    const std::vector<ActionRow*>& projectActions() const { return actions_; }
    // The text in place of the branches ("No matching branches", "Can't read the branches."),
    // empty while rows or the progress show.
    QString message() const;
    // The section titles and their rows' names, in order: "Local", "main", …, "Remote", ….
    QStringList shownRows() const;
    // The menu a branch row opens.
    std::unique_ptr<QMenu> menu(const GitBranchList::Branch& branch);
    bool isLoaded() const { return branches_.has_value() || failed_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void load();
    void rebuild();
    void refreshActions();
    QWidget* branchRow(const GitBranchList::Branch& branch);

    Project project_;
    GitChanges changes_;
    std::function<void()> showLog_;
    std::function<void()> close_;
    SourceControlModel& sourceControl_;
    std::optional<GitBranchList> branches_;
    bool failed_ = false;

    QLineEdit* search_;
    QAbstractButton* fetch_;
    QWidget* actionArea_;
    std::vector<ActionRow*> actions_;
    QVBoxLayout* branchArea_;
    QLabel* message_ = nullptr;
    QStringList shownRows_;
};
