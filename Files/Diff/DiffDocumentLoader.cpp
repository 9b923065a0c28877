/*
 * Loads the diffs behind a document and decides what the document shows. setInputs() and
 * showWhole() start reload(), which runs load() until no newer request is waiting. load() fetches
 * the diffs for the target's kind, has highlight() colour them, and publishes through store(),
 * which emits loadedChanged. Each new target raises generation_, and coroutines compare theirs
 * with it after an await, so late results for an earlier target are dropped. DiffContent::of()
 * then turns the loaded value into a progress, empty or diff state.
 */
#include "Files/Diff/DiffDocumentLoader.h"

#include "Platform/Async/Background.h"
#include "TolvaCore/Git/DiffLoader.h"
#include "TolvaCore/Git/GitText.h"
#include "TolvaCore/LocalizedText.h"

#include <QCoreApplication>

namespace {

using Source = DiffPresentation::Source;
using LineHighlights = DiffPresentation::LineHighlights;

// Looks strings up under the DiffDocumentView context, so the translations for the free functions
// here have to be filed there.
QString tr(const char* text) { return QCoreApplication::translate("DiffDocumentView", text); }

// A single file needs no section title, as the document itself stands for it.
std::vector<Source> untitled(FileDiff diff) { return {Source{std::nullopt, std::move(diff)}}; }

// The sections of all changes, with the closing line that counts the files left out.
std::vector<Source> allChangesSources(const CombinedDiff& combined, const QString& prefix) {
    std::vector<Source> sources;
    for (const FileDiff& diff : combined.diffs) {
        QString title = diffSectionTitle(diff, prefix);
        // Marks a file whose diff was cut to its first lines.
        if (combined.truncated.contains(diff.path()))
            title += QStringLiteral("   ") + tr("(first %1 lines)").arg(DiffLoader::fileLineLimit);
        sources.push_back({title, diff});
    }
    // The closing line is a section with a title and an empty diff. DiffContent::of() relies on
    // that emptiness: such a section alone doesn't count as something to show.
    if (combined.omitted > 0)
        sources.push_back({LocalizedText::counted(
                               combined.omitted, tr("1 more file isn't shown here. Open it from the Changes list."),
                               tr("%1 more files aren't shown here. Open them from the Changes list.")),
                           FileDiff{}});
    return sources;
}

// The loads start in plain functions: GCC 12 mishandles some temporaries inside coroutines.
QFuture<std::optional<FileDiff>> fileDiff(QObject* owner, const DocumentTarget& target,
                                          const std::optional<GitChanges>& changes,
                                          const std::shared_ptr<WorkspaceHost>& host, DiffLoader::Reach reach) {
    // The project's folder in the repository, when the changes are of the target's repository.
    const QString prefix = changes && changes->root == target.root ? changes->prefix : QString();
    // Callers pass only working-tree and commit-file targets, so whatever isn't the first is read
    // as the second.
    if (target.kind == DocumentTarget::Kind::workingTree)
        return Platform::launch(owner, DiffLoader::workingTreeDiff(target.path, target.originalPath, target.untracked,
                                                                   target.root, prefix, host, reach));
    // A target without a commit gives an empty reference here rather than an access to a missing
    // value.
    const CommitReference commit = target.commit.value_or(CommitReference());
    return Platform::launch(owner, DiffLoader::commitFileDiff(commit.hash, commit.parent, target.path,
                                                              target.originalPath, target.root, host, reach));
}

QFuture<std::optional<std::vector<FileDiff>>> commitDiff(QObject* owner, const DocumentTarget& target,
                                                         const std::shared_ptr<WorkspaceHost>& host, int limit) {
    const CommitReference commit = target.commit.value_or(CommitReference());
    return Platform::launch(owner,
                            DiffLoader::commitDiff(commit.hash, commit.parent, target.path, limit, target.root, host));
}

QFuture<CombinedDiff> allChanges(QObject* owner, const DocumentTarget& target, const GitChanges& changes,
                                 const std::shared_ptr<WorkspaceHost>& host) {
    return Platform::launch(owner, DiffLoader::allChanges(target.root, changes, host));
}

// The Changes list's line counts of the target's file, when the changes are of its repository.
std::optional<DiffStat> countedLines(const DocumentTarget& target, const std::optional<GitChanges>& changes) {
    // None means the counts aren't known, which is not the same as zero lines; a file absent from
    // the list ends the same way.
    if (!changes || changes->root != target.root) return std::nullopt;
    for (const LocalChange& change : changes->localChanges())
        if (change.path == target.path) return change.lines;
    return std::nullopt;
}

}  // namespace

