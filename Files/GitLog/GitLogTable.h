#pragma once

#include "Files/GitLog/GitLogColumns.h"
#include "Files/GitLog/GitLogMenu.h"
#include "TolvaCore/Git/CommitGraph.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <optional>
#include <vector>

class CommitSubjectCell;

// The rows of the log table: one per loaded commit in four columns.
class GitLogTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Rows that begin with the shown hashes take the new values in place and the rows past them
    // are inserted, so that a page arriving keeps the selection and the place; other rows reset.
    // Values of the `list` shown last only add rows below (see GitLogController::listId): the
    // rows shown are kept unread, so a page costs its own rows however many are listed.
    void setValues(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph,
                   const QSet<QString>& unpushed, std::optional<quint64> list = std::nullopt);
    const std::vector<GitCommit>& commits() const { return commits_; }
    int lanes() const { return lanes_; }
    const CommitGraphRow* graphRow(int row) const;
    // The first row of the hash.
    std::optional<int> rowOf(const QString& hash) const;
    bool isUnpushed(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Inserts the rows past the shown ones.
    void append(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph);
    void indexFrom(std::size_t first);

    std::vector<GitCommit> commits_;
    std::vector<CommitGraphRow> graph_;
    QHash<QString, int> rows_;  // the first row of each hash
    QSet<QString> unpushed_;
    std::optional<quint64> list_;
    int lanes_ = 0;  // the most any row needs
};

// The commit list of the log: the subject with the graph, author, date and short hash; the
// narrow columns hide in a narrow pane; its multiple selection follows a list of hashes; it
// asks for more rows near the end of the list, opens a commit on a double click and shows
// the menu the owner builds for a right click.
class GitLogTable final : public QTableView {
    Q_OBJECT
public:
    static constexpr int loadMoreDistance = 30;

    struct Actions {
        std::function<void()> loadMore;
        std::function<void(const GitCommit&)> open;
        std::function<std::vector<GitLogMenuEntry>(const GitCommit& clicked, const std::vector<GitCommit>& targets)>
            menu;
        std::function<void(const QStringList&)> select;
    };

    explicit GitLogTable(Actions actions, QWidget* parent = nullptr);

    void setValues(const std::vector<GitCommit>& commits, const std::vector<CommitGraphRow>& graph,
                   const QSet<QString>& unpushed, const QStringList& selection,
                   std::optional<quint64> list = std::nullopt);
    // Selects the rows of the hashes (the first row of each), scrolling to the first of them.
    void selectCommits(const QStringList& selection);
    GitLogTableModel& rows() { return model_; }
    const QHash<GitLogColumns::Column, double>& preferredWidths() const { return preferredWidths_; }
    // The menu a right click on the row would show; none outside the rows.
    std::optional<std::vector<GitLogMenuEntry>> menuAt(int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void layoutColumns();
    void selectionMoved();
    void columnResized(int column, int width);

    Actions actions_;
    GitLogTableModel model_;
    CommitSubjectCell* subjectCell_;
    QHash<GitLogColumns::Column, double> preferredWidths_ = GitLogColumns::initialWidths();
    bool isApplyingSelection_ = false;
    bool isLayingOut_ = false;
};
