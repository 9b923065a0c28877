#pragma once

#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/CommitGraph.h"
#include "TolvaCore/Git/GitHistoryReader.h"
#include "TolvaCore/Git/GitLogFilter.h"
#include "TolvaCore/Git/GitRecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

// What one log document shows: its commits page by page with their graph, the branches, the
// web address, the commits not yet pushed, the selection and the details of commits, and the
// git reads that fill them. Main thread only. Assigning an equal value stays silent; a task
// holds its controller, so one dropped by the history model lives until its reads are back.
class GitLogController final : public QObject {
    Q_OBJECT
public:
    using Host = std::shared_ptr<WorkspaceGit>;
    static constexpr int pageSize = 200;

    GitLogController(QString root, GitLogFilter filter);

    const QString& root() const { return root_; }
    const GitLogFilter& filter() const { return filter_; }
    void setFilter(GitLogFilter filter);
    const std::vector<GitCommit>& commits() const { return commits_; }
    const std::vector<CommitGraphRow>& graph() const { return graph_; }
    // Another number whenever rows already listed change; the same while pages only add rows below.
    quint64 listId() const { return listId_; }
    // The listed commit of the hash.
    const GitCommit* commit(const QString& hash) const;
    // The widest graph row, 1 for an empty graph.
    int laneCount() const;
    bool hasMore() const { return hasMore_; }
    bool isLoading() const { return isLoading_; }
    bool failed() const { return failed_; }
    bool hasLoaded() const { return hasLoaded_; }
    const GitBranchList& branches() const { return branches_; }
    const std::optional<QUrl>& webURL() const { return webURL_; }
    const QSet<QString>& unpushed() const { return unpushed_; }
    const QHash<QString, GitCommitDetails>& details() const { return details_; }
    const QSet<QString>& failedDetails() const { return failedDetails_; }
    const QHash<QString, QStringList>& containing() const { return containing_; }
    const QSet<QString>& findingContaining() const { return findingContaining_; }
    const QStringList& selection() const { return selection_; }
    void setSelection(QStringList selection);

    // Loads the first page unless the repository state and the filter are those of the last
    // load and it did not fail. `prefix` is the project's folder inside the repository: git runs
    // there (a host may keep git to it), on the paths of the repository named from there.
    void load(const QString& state, const QString& prefix, Host host);
    QString folder() const;
    // A path of the repository inside the project, as git in `folder()` takes it.
    QString fromFolder(const QString& path) const;
    // Starts a load of the first page (replacing the list) or the next one (appending it),
    // dropping a load under way.
    void loadPage(bool more, Host host);
    // Drops the load under way: its results never apply.
    void cancelLoad();
    // `path` limits the listed files (the project's folder, empty for the whole repository).
    void loadDetails(const GitCommit& commit, const QString& path, Host host);
    void findContaining(const QString& hash, Host host);

    // The same text for equal filters only.
    static QString filterKey(const GitLogFilter& filter);

signals:
    void filterChanged();
    void commitsChanged();    // commits, graph and hasMore
    void loadStateChanged();  // isLoading, failed and hasLoaded
    void branchesChanged();
    void webURLChanged();
    void unpushedChanged();
    void detailsChanged();  // details, failedDetails, containing and findingContaining
    void selectionChanged();

private:
    struct Reads;
    // A page's graph rows, and the lanes open below them.
    struct Laid {
        std::vector<CommitGraphRow> rows;
        CommitGraph::Layout layout;
    };
    Platform::Task<> runLoad(quint64 generation, bool more, std::shared_ptr<GitHistoryReader::LogPages> pages,
                             bool readsWebURL, GitLogFilter filter, QString root, Host host);
    // The commits of a page that the list takes: a found one first, none listed already.
    std::vector<GitCommit> newCommits(bool more, std::vector<GitCommit> page, std::optional<GitCommit> lookup) const;
    void apply(bool more, std::vector<GitCommit> page, Laid laid, bool fullPage, Reads reads);
    Platform::Task<> readDetails(GitCommit commit, QString path, Host host);
    Platform::Task<> readContaining(QString hash, Host host);
    void setLoadState(bool isLoading, bool failed, bool hasLoaded);

    const QString root_;
    QString prefix_;
    GitLogFilter filter_;
    std::vector<GitCommit> commits_;
    std::vector<CommitGraphRow> graph_;
    QHash<QString, std::size_t> rows_;  // the row of each of `commits_`
    quint64 listId_;
    CommitGraph::Layout layout_;  // the lanes open below the last row
    bool hasMore_ = false;
    bool isLoading_ = false;
    bool failed_ = false;
    bool hasLoaded_ = false;
    GitBranchList branches_;
    std::optional<QUrl> webURL_;
    QSet<QString> unpushed_;
    QHash<QString, GitCommitDetails> details_;
    QSet<QString> failedDetails_;
    QHash<QString, QStringList> containing_;
    QSet<QString> findingContaining_;
    QStringList selection_;
    std::optional<QString> loadedKey_;
    quint64 generation_ = 0;                             // the latest load; older ones are dropped when they come back
    std::shared_ptr<GitHistoryReader::LogPages> pages_;  // of the latest first page
};