// Paths are shortened to the project's folder, and one outside it keeps its full path. With the
// prefix "app", a rename from app/a.cpp to app/b.cpp with three lines added and one removed reads
// "a.cpp → b.cpp   +3 −1".
QString diffSectionTitle(const FileDiff& diff, const QString& prefix) {
    const auto named = [&prefix](const QString& path) { return GitText::inProject(path, prefix).value_or(path); };
    QString name = named(diff.path());
    if (diff.oldPath && diff.newPath && *diff.oldPath != *diff.newPath)
        name = named(*diff.oldPath) + QStringLiteral(" → ") + name;
    QString counts;
    // A binary or oversized diff gets a word in place of line counts.
    if (diff.isBinary) {
        counts = tr("binary");
    } else if (diff.isTooLarge) {
        counts = tr("too large");
    } else {
        const auto [added, removed] = diff.counts();
        counts = u'+' + QString::number(added) + QStringLiteral(" −") + QString::number(removed);
    }
    return name + QStringLiteral("   ") + counts;
}

DiffDocumentLoader::DiffDocumentLoader(Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), executor_(executor) {}

// A large diff takes time to free, so the destructor hands it to the background instead of holding
// up its thread.
DiffDocumentLoader::~DiffDocumentLoader() { Platform::letGoInBackground(std::move(loaded_)); }

bool DiffDocumentLoader::carriesCommit(DocumentTarget::Kind kind) {
    return kind == DocumentTarget::Kind::commitFile || kind == DocumentTarget::Kind::commit;
}

// A new target starts over at once, while new changes to the same target refresh what is shown.
// The host is stored but not compared, so a different host alone starts no load and is used by the
// next one.
void DiffDocumentLoader::setInputs(const DocumentTarget& target, std::shared_ptr<WorkspaceHost> host,
                                   const std::optional<GitChanges>& changes) {
    host_ = std::move(host);
    const bool newTarget = !hasInputs_ || target != target_;
    const bool newChanges = hasInputs_ && changes != changes_;
    hasInputs_ = true;
    target_ = target;
    changes_ = changes;
    if (newTarget) {
        // Makes every load still running stale, so the new one can start without waiting for it.
        ++generation_;
        // A request for the whole diff holds for one target only.
        reach_ = DiffLoader::Reach::bounded;
        if (loaded_) {
            // Dropping the old diff before loading puts the document back into its progress state,
            // so it never shows the previous target's content under the new one.
            Platform::letGoInBackground(std::exchange(loaded_, std::nullopt));
            emit loadedChanged();
        }
        startReload();
        return;
    }
    // A commit's diff doesn't depend on the working tree.
    if (!newChanges || carriesCommit(target_.kind)) return;
    latestChanges_ = changes_;
    // Changes that arrive during a load are merged: three of them set the flag three times but
    // cause one more pass, with the latest changes.
    if (isLoading_)
        pending_ = true;
    else
        startReload();
}

void DiffDocumentLoader::showWhole() {
    // Asking again is harmless, since the reach stays whole until the target changes.
    if (reach_ == DiffLoader::Reach::whole) return;
    reach_ = DiffLoader::Reach::whole;
    latestChanges_ = changes_;
    if (isLoading_)
        pending_ = true;
    else
        startReload();
}

void DiffDocumentLoader::startReload() { Platform::launch(this, reload(generation_)); }

Platform::Task<> DiffDocumentLoader::reload(quint64 generation) {
    latestChanges_ = changes_;
    isLoading_ = true;
    // Cleared before the load and tested after it, so a request made while load() is suspended
    // isn't lost.
    do {
        pending_ = false;
        co_await load(latestChanges_, generation);
    } while (pending_ && isCurrent(generation));
    // A loop of an earlier target leaves the bookkeeping to the current one.
    if (!isCurrent(generation)) co_return;
    isLoading_ = false;
    emit reloadFinished();
}

