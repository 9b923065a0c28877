#pragma once

#include "Files/GitDialogs/GitDialogFrame.h"
#include "TolvaCore/Git/GitHistoryReader.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <vector>

class LazyRowStack;
class QLabel;
class QListWidget;
class QScrollArea;
class QStackedWidget;

// Shows what pushing the current branch sends (its commits and the files of the selected
// one) and pushes: plainly, publishing a branch without upstream, or forced with a lease
// after a confirmation. The commits are read once, when the dialog opens.
class PushDialog final : public GitDialogFrame {
    Q_OBJECT
public:
    // At most this many commits are listed, and the files of the first few read.
    static constexpr int commitLimit = 500;
    static constexpr int detailsLimit = 50;

    PushDialog(Project project, GitDialogContext context, QWidget* parent = nullptr);

    QLabel* branchLabel() const { return branch_; }
    QLabel* targetLabel() const { return target_; }
    QLabel* newBadge() const { return badge_; }
    QPushButton* forceButton() const { return force_; }
    QListWidget* commitList() const { return list_; }
    // The selected commit's files, rows made as they come into sight; none while none show.
    LazyRowStack* fileRows() const { return fileRows_; }
    // The text the commit list or the files pane shows in place of rows; empty while rows show.
    QString listMessage() const;
    QString filesMessage() const;
    const std::optional<std::vector<GitCommit>>& commits() const { return commits_; }
    const QHash<QString, GitCommitDetails>& details() const { return details_; }

protected:
    void changesChanged() override;

private:
    QString folder() const;
    void read();
    void listCommits(const std::optional<std::vector<GitCommit>>& commits);
    void readDetails(size_t index);
    void readDetailsOf(const GitCommit& commit, std::function<void()> then);
    void showCommits();
    void showFiles();
    void confirmForce();
    void push(bool force);
    std::optional<QString> selected() const;

    // The state the dialog opened with: what the reading uses.
    std::optional<GitChanges> opened_;
    std::shared_ptr<WorkspaceHost> host_;
    std::optional<std::vector<GitCommit>> commits_;
    bool commitsFailed_ = false;
    QHash<QString, GitCommitDetails> details_;
    QSet<QString> failedDetails_;
    QSet<QString> readingDetails_;
    std::optional<QString> remote_;

    QLabel* branch_;
    QLabel* target_;
    QLabel* badge_;
    QStackedWidget* listStack_;
    QLabel* listText_;
    QListWidget* list_;
    QStackedWidget* filesStack_;
    QLabel* filesText_;
    QScrollArea* files_;
    LazyRowStack* fileRows_ = nullptr;
    QPushButton* force_;
    QPushButton* push_;
};

namespace GitDialogs {

// "now", "3 minutes ago", "yesterday", "last week", "2 months ago", … of a past date.
QString relativeDate(const QDateTime& date, const QDateTime& now);

}  // namespace GitDialogs
