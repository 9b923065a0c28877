#pragma once

#include "Files/FileTree/FileNode.h"
#include "Files/FileTree/FileTransfer.h"
#include "Platform/Files/DirectoryWatcher.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/WorkspaceHost.h"
#include "TolvaCore/Search/ContentSearch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

// The pending inline create or rename of a tree.
struct FileTreeEdit {
    enum class Kind { create, rename };
    Kind kind = Kind::create;
    QString parent;            // create: the folder that receives the entry
    bool isDirectory = false;  // create
    FileNode node;             // rename: the entry as it was when the edit began

    static FileTreeEdit create(QString parent, bool isDirectory) {
        return {Kind::create, std::move(parent), isDirectory, {}};
    }
    static FileTreeEdit rename(FileNode node) { return {Kind::rename, {}, false, std::move(node)}; }
    friend bool operator==(const FileTreeEdit&, const FileTreeEdit&) = default;
};

// The files and folders under one project root, on this machine or another, listed lazily
// through the root's workspace host: the listings, open folders, unreadable folders, git's
// ignore marks, the name filter, inline edits and the one transfer the tree shows. A tree on
// this machine follows its folders' changes as they are reported; a tree elsewhere is
// polled. Main thread only; `changed()` follows every change of what the views read.
class FileTreeModel : public QObject {
    Q_OBJECT
public:
    using Duration = Platform::MainExecutor::Duration;
    struct Matches {
        QStringList paths;
        bool truncated = false;
        friend bool operator==(const Matches&, const Matches&) = default;
    };
    struct FilteredRows {
        QList<FileTreeRow> rows;
        bool truncated = false;
    };
    // A folder's nodes as kept, and how many of its entries were left out.
    struct Listing {
        QList<FileNode> nodes;
        qsizetype leftOut = 0;
    };

    static const QSet<QString>& alwaysHiddenNames();
    static const QSet<QString>& heavyFolderNames();
    static constexpr std::chrono::milliseconds listingWait{20};
    static constexpr std::chrono::milliseconds reloadDelay{150};
    static constexpr std::chrono::milliseconds watcherLatency{200};
    static constexpr std::chrono::milliseconds fileListRefreshDelay{300};
    static constexpr std::chrono::seconds pollInterval{10};
    static const std::vector<Duration>& rootRetryDelays();
    static constexpr int matchLimit = 2000;
    static constexpr int walkLimit = 20000;
    static constexpr qsizetype mainThreadSortLimit = 2000;
    // A folder keeps this many of its entries, the first in the tree's order: a build folder of a
    // million costs its rows, not a million.
    static constexpr qsizetype listingLimit = 20'000;
    // A list of all files longer than this is matched away from the main thread.
    static constexpr qsizetype mainThreadMatchLimit = 20'000;
    // git's list of files longer than this is split away from the main thread.
    static constexpr qsizetype mainThreadListBytes = 1024 * 1024;
    static constexpr double ignoreCheckTimeout = 10;
    static constexpr double fileListTimeout = 30;
    static constexpr std::chrono::seconds finishedShown{6};
    static constexpr std::chrono::seconds failureShown{12};
    static constexpr std::chrono::milliseconds fetchWait{100};

    // Starts listing the root at once. A tree on this machine follows a directory watcher and
    // is not polled.
    FileTreeModel(QString root, std::optional<QUuid> machine, std::shared_ptr<WorkspaceHost> host, bool isLocal,
                  Platform::MainExecutor& executor = Platform::MainExecutor::main(), QObject* parent = nullptr);
    ~FileTreeModel() override;

    const QString& root() const { return root_; }
    const std::optional<QUuid>& machine() const { return machine_; }
    const std::shared_ptr<WorkspaceHost>& host() const { return host_; }
    bool pollsForChanges() const { return pollsForChanges_; }
    ContentSearch& search() { return search_; }

    // MARK: listing and rows

