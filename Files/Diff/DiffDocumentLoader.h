#pragma once

#include "Files/Diff/DiffPresentation.h"
#include "Files/Documents/DocumentTarget.h"
#include "Platform/Async/MainExecutor.h"
#include "Platform/Async/MainTask.h"
#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaCore/Git/GitRecords.h"
#include "TolvaCore/Git/WorkspaceHost.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

// What a diff document loaded: its files and their highlights, or a failure. Every stored
// result has a new id, so a renderer knows new content by it alone.
struct LoadedDiff {
    std::vector<DiffPresentation::Source> sources;
    std::vector<DiffPresentation::LineHighlights> highlights;
    bool failed;
    QUuid id;
    // What the Changes list counts of a working-tree file: said where its diff is too large.
    std::optional<DiffStat> lines = {};
};

// A file's section title in the documents of several files: its path inside the folder
// (renames as "old → new"), then "binary" or its added and removed line counts.
QString diffSectionTitle(const FileDiff& diff, const QString& prefix);

// Loads the diff a document shows and keeps it current: one reload runs at a time, changes
// arriving meanwhile fold into one more pass with the newest value, and a working-tree or
// all-changes reload that finds the same files keeps the stored value and its id. A result
// for a target the document no longer shows is dropped. Main thread only.
class DiffDocumentLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr int commitFileLimit = 200;
    // Diffs of more lines are stored once without their colours, as soon as they are read.
    static constexpr size_t plainFirstLines = 1000;

    explicit DiffDocumentLoader(Platform::MainExecutor& executor = Platform::MainExecutor::main(),
                                QObject* parent = nullptr);
    // What it loaded is freed on the pool.
    ~DiffDocumentLoader() override;

    // The first inputs load; a new target clears what was loaded and loads it afresh; new
    // changes reload documents of the working tree.
    void setInputs(const DocumentTarget& target, std::shared_ptr<WorkspaceHost> host,
                   const std::optional<GitChanges>& changes);

    // A single file's diff cut to its first hunks is loaded again whole, and kept whole for
    // this target.
    void showWhole();
    bool showsWhole() const { return reach_ == DiffLoader::Reach::whole; }

    const DocumentTarget& target() const { return target_; }
    const std::optional<GitChanges>& changes() const { return changes_; }
    const std::optional<LoadedDiff>& loaded() const { return loaded_; }
    bool isLoading() const { return isLoading_; }

    static bool carriesCommit(DocumentTarget::Kind kind);

signals:
    void loadedChanged();
    // After every reload loop, whatever it stored.
    void reloadFinished();

private:
    void startReload();
    Platform::Task<> reload(quint64 generation);
    Platform::Task<> load(std::optional<GitChanges> changes, quint64 generation);
    Platform::Task<std::optional<std::vector<DiffPresentation::LineHighlights>>>
    highlight(std::vector<DiffPresentation::Source> sources, QString singlePath, quint64 generation);
    bool isCurrent(quint64 generation) const { return generation == generation_; }
    void store(std::vector<DiffPresentation::Source> sources, std::vector<DiffPresentation::LineHighlights> highlights,
               bool failed, std::optional<DiffStat> lines = std::nullopt);
    bool showsSameDiffs(const std::vector<DiffPresentation::Source>& sources) const;

    Platform::MainExecutor& executor_;
    bool hasInputs_ = false;
    DocumentTarget target_;
    std::shared_ptr<WorkspaceHost> host_;
    std::optional<GitChanges> changes_;
    DiffLoader::Reach reach_ = DiffLoader::Reach::bounded;
    std::optional<LoadedDiff> loaded_;
    // Reload bookkeeping: a loop runs, the changes moved on meanwhile, the value to load.
    bool isLoading_ = false;
    bool pending_ = false;
    std::optional<GitChanges> latestChanges_;
    // Grows with every new target; loads of an older one store nothing.
    quint64 generation_ = 0;
};

// What a diff document shows for what it loaded: a progress indicator, an empty state, or
// the diff; and whether the commit bar stands above an empty state.
struct DiffContent {
    enum class Kind { progress, emptyState, diff };
    Kind kind;
    QString symbol;
    QString title;
    std::optional<QString> description;
    bool showsCommitBar;

    static DiffContent of(const std::optional<LoadedDiff>& loaded, DocumentTarget::Kind target);
    friend bool operator==(const DiffContent&, const DiffContent&) = default;
};
