/*
 * Runs git grep with the current search options and publishes the matching lines as snippets
 * grouped by file. A changed option goes through setOption to scheduleSearch, which numbers the
 * search and starts run after a delay; run waits for git, has found parse and mark the output in
 * the background, then publishes the result. The counter task_ ties this together: a scheduled run
 * whose number is no longer the latest ends without publishing. A run begun by search() has no
 * number, so later changes don't stop it.
 */
#include "TolvaCore/Search/ContentSearch.h"

#include "Platform/Async/Background.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

QString unfinished() { return QCoreApplication::translate("ContentSearch", "The search didn't finish."); }

bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Back to the start of the composed character sequence holding the position.
qsizetype sequenceStart(const QString& text, qsizetype position) {
    // A cut between "e" and a combining accent moves back before the "e". toPreviousBoundary gives
    // -1 when there is no boundary, hence the lower bound.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    if (finder.isAtBoundary()) return position;
    return std::max<qsizetype>(finder.toPreviousBoundary(), 0);
}

// git's last non-empty error line, else ours.
QString failureMessage(const QString& error) {
    const QStringList lines = error.split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->isEmpty()) return *line;
    return unfinished();
}

bool outsideRepository(const std::optional<GitRun>& run) {
    return run && run->status >= 2 && run->error.contains(QLatin1String("not a git repository"));
}

}  // namespace

ContentSearchMatch::ContentSearchMatch(const GitGrep::Match& match, const MatchHighlighter& highlighter)
    : path(match.path) {
    const QString& line = match.text;
    const std::vector<TextRange> ranges = highlighter.ranges(line);
    location = {int(match.line), 0, 0};
    if (!ranges.empty()) {
        location.column = int(ranges.front().location);
        location.length = int(ranges.front().length);
    }
    const qsizetype size = line.size();
    qsizetype lead = 0;
    while (lead < size && isHorizontalSpace(line[lead]) && !line[lead].isSurrogate()) ++lead;
    // A first match more than 24 past the indentation moves the snippet: with indentation 4 and a
    // match at 40 the distance is 36, so the text starts at 28, behind an ellipsis.
    const bool ellipsis = !ranges.empty() && ranges.front().location - lead > leadLimit;
    qsizetype start = ellipsis ? std::max(ranges.front().location - leadContext, lead) : lead;
    // In a line of blanks only, lead equals the size, so the start is clamped to the last
    // character. An empty line is handled apart, since clamp needs an upper bound not below the
    // lower.
    start = size == 0 ? 0 : sequenceStart(line, std::clamp<qsizetype>(start, 0, size - 1));
    qsizetype end = std::min<qsizetype>(start + snippetLength, size);
    if (end < size) end = sequenceStart(line, end);
    const QString leading = ellipsis ? QStringLiteral("…") : QString();
    text = leading + line.mid(start, end - start) + (end < size ? QStringLiteral("…") : QString());
    // Turns line positions into snippet positions: with start 28 and the ellipsis the shift is
    // -27, and a match at 40 is marked at 13.
    const qsizetype shift = leading.size() - start;
    for (const TextRange& range : ranges) {
        const qsizetype from = std::max(range.location, start), to = std::min(range.end(), end);
        if (to > from) highlights.push_back({from + shift, to - from});
    }
}

// The executor is held by reference and must outlive this object.
ContentSearch::ContentSearch(QString root, std::shared_ptr<WorkspaceGit> host, Platform::MainExecutor& executor)
    : root_(std::move(root)), host_(std::move(host)), executor_(executor) {}

void ContentSearch::setQuery(const QString& query) { setOption(&GitGrep::Options::query, query); }
void ContentSearch::setMatchCase(bool matchCase) { setOption(&GitGrep::Options::matchCase, matchCase); }
void ContentSearch::setWholeWord(bool wholeWord) { setOption(&GitGrep::Options::wholeWord, wholeWord); }
void ContentSearch::setRegex(bool regex) { setOption(&GitGrep::Options::regex, regex); }
void ContentSearch::setInclude(const QString& include) { setOption(&GitGrep::Options::include, include); }
void ContentSearch::setExclude(const QString& exclude) { setOption(&GitGrep::Options::exclude, exclude); }

template <class T>
void ContentSearch::setOption(T GitGrep::Options::* field, const T& value) {
    // Setting the same value again neither signals nor restarts the delay.
    if (options_.*field == value) return;
    options_.*field = value;
    emit optionsChanged();
    scheduleSearch(debounce);
}