    const QHash<QString, QList<FileNode>>& children() const { return children_; }
    const QSet<QString>& ignored() const { return ignored_; }
    const QSet<QString>& expanded() const { return expanded_; }
    const QSet<QString>& unreadable() const { return unreadable_; }
    bool retriesExhausted() const { return retriesExhausted_; }
    bool hasLoadedRoot() const;
    QList<FileTreeRow> rows() const;
    void appendRows(const QString& folder, int depth, bool inheritsIgnored, QList<FileTreeRow>& out) const;
    std::optional<FileNode> node(const QString& path) const;
    QString absolutePath(const QString& path) const;
    // Folders before files, each by the file manager's order of names.
    static bool nodeLess(const FileNode& a, const FileNode& b);
    // A listing's entries as the folder's nodes, hidden names left out, in that order; the first
    // `listingLimit` of them.
    static Listing sortedNodes(const QString& folder, const std::vector<DirectoryEntry>& entries);
    // The folders that keep only some of their entries, with how many they left out.
    const QHash<QString, qsizetype>& leftOut() const { return leftOut_; }

    // Lists one folder and stores the outcome; one folder is never listed twice at once.
    Platform::Task<> load(QString path);
    void toggle(const QString& folder);
    Platform::Task<> reveal(QString path);
    void noteChanges(const QStringList& paths);
    void reloadLoadedFolders();
    void reloadExpandedFolders();
    // The folders a watcher reports (absolute paths, perhaps with a trailing "/") as tree
    // paths; paths outside the root are dropped.
    static QStringList treePaths(const QString& root, const QStringList& absolutePaths);
    bool isWatched() const { return watcher_ != nullptr; }
    // Whether the system's limit on watches left some open folder unfollowed.
    bool watchLimitReached() const { return watchLimitReached_; }
    // The most folders the tree follows, below the system's limit.
    void setWatchLimit(std::size_t limit);
    // Polls every interval while the root can be read, else retries it after each delay and
    // gives up when they are used; until stopPolling() or another startPolling().
    void startPolling(Duration interval, std::vector<Duration> retryDelays);
    void stopPolling();
    void retryAfterFailure();

    // MARK: ignore marks and name filter

    Platform::Task<> checkIgnored(QList<FileNode> nodes, QString folder);
    bool isUnderIgnored(const QString& path) const;
    bool isOutsideRepository() const { return isOutsideRepository_; }
    const QString& nameFilter() const { return nameFilter_; }
    void setNameFilter(const QString& text);
    QStringList filterTerms() const;
    bool hasFilterTerms() const { return !filterTerms().isEmpty(); }
    const std::optional<QStringList>& fileList() const { return fileList_; }
    void loadFileList(Duration after);
    // The matches of the terms; while a long list is being matched for them, the last ones found.
    Matches matchingPaths() const;
    bool isMatching() const;
    FilteredRows filteredRows() const;
    void toggleFilterFolder(const QString& folder);

    // MARK: edits

    const std::optional<FileTreeEdit>& editing() const { return editing_; }
    void setEditing(std::optional<FileTreeEdit> edit);
    void beginCreate(const QString& folder, bool isFolder);
    void beginRename(const FileNode& node);
    void cancelEdit();
    // The entry made or renamed, for the caller to select; none when nothing was done.
    Platform::Task<std::optional<FileNode>> commitEdit(QString text);
    bool canMove(const FileNode& node, const QString& folder) const;
    Platform::Task<std::optional<FileNode>> move(FileNode node, QString folder);
    // Deletes in the background; the tree never deletes its root.
    void remove(const QList<FileNode>& nodes);
    // The open folders at their new paths, outer ones first.
    QStringList remapExpanded(const QString& from, const QString& to);
    static bool isValidName(const QString& name, bool allowsSlash);

    // MARK: transfers

