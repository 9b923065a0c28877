#pragma once

#include "Files/Changes/ChangeRowsView.h"
#include "Files/Changes/ChangesEnvironment.h"
#include "Files/Changes/ChangesList.h"
#include "Files/Changes/ChangesState.h"
#include "Files/SidePanel/FileActions.h"
#include "TolvaCore/Project.h"

#include <QWidget>

#include <optional>

class BranchHeader;
class CommitArea;
class LoginShellEnvironment;
class NotesSection;
class OperationBanner;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class QuietIconButton;

// The inspector's Changes tab for one project: a spinner while loading, the offer to make a
// repository where there is none, else the branch header, the banner of a stopped operation,
// the toolbar, in one scrolling list the notes and the change rows, and the commit area. It
// follows the changes monitor itself; without a project there are no changes to show. Its view
// state (rows collapsed, the selection) stays while it takes new inputs.
class ChangesListView final : public QWidget, private ChangeRowsView::Owner {
    Q_OBJECT
public:
    // A local project's commits run in the login shell's environment.
    ChangesListView(ChangesEnvironment environment, LoginShellEnvironment& loginShell,
                    const std::optional<Project>& project, FileActions actions, QWidget* parent = nullptr);

    void setInputs(const std::optional<Project>& project, FileActions actions);

    ChangesList& list() { return list_; }
    ChangeRowsView& rows() const { return *rows_; }
    BranchHeader& header() const { return *header_; }
    NotesSection& notes() const { return *notes_; }
    CommitArea& commitArea() const { return *commitArea_; }
    OperationBanner* banner() const { return banner_; }
    // The page shown: the spinner, the one outside a repository, the changes, or nothing.
    QWidget* currentPage() const;
    QWidget* loadingPage() const { return loading_; }
    QWidget* changesPage() const { return column_; }
    QWidget* notRepository() const { return notRepository_; }
    QScrollArea& scrollArea() const { return *scroll_; }
    QLabel& emptyLabel() const { return *empty_; }
    QLabel& truncationLabel() const { return *truncated_; }
    QuietIconButton* toolbarButton(const QString& title) const;
    // The row's menu as it would open.
    void showMenu(const QString& id, const QPoint& globalPosition);

private:
    bool handleKey(int key, Qt::KeyboardModifiers modifiers) override;
    void open(const ChangesList::Opening& opening);
    // The project's changes as the monitor last read them.
    ChangesState monitored(const std::optional<Project>& project) const;
    void refresh();
    void refreshNotRepository();
    void followCursor();
    void confirmDeletion();
    QWidget* makeToolbar();

    ChangesEnvironment environment_;
    FileActions actions_;
    ChangesList list_;
    QStackedLayout* pages_;
    QWidget* nothing_;
    QWidget* loading_;
    QWidget* notRepositoryPage_;
    QWidget* notRepository_ = nullptr;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    BranchHeader* header_;
    OperationBanner* banner_ = nullptr;
    QWidget* toolbar_;
    QuietIconButton* rollback_;
    QuietIconButton* grouping_;
    QScrollArea* scroll_;
    NotesSection* notes_;
    QLabel* empty_;
    ChangeRowsView* rows_;
    QLabel* truncated_;
    CommitArea* commitArea_;
    bool asksDeletion_ = false;
    std::optional<QString> followedCursor_;
    // The operation the merge message was last asked for, with its project.
    std::optional<std::pair<QUuid, std::optional<GitRepositoryOperation>>> mergeMessageFor_;
};