void ContentSearch::setShowsFilters(bool shows) {
    if (shows == showsFilters_) return;
    showsFilters_ = shows;
    emit viewStateChanged();
}

void ContentSearch::setCollapsed(const QSet<QString>& collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    emit viewStateChanged();
}

void ContentSearch::searchNow() { scheduleSearch(Platform::MainExecutor::Duration::zero()); }

QFuture<void> ContentSearch::search() {
    pending_.cancel();
    // The new number makes a scheduled search that is already running drop its result.
    ++task_;
    if (options_.query.isEmpty()) return QtFuture::makeReadyFuture();
    return Platform::launch(this, run(options_, std::nullopt));
}

void ContentSearch::scheduleSearch(Platform::MainExecutor::Duration delay) {
    // cancel() stops a search still waiting, the number one already running: if search 7 awaits
    // git when 8 is scheduled, 7 ends at its next check.
    pending_.cancel();
    const quint64 task = ++task_;
    if (options_.query.isEmpty()) {
        const bool changed = !files_.empty() || matchCount_ != 0 || truncated_;
        files_.clear();
        matchCount_ = 0;
        truncated_ = false;
        if (changed) emit resultChanged();
        setState({Phase::idle, {}});
        return;
    }
    setState({Phase::searching, {}});
    // Takes a copy of the options and a guarded pointer, as the object may be gone when the delay
    // ends.
    pending_ = executor_.schedule(delay, [self = QPointer(this), options = options_, task] {
        if (self && task == self->task_) Platform::launch(self, self->run(options, task));
    });
}

ContentSearch::Found ContentSearch::found(const QByteArray& output, const GitGrep::Options& options) {
    const GitGrep::Parsed parsed = GitGrep::parse(output, matchLimit);
    const MatchHighlighter highlighter(options);
    Found result{{}, int(parsed.matches.size()), parsed.truncated};
    QHash<QString, std::size_t> positions;
    for (const GitGrep::Match& match : parsed.matches) {
        const auto known = positions.constFind(match.path);
        if (known == positions.cend()) {
            // Keeps an index and not a pointer, because growing the vector can move its elements.
            // Matches in a, b, a give file a with two and b with one.
            positions.insert(match.path, result.files.size());
            result.files.push_back({match.path, {}});
        }
        result.files[positions.value(match.path)].matches.emplace_back(match, highlighter);
    }
    return result;
}

// The options come by value, so git and the marking use the same pattern even if options_ changes
// meanwhile.
Platform::Task<> ContentSearch::run(GitGrep::Options options, std::optional<quint64> task) {
    setState({Phase::searching, {}});
    const std::shared_ptr<WorkspaceGit> host = host_;
    const QString root = root_;
    std::optional<GitRun> run = co_await Platform::awaitedOrDropped(
        host->git(GitGrep::arguments(options, true), root, runTimeout, std::nullopt));
    // Outside a working tree the folder is searched as it stands, once.
    if (outsideRepository(run))
        run = co_await Platform::awaitedOrDropped(
            host->git(GitGrep::arguments(options, false), root, runTimeout, std::nullopt));
    // Must precede the setState calls below: the options may have changed during the wait, and an
    // outdated search would overwrite the newer one's state.
    if (isCancelled(task)) co_return;
    if (!run) {
        setState({Phase::failed, unfinished()});
        co_return;
    }
    // git grep ends with 0 for matches and 1 for none; both go on, so a search without matches is
    // done with an empty list.
    if (run->status >= 2) {
        setState({Phase::failed, failureMessage(run->error)});
        co_return;
    }
    // Marking the matches grows with the lines and the pattern's work on each: away from the main thread.
    const QFuture<Found> finding =
        Platform::inBackground([output = run->output, options] { return found(output, options); });
    Found result = co_await Platform::awaitedOrDropped(finding);
    if (isCancelled(task)) co_return;
    // All three are set before the signal, so listeners see a list and a count that belong
    // together.
    files_ = std::move(result.files);
    matchCount_ = result.matchCount;
    truncated_ = result.truncated;
    emit resultChanged();
    setState({Phase::done, {}});
}

void ContentSearch::setState(State state) {
    // Also keeps run silent when scheduleSearch has already set the searching state.
    if (state == state_) return;
    state_ = std::move(state);
    emit resultChanged();
}