    const std::optional<FileTransfer>& transfer() const { return transfer_; }
    bool isTransferring() const { return transfer_ && transfer_->isActive(); }
    qint64 beginTransfer(FileTransfer state);
    void finishTransfer(qint64 id, FileTransfer state);
    void dismissTransfer();
    void updateProgress(qint64 completed, qint64 total, qint64 id);
    void upload(const QList<QUrl>& urls, const QString& folder);
    void download(const FileNode& node, const QString& destination);
    void download(const QList<FileNode>& nodes, const QString& folder);
    Platform::Task<std::expected<QString, FileTransferError>> fetch(FileNode node, QString destination);
    static QList<FileNode> transferItems(const QList<FileNode>& nodes);
    // A name from a listing as a name of a file here: its last component, "file" for none.
    static QString localFileName(const QString& name);

signals:
    void changed();

private:
    struct MatchCache {
        QStringList terms;
        qint64 revision = 0;
        Matches matches;
    };

    // What a host call that ended without an answer counts as.
    template <class T>
    static WorkspaceHost::Result<T> unfinished() {
        return std::unexpected(FileTransferError{unfinishedMessage()});
    }
    static QString unfinishedMessage();
    bool pollCancelled(quint64 generation) const { return generation != pollGeneration_; }
    Platform::Task<> polling(Duration interval, std::vector<Duration> retryDelays, quint64 generation);
    Platform::Task<> reloading();
    Platform::Task<> listingFiles(Duration after, quint64 number);
    Platform::Task<QStringList> listProjectFiles(quint64 number);
    Platform::Task<QStringList> walkProjectFiles(quint64 number);
    bool matchesAreCurrent(const QStringList& terms) const;
    void matchAwayFromMainThread();
    Platform::Task<> matching(QStringList terms, quint64 number);
    Platform::Task<std::optional<FileNode>> creating(FileTreeEdit edit, QString name);
    Platform::Task<std::optional<FileNode>> renaming(FileNode node, QString name);
    Platform::Task<> removing(QList<FileNode> nodes);
    Platform::Task<> loadOpened(QStringList folders);
    // Whether the host moved the entry; its failure shows in the bar.
    Platform::Task<bool> movedOnHost(QString from, QString to);
    Platform::Task<> uploading(QStringList files, QString folder, qint64 id);
    Platform::Task<> downloadingInto(QList<FileNode> nodes, QString folder);
    WorkspaceHost::Progress progressReporter(qint64 id);
    // Whether changes of a folder are followed: the watcher leaves out the root's build folders.
    static bool isFollowed(const QString& path);
    void followShownFolders();
    void showFailure(const QString& message);
    void setRetriesExhausted(bool exhausted);
    void setTransfer(std::optional<FileTransfer> transfer);

    const QString root_;
    const std::optional<QUuid> machine_;
    const std::shared_ptr<WorkspaceHost> host_;
    Platform::MainExecutor& executor_;
    const bool pollsForChanges_;
    ContentSearch search_;
    std::unique_ptr<Platform::DirectoryWatcher> watcher_;

    QHash<QString, QList<FileNode>> children_;
    QHash<QString, qsizetype> leftOut_;
    QSet<QString> ignored_;
    QSet<QString> expanded_;
    QSet<QString> unreadable_;
    bool retriesExhausted_ = false;
    QSet<QString> loading_;
    QSet<QString> pendingReload_;
    bool reloadScheduled_ = false;
    bool isOutsideRepository_ = false;
    bool watchLimitReached_ = false;
    quint64 pollGeneration_ = 0;

    std::optional<FileTransfer> transfer_;
    std::optional<FileTreeEdit> editing_;
    qint64 transferID_ = 0;
    TransferRate transferRate_;

    QString nameFilter_;
    QSet<QString> filterCollapsed_;
    std::optional<QStringList> fileList_;
    QStringList lowercasedList_;
    qint64 listRevision_ = 0;
    quint64 listTask_ = 0;  // the number of the running file-list task; a new one cancels it
    mutable std::optional<MatchCache> matchCache_;
    // The number of the latest match away from the main thread; an older one stops.
    std::shared_ptr<std::atomic<quint64>> matchTask_ = std::make_shared<std::atomic<quint64>>(0);
};
