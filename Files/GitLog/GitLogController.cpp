/*
 * Turns a filter and a repository state into a listed log. A load takes a new generation number,
 * starts its git reads, lays out the graph in the background and applies the result, unless a
 * later load or a cancel has raised the number meanwhile. A first page replaces commits, graph
 * rows and hash index together; a further page goes on from the stored pages and open lanes.
 * Commit details and containing branches are read apart from this and kept by hash. The filter,
 * list and selection signals go out only on a real change.
 */
#include "Files/GitLog/GitLogController.h"

#include "Platform/Async/Background.h"
#include "TolvaCore/Git/GitText.h"

#include <algorithm>
#include <iterator>

namespace {

// A text that can't run into its neighbour: its length, then itself.
QString counted(const QString& text) { return QString::number(text.size()) + u':' + text; }

// Tells whether the field changed, which is what the callers emit their signals on.
template <class T>
bool assign(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// Unique among all controllers, so that a view never takes one controller's list for another's.
quint64 newListId() {
    static quint64 lists = 0;
    return ++lists;
}

// One straight lane: a file's history follows renames, which no graph of parents shows.
std::vector<CommitGraphRow> straightRows(std::size_t count) {
    return std::vector<CommitGraphRow>(count, CommitGraphRow{0, {}, 1});
}

}  // namespace

// What a load reads besides its page. A member left empty was not asked for or brought nothing,
// and apply then keeps the value the controller has.
struct GitLogController::Reads {
    std::optional<GitBranchList> branches;
    std::optional<QSet<QString>> unpushed;
    std::optional<QUrl> webURL;
    std::optional<GitCommit> lookup;
};

GitLogController::GitLogController(QString root, GitLogFilter filter)
    : root_(std::move(root)), filter_(std::move(filter)), listId_(newListId()) {}

// Reads nothing by itself: the rows stay those of the former filter until a load is started.
void GitLogController::setFilter(GitLogFilter filter) {
    if (assign(filter_, std::move(filter))) emit filterChanged();
}

// The pointer leads into commits_, so it must not be kept past the next applied page, which may
// move or replace the commits. Null for a hash that is not listed.
const GitCommit* GitLogController::commit(const QString& hash) const {
    const auto found = rows_.constFind(hash);
    return found == rows_.cend() ? nullptr : &commits_[*found];
}

int GitLogController::laneCount() const {
    int lanes = 1;
    if (graph_.empty()) return lanes;
    lanes = 0;
    for (const CommitGraphRow& row : graph_) lanes = std::max(lanes, row.width);
    return lanes;
}

void GitLogController::setSelection(QStringList selection) {
    if (assign(selection_, std::move(selection))) emit selectionChanged();
}

// The text "fix" on all branches, with no author, date or path and without following, gives
// "3:fixa--0:n". A counted part starts with a digit, so "-" for an absent value can't be taken for
// one.
QString GitLogController::filterKey(const GitLogFilter& filter) {
    QString branch;
    if (const auto* ref = std::get_if<GitLogFilter::Ref>(&filter.branch))
        branch = u'r' + counted(ref->revision) + counted(ref->name);
    else
        branch = std::holds_alternative<GitLogFilter::All>(filter.branch) ? QStringLiteral("a") : QStringLiteral("h");
    return counted(filter.text) + branch + (filter.author ? counted(*filter.author) : QStringLiteral("-")) +
           (filter.since ? counted(GitLogFilter::rawValue(*filter.since)) : QStringLiteral("-")) +
           counted(filter.path) + (filter.follows ? u'f' : u'n');
}

void GitLogController::load(const QString& state, const QString& prefix, Host host) {
    const QString key = state + u'|' + filterKey(filter_);
    if (loadedKey_ == key && prefix_ == prefix && !failed_) return;
    // Stored as the load starts, not as it ends, so a repeated call with the same state and filter
    // doesn't start a second load while the first one runs.
    loadedKey_ = key;
    prefix_ = prefix;
    loadPage(false, std::move(host));
}

QString GitLogController::folder() const { return GitText::projectFolder(root_, prefix_); }

// A log's paths lie in its project.
QString GitLogController::fromFolder(const QString& path) const {
    // A path that has no form inside the project is passed on unchanged.
    return GitText::inProject(path, prefix_).value_or(path);
}

void GitLogController::loadPage(bool more, Host host) {
    const quint64 generation = ++generation_;
    // The former failure and loaded marks stay until the new result is in.
    setLoadState(true, failed_, hasLoaded_);
    // A further page starts where git's last page ended, not after the rows listed: a commit
    // found by its hash is listed without being one of git's rows.
    if (!more || !pages_) {
        GitLogFilter named = filter_;
        named.path = fromFolder(filter_.path);
        pages_ = std::make_shared<GitHistoryReader::LogPages>(std::move(named), folder(), host);
        Platform::launch(this, GitHistoryReader::updateCommitGraph(folder(), host));
    }
    // The filter and the pages go in as they are now; a later filter change doesn't reach this
    // load. The web address is read with a first page, and only while none is known.
    Platform::launch(this, runLoad(generation, more, pages_, !more && !webURL_, filter_, folder(), std::move(host)));
}

// Stops no read. Raising the number makes runLoad return at its next check, before it touches the
// list.
void GitLogController::cancelLoad() { ++generation_; }

// The parameters are taken by value because the coroutine goes on after its caller has returned; a
// reference could dangle at the first suspension.
Platform::Task<> GitLogController::runLoad(quint64 generation, bool more,
                                           std::shared_ptr<GitHistoryReader::LogPages> pages, bool readsWebURL,
                                           GitLogFilter filter, QString root, Host host) {
    using Commits = std::optional<std::vector<GitCommit>>;
    // The five reads run side by side; each is awaited in turn.
    const QFuture<Commits> page = Platform::launch(this, GitHistoryReader::LogPages::next(std::move(pages), pageSize));
    std::optional<QFuture<std::optional<GitBranchList>>> branches;
    std::optional<QFuture<QSet<QString>>> unpushed;
    std::optional<QFuture<std::optional<QUrl>>> webURL;
    std::optional<QFuture<std::optional<GitCommit>>> lookup;
    if (!more) {
        branches.emplace(Platform::launch(this, GitHistoryReader::branches(root, host)));
        unpushed.emplace(Platform::launch(this, GitHistoryReader::unpushedHashes(root, host)));
        // The search text is also tried as a commit's hash; a commit found so goes to the top of
        // the list.
        if (const std::optional<QString> hash = filter.trimmedText())
            lookup.emplace(Platform::launch(this, GitHistoryReader::commit(*hash, root, host)));
    }
    if (readsWebURL) webURL.emplace(Platform::launch(this, GitHistoryReader::webURL(std::nullopt, root, host)));
    Commits commits = co_await Platform::awaitedOrDropped(page);
    Reads reads;
    if (branches) reads.branches = co_await Platform::awaitedOrDropped(*branches);
    if (unpushed) reads.unpushed = co_await Platform::awaitedOrDropped(*unpushed);
    if (webURL) reads.webURL = co_await Platform::awaitedOrDropped(*webURL);
    if (lookup) reads.lookup = co_await Platform::awaitedOrDropped(*lookup);
    // Compared after the last of the reads. An outdated load leaves even the load state alone,
    // since that belongs to the newer one by now.
    if (generation != generation_) co_return;
    if (!commits) {
        // After a failed page the rows listed before stay, and the other reads of this load are
        // not applied.
        setLoadState(false, true, true);
        co_return;
    }
    // Counted before the commits are moved away. A further page of 200 with 5 already listed adds
    // 195 rows and still counts as full; a first page of 199 plus a found commit counts as full
    // too.
    const int gitRows = int(commits->size());
    std::vector<GitCommit> listed = newCommits(more, std::move(*commits), std::move(reads.lookup));
    // A further page may follow a full first page (a found commit counts) or a full page of git's.
    const bool fullPage = (more ? gitRows : int(listed.size())) >= pageSize;
    // The lanes below a merge of thousands of branches are laid out away from the main thread;
    // rows depend only on the rows above them, so a further page goes on from where the last ended.
    const QFuture<Laid> laying = Platform::inBackground(
        [layout = more ? layout_ : CommitGraph::Layout(), commits = listed, follows = filter.follows]() mutable {
            // Works on its own copies of the commits and the open lanes, so the main thread can go
            // on using the controller's.
            Laid laid;
            laid.rows = follows ? straightRows(commits.size()) : layout.append(commits);
            laid.layout = std::move(layout);
            return laid;
        });
    Laid laid = co_await Platform::awaitedOrDropped(laying);
    // Checked again, as another load may have begun while the lanes were laid out.
    if (generation != generation_) co_return;
    // Announced before the rows are changed, so a slot run directly by this signal still sees the
    // former list.
    setLoadState(false, false, true);
    apply(more, std::move(listed), std::move(laid), fullPage, std::move(reads));
}

std::vector<GitCommit> GitLogController::newCommits(bool more, std::vector<GitCommit> page,
                                                    std::optional<GitCommit> lookup) const {
    // A found commit that the page already has keeps its place there and is not listed twice.
    if (lookup && std::none_of(page.cbegin(), page.cend(), [&](const GitCommit& c) { return c.hash == lookup->hash; }))
        page.insert(page.begin(), std::move(*lookup));
    if (!more) return page;
    // A commit already listed (found by its hash, or moved down by a newer commit) stays where it is.
    std::vector<GitCommit> appended;
    // Catches a hash that comes twice within this page; rows_ knows nothing of the page until
    // apply.
    QSet<QString> seen;
    for (GitCommit& commit : page)
        if (!rows_.contains(commit.hash) && !seen.contains(commit.hash)) {
            seen.insert(commit.hash);
            appended.push_back(std::move(commit));
        }
    return appended;
}

// Keeps commits_, graph_ and rows_ in step: row n of the graph belongs to commit n, and rows_
// gives n for its hash. The signals wait until all of them are set.
void GitLogController::apply(bool more, std::vector<GitCommit> page, Laid laid, bool fullPage, Reads reads) {
    bool listChanged = false;
    layout_ = std::move(laid.layout);
    if (more) {
        // Runs before the commits are moved, while the hashes are still in the page and commits_
        // has its old size. With 200 commits listed, the first new one gets row 200.
        for (std::size_t index = 0; index < page.size(); ++index)
            rows_.insert(page[index].hash, commits_.size() + index);
        listChanged = !page.empty();
        std::move(page.begin(), page.end(), std::back_inserter(commits_));
        std::move(laid.rows.begin(), laid.rows.end(), std::back_inserter(graph_));
    } else {
        rows_.clear();
        // Should a hash come twice, it leads to its first row.
        for (std::size_t row = 0; row < page.size(); ++row)
            if (!rows_.contains(page[row].hash)) rows_.insert(page[row].hash, row);
        listId_ = newListId();
        listChanged = assign(commits_, std::move(page));
        // The assignment stands before the "||" so that it always runs; the other way round, a
        // change of the commits would skip it and leave the old graph beside the new list.
        listChanged = assign(graph_, std::move(laid.rows)) || listChanged;
    }
    listChanged = assign(hasMore_, fullPage) || listChanged;
    if (listChanged) emit commitsChanged();
    if (reads.branches && assign(branches_, std::move(*reads.branches))) emit branchesChanged();
    if (reads.unpushed && assign(unpushed_, std::move(*reads.unpushed))) emit unpushedChanged();
    if (reads.webURL && assign(webURL_, std::move(reads.webURL))) emit webURLChanged();
    // Selected commits still listed stay selected, in their order. If none is left, the first
    // commit is selected, and with an empty list nothing is.
    QStringList selection;
    for (const QString& hash : selection_)
        if (rows_.contains(hash)) selection << hash;
    if (selection.isEmpty() && !commits_.empty()) selection << commits_.front().hash;
    setSelection(std::move(selection));
}

void GitLogController::setLoadState(bool isLoading, bool failed, bool hasLoaded) {
    bool changed = assign(isLoading_, isLoading);
    changed = assign(failed_, failed) || changed;
    changed = assign(hasLoaded_, hasLoaded) || changed;
    if (changed) emit loadStateChanged();
}

// Details already read are not read again, while a failed read is tried anew and its mark taken
// off first. A log that follows one file uses that file's path instead of the caller's.
void GitLogController::loadDetails(const GitCommit& commit, const QString& path, Host host) {
    if (details_.contains(commit.hash)) return;
    if (failedDetails_.remove(commit.hash)) emit detailsChanged();
    Platform::launch(this, readDetails(commit, filter_.follows ? filter_.path : path, std::move(host)));
}

Platform::Task<> GitLogController::readDetails(GitCommit commit, QString path, Host host) {
    // Filed under the commit's hash with no look at the load generation, so a reload of the list
    // doesn't drop the answer.
    std::optional<GitCommitDetails> read = co_await GitHistoryReader::details(commit, fromFolder(path), folder(), host);
    if (read)
        details_.insert(commit.hash, std::move(*read));
    else
        failedDetails_.insert(commit.hash);
    emit detailsChanged();
}

void GitLogController::findContaining(const QString& hash, Host host) {
    // Nothing to do when the answer is known or its read is still under way.
    if (containing_.contains(hash) || findingContaining_.contains(hash)) return;
    findingContaining_.insert(hash);
    emit detailsChanged();
    Platform::launch(this, readContaining(hash, std::move(host)));
}

Platform::Task<> GitLogController::readContaining(QString hash, Host host) {
    QStringList names = co_await GitHistoryReader::branches(hash, folder(), host);
    // The answer goes in and the running mark comes off before the one signal, so a view doesn't
    // meet the hash in both or in neither.
    containing_.insert(hash, std::move(names));
    findingContaining_.remove(hash);
    emit detailsChanged();
}