Platform::Task<> DiffDocumentLoader::load(std::optional<GitChanges> changes, quint64 generation) {
    // Copied before the first await, because setInputs() can replace both members while this
    // coroutine is suspended.
    const DocumentTarget target = target_;
    const std::shared_ptr<WorkspaceHost> host = host_;
    // No host means the files can't be reached, which is shown as a failed read.
    if (!host) {
        store({}, {}, true);
        co_return;
    }
    std::vector<Source> sources;
    std::optional<DiffStat> lines;
    switch (target.kind) {
    case DocumentTarget::Kind::workingTree:
    case DocumentTarget::Kind::commitFile: {
        const bool isWorkingTree = target.kind == DocumentTarget::Kind::workingTree;
        const QFuture<std::optional<FileDiff>> loading = fileDiff(this, target, changes, host, reach_);
        std::optional<FileDiff> diff = co_await Platform::awaited(executor_, loading, std::optional<FileDiff>());
        // Comes before anything is stored: the target may have changed during the await, and the
        // current loop would then have its result overwritten.
        if (!isCurrent(generation)) co_return;
        if (!diff) {
            store({}, {}, true);
            co_return;
        }
        sources = untitled(std::move(*diff));
        // A refresh that finds the same diff stops here, so the view isn't rendered again for a
        // change in some other file.
        if (isWorkingTree && showsSameDiffs(sources)) co_return;
        if (isWorkingTree) lines = countedLines(target, changes);
        break;
    }
    case DocumentTarget::Kind::commit: {
        const QFuture<std::optional<std::vector<FileDiff>>> loading = commitDiff(this, target, host, commitFileLimit);
        const std::optional<std::vector<FileDiff>> files =
            co_await Platform::awaited(executor_, loading, std::optional<std::vector<FileDiff>>());
        if (!isCurrent(generation)) co_return;
        // None is a failed read, while an empty list goes on and ends as a commit without changes.
        if (!files) {
            store({}, {}, true);
            co_return;
        }
        for (const FileDiff& file : *files) sources.push_back({diffSectionTitle(file, target.path), file});
        break;
    }
    case DocumentTarget::Kind::allChanges: {
        // Without changes the sources stay empty, and an empty diff that hasn't failed is stored
        // below.
        if (!changes) break;
        const QString prefix = changes->prefix;
        const QFuture<CombinedDiff> loading = allChanges(this, target, *changes, host);
        const CombinedDiff combined = co_await Platform::awaited(executor_, loading, CombinedDiff());
        if (!isCurrent(generation)) co_return;
        sources = allChangesSources(combined, prefix);
        if (showsSameDiffs(sources)) co_return;
        break;
    }
    // These kinds have no diff: nothing is stored, yet reload() still emits reloadFinished.
    case DocumentTarget::Kind::log:
    case DocumentTarget::Kind::file: co_return;
    }
    const bool isSingleFile =
        target.kind == DocumentTarget::Kind::workingTree || target.kind == DocumentTarget::Kind::commitFile;
    QString singlePath;
    if (isSingleFile) singlePath = lastPathComponent(target.path);
    // A long diff shows before its colours are found.
    size_t lineCount = 0;
    for (const Source& source : sources) lineCount += source.diff.lines.size();
    // One empty table per source, because the tables are matched to the sources by position. The
    // sources are copied here as they are needed again for colouring.
    if (lineCount > plainFirstLines) store(sources, std::vector<LineHighlights>(sources.size()), false, lines);
    std::optional<std::vector<LineHighlights>> highlights = co_await highlight(sources, singlePath, generation);
    if (!highlights) co_return;
    // Stored plain already, and no colours found: storing it again would render it again.
    const bool plain =
        std::all_of(highlights->begin(), highlights->end(), [](const auto& table) { return table.isEmpty(); });
    // The line count matters in this test: a short diff without colours hasn't been stored yet and
    // must go on to the call below.
    if (lineCount > plainFirstLines && plain) co_return;
    // For a long diff with colours this is the second store, so loadedChanged is emitted twice for
    // one load.
    store(std::move(sources), std::move(*highlights), false, lines);
}

