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
class BranchRowsModel;
class QAbstractButton;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;

// The branch button's popover: a search field and Fetch, the project's git actions while
// nothing is searched, and the local and remote branches, each opening the actions of its
// branch. It reads the branches once when built; every action first closes it and then
// runs on a later turn of the event loop. The rows are one list painted as they come into
// sight, so a repository of tens of thousands of branches opens and filters at once. Tab goes
// from the field by the actions to the branches, where the arrows move and Return opens a
// branch's actions as a click does.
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
    // Its branches come in that order already, sorted once when read.
    std::vector<const GitBranchList::Branch*> filtered(const std::vector<GitBranchList::Branch>& sorted) const;

    QLineEdit* searchField() const { return search_; }
    QAbstractButton* fetchButton() const { return fetch_; }
    const std::vector<ActionRow*>& projectActions() const { return actions_; }
    QListView* rowList() const { return list_; }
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
    void placeActions();
    void load();
    void rebuild();
    void refreshActions();
    void openMenu(const QModelIndex& index);

    Project project_;
    GitChanges changes_;
    std::function<void()> showLog_;
    std::function<void()> close_;
    SourceControlModel& sourceControl_;
    std::optional<GitBranchList> branches_;
    // The local and remote branches in the order the sections show them.
    std::vector<GitBranchList::Branch> local_, remote_;
    bool failed_ = false;

    QLineEdit* search_;
    QAbstractButton* fetch_;
    std::vector<ActionRow*> actions_;
    QListView* list_;
    BranchRowsModel* rows_;
};