// One file after the other; none when the document moved to another target meanwhile.
Platform::Task<std::optional<std::vector<LineHighlights>>>
DiffDocumentLoader::highlight(std::vector<Source> sources, QString singlePath, quint64 generation) {
    // The sources are taken by value so that they live in the coroutine's own frame while it is
    // suspended. Tables are appended in the same order, which keeps table i with source i.
    std::vector<LineHighlights> tables;
    for (const Source& source : sources) {
        // A document of one file names its grammar by the document's path.
        const QString path = singlePath.isEmpty() ? source.diff.path() : singlePath;
        const QFuture<LineHighlights> highlighting =
            Platform::launch(this, DiffPresentation::highlights(source.diff.lines, path));
        LineHighlights table = co_await Platform::awaited(executor_, highlighting, LineHighlights());
        tables.push_back(std::move(table));
        // Checked after every file, so a long commit stops being coloured soon after the document
        // moves on.
        if (!isCurrent(generation)) co_return std::nullopt;
    }
    co_return tables;
}

bool DiffDocumentLoader::showsSameDiffs(const std::vector<Source>& sources) const {
    // A failed result never counts as the same, so a read that succeeds after a failure replaces
    // the error.
    return loaded_ && !loaded_->failed && loaded_->sources == sources;
}

void DiffDocumentLoader::store(std::vector<Source> sources, std::vector<LineHighlights> highlights, bool failed,
                               std::optional<DiffStat> lines) {
    // The new value is in place before the old one is released and before the signal, so listeners
    // read the new one. The fresh id tells two stores apart even when their sources are equal.
    Platform::letGoInBackground(std::exchange(
        loaded_, LoadedDiff{std::move(sources), std::move(highlights), failed, QUuid::createUuid(), lines}));
    emit loadedChanged();
}

// The checks run from the least known to the most: nothing loaded, failed, the special cases of a
// single file, then whether there is anything to show.
DiffContent DiffContent::of(const std::optional<LoadedDiff>& loaded, DocumentTarget::Kind target) {
    using Kind = DocumentTarget::Kind;
    const bool commit = DiffDocumentLoader::carriesCommit(target);
    // The last flag comes out true only if the caller asks for the bar and the target carries a
    // commit.
    const auto state = [&](const char* symbol, const char* title, std::optional<QString> description, bool bar) {
        return DiffContent{DiffContent::Kind::emptyState, QString::fromUtf8(symbol), tr(title), std::move(description),
                           bar && commit};
    };
    if (!loaded) return {DiffContent::Kind::progress, {}, {}, std::nullopt, false};
    if (loaded->failed) return state("exclamationmark.triangle", "Can't Read the Changes", std::nullopt, false);
    const auto& sources = loaded->sources;
    if (sources.size() == 1) {
        const FileDiff& diff = sources.front().diff;
        // Both paths must exist and differ; a new or deleted file has just one. A renamed binary
        // file is left to the binary case, since its missing lines don't prove that its content is
        // unchanged.
        if (!diff.isBinary && diff.lines.empty() && diff.oldPath && diff.newPath && *diff.oldPath != *diff.newPath)
            return state("arrow.right.doc.on.clipboard", "Renamed Without Changes",
                         *diff.oldPath + QStringLiteral("\n→ ") + *diff.newPath, true);
        if (diff.isTooLarge) {
            // The counts come from the Changes list and are set for working-tree files only: 120
            // added and 45 removed lines insert " (+120 −45)" after "changes", otherwise nothing
            // is inserted.
            const QString counts =
                loaded->lines ? QStringLiteral(" (+%1 −%2)").arg(loaded->lines->added).arg(loaded->lines->removed)
                              : QString();
            return state("doc.text", "File Too Large",
                         tr("This file's changes%1 are too large to show here.").arg(counts), false);
        }
        if (diff.isBinary) {
            const char* symbol = target == Kind::workingTree  ? "plusminus"
                                 : target == Kind::allChanges ? "list.bullet.rectangle"
                                                              : "clock.arrow.circlepath";
            return state(symbol, "Binary File Changed", std::nullopt, false);
        }
    }
    // Binary and oversized files count here even without lines, because among several sections
    // their titles already say what happened to them.
    const bool shows = std::any_of(sources.begin(), sources.end(), [](const DiffPresentation::Source& source) {
        return source.diff.isBinary || source.diff.isTooLarge || source.diff.isCut || !source.diff.lines.empty();
    });
    if (shows) return {DiffContent::Kind::diff, {}, {}, std::nullopt, false};
    return state("checkmark.circle", "No Changes",
                 commit ? tr("This commit doesn't change anything here.") : tr("There's nothing uncommitted here."),
                 true);
}
