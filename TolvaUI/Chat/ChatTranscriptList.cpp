/*
 * Shows a long column of rows between an optional head and tail while holding widgets for just the
 * rows near the viewport and some of the last ones; the others are represented by a measured or
 * estimated height. Changes to rows, size or scroll position lead to relayout(), which alternates
 * place() and buildNearViewport() until no new row is built, then positions the widgets and
 * reports to scrolling_. Row positions are kept in content coordinates, and the scroll bar's value
 * is the single source of the offset. The layingOut_ flag keeps scroll changes and layout requests
 * caused by a layout from starting another. Ids map to indices through running numbers, so rows
 * can be added in front without renumbering the kept ones.
 */
#include "TolvaUI/Chat/ChatTranscriptList.h"

#include "TolvaUI/Chat/ChatStyle.h"

#include <QEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

namespace Transcript = ChatStyle::Transcript;

// Tests isHidden() rather than visibility, so a row is measured even while its window is not
// shown. A widget without a size hint reports -1, which the minimum height lifts to at least 0.
double heightOf(QWidget* widget, int width) {
    if (widget->isHidden()) return 0;
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    return std::max(widget->sizeHint().height(), widget->minimumHeight());
}

}  // namespace

ChatTranscriptList::ChatTranscriptList(Build build, Refresh refresh, Platform::MainExecutor& executor, QWidget* parent)
    : QAbstractScrollArea(parent), build_(std::move(build)), refresh_(std::move(refresh)), scrolling_(*this, executor) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(Transcript::rowSpacing * 2);
    ease_ = new QVariantAnimation(this);
    ease_->setEasingCurve(QEasingCurve::OutCubic);
    // The ease moves the scroll bar, so each of its steps goes through scrollContentsBy() and lays
    // out like a scroll by hand.
    connect(ease_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(int(std::lround(value.toDouble()))); });
}

ChatTranscriptList::~ChatTranscriptList() = default;

QWidget* ChatTranscriptList::builtRow(const QString& id) const {
    const auto found = built_.constFind(id);
    return found == built_.cend() ? nullptr : found->widget.data();
}

// Whole pixels, since a scroll bar holds an int, while row tops and heights are doubles.
double ChatTranscriptList::offset() const { return verticalScrollBar()->value(); }

// In content coordinates, top padding and head included; at() throws for an index past the rows.
double ChatTranscriptList::rowTop(std::size_t index) const { return tops_.at(index); }

// Centres the column when the viewport is wider than maximumWidth. If that were 700, a viewport of
// 1000 would put the column at 150 plus the padding.
int ChatTranscriptList::columnLeft() const {
    const int width = viewport()->width();
    return (width - std::min(width, Transcript::maximumWidth)) / 2 + Transcript::horizontalPadding;
}

std::size_t ChatTranscriptList::recentStart() const {
    return rows_.size() >= recentCount ? rows_.size() - recentCount : 0;
}

// Tail widgets of height 0 take no spacing either. The exchange returns whether something already
// stands above and marks that something now does, so the first block of an otherwise empty list
// gets no gap.
double ChatTranscriptList::contentHeight() const {
    double y = rowsEnd_;
    bool any = !rows_.empty() || headHeight_ > 0;
    for (double height : tailHeights_)
        if (height > 0) y += height + (std::exchange(any, true) ? Transcript::rowSpacing : 0);
    return y;
}

double ChatTranscriptList::maximumOffset() const { return std::max(0.0, contentHeight() - viewport()->height()); }

// Where the visible content ends, which can be before contentHeight() when cover_ gives a built
// row a covered point. That point is measured from the row's top, and the highest one on the page
// wins.
double ChatTranscriptList::shownEnd() const {
    double end = contentHeight();
    if (!cover_) return end;
    for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
        const auto index = indexOf(it.key());
        if (!index || !it->widget) continue;
        if (const auto covered = cover_(*it->widget)) end = std::min(end, tops_[*index] + *covered);
    }
    return end;
}

// With content of 1000, a shown end of 900 and a viewport of 300 this is 600, though
// maximumOffset() is 700. Content shorter than the viewport gives 0.
double ChatTranscriptList::bottomOffset() const {
    return std::clamp(shownEnd() - viewport()->height(), 0.0, maximumOffset());
}

void ChatTranscriptList::coverMoved() {
    // A row being laid out reports its new size; the layout's own report follows.
    if (layingOut_) return;
    scrolling_.shownEndMoved();
    report();
}

// Changing the parent hides a widget, so it has to be shown again here. Calling this twice for one
// widget is fine: Qt keeps a filter object installed once. It also means that a widget passed in
// hidden becomes visible.
void ChatTranscriptList::watch(QWidget* widget) {
    widget->setParent(viewport());
    widget->installEventFilter(this);
    // Shown, a row lays its content out at its width: the column's, not a new widget's default.
    if (columnWidth_ > 0) widget->resize(columnWidth_, widget->height());
    widget->show();
}

bool ChatTranscriptList::eventFilter(QObject* watched, QEvent* event) {
    // A row whose content grew or shrank asks its parent to lay out again, and is measured
    // again: its content may have come after it was built (a step's view shows a moment
    // after it is made).
    if (event->type() == QEvent::LayoutRequest && !layingOut_) {
        // The head and the tail are not in built_ and need no mark, as place() measures them on
        // each run.
        for (auto built = built_.cbegin(); built != built_.cend(); ++built)
            if (built->widget == watched) stale_.insert(built.key());
        // Queued, so the layout runs after the current event has been handled and not in the
        // middle of it.
        QMetaObject::invokeMethod(this, &ChatTranscriptList::relayout, Qt::QueuedConnection);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ChatTranscriptList::setHead(QWidget* head) {
    head_ = head;
    if (head) watch(head);
    relayout();
}

void ChatTranscriptList::setTail(std::vector<QWidget*> tail) {
    // Widgets leaving the tail are hidden, not deleted; those in both lists stay visible.
    for (const auto& old : tail_)
        if (old && std::find(tail.begin(), tail.end(), old.data()) == tail.end()) old->hide();
    tail_.assign(tail.begin(), tail.end());
    for (QWidget* widget : tail) watch(widget);
    relayout();
}

// The new list is front, then the kept rows, then back. From A B C D with dropped 1, kept 2, front
// X and back E, D and A leave and X B C E remains. Kept rows retain their heights and numbers.
void ChatTranscriptList::setRows(RowsChange change) {
    // Both bounds are clamped to the rows held, so counts that are too large cannot reach past the
    // end.
    const std::size_t keptEnd = std::min(change.dropped + change.kept, rows_.size());
    const std::size_t dropped = std::min(change.dropped, keptEnd);
    QSet<QString> arriving;
    for (const auto* rows : {&change.front, &change.back})
        for (const Row& row : *rows) arriving.insert(row.id);
    const auto leave = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const QString& id = rows_[i].id;
            numberOf_.remove(id);
            // A row that leaves and arrives in the same change has merely moved: it keeps its
            // measured height and its widget, and gets a new number below.
            if (arriving.contains(id)) continue;
            // Heights are kept for the rows held, not for every row there ever was.
            measured_.remove(id);
            drop(id, false);
        }
    };
    // Runs before the erasing below, as it reads the ids out of rows_.
    leave(keptEnd, rows_.size());
    leave(0, dropped);
    const auto counted = [this](const std::vector<Row>& rows) {
        std::vector<double> heights;
        heights.reserve(rows.size());
        for (const Row& row : rows) heights.push_back(countedHeight(row.id));
        return heights;
    };
    rows_.erase(rows_.begin() + std::ptrdiff_t(keptEnd), rows_.end());
    heights_.resize(rows_.size());
    if (dropped > 0 || !change.front.empty()) {
        rows_.erase(rows_.begin(), rows_.begin() + std::ptrdiff_t(dropped));
        heights_.erase(heights_.begin(), heights_.begin() + std::ptrdiff_t(dropped));
        // Counted before the rows are moved out of change.front, which leaves their ids
        // unspecified.
        const std::vector<double> heights = counted(change.front);
        heights_.insert(heights_.begin(), heights.begin(), heights.end());
        rows_.insert(rows_.begin(), std::make_move_iterator(change.front.begin()),
                     std::make_move_iterator(change.front.end()));
        // Shifting the first number spares renumbering the kept rows. With 50 rows put in front, a
        // first number of 0 becomes -50, and a kept row numbered 0 is now found at index 50.
        firstNumber_ += qint64(dropped) - qint64(change.front.size());
        for (std::size_t i = 0; i < change.front.size(); ++i) numberOf_.insert(rows_[i].id, firstNumber_ + qint64(i));
        topsFrom_ = 0;
    }
    // At this point rows_ ends with the last kept row, so the tops up to there stay valid and just
    // the rows added behind need new ones.
    topsFrom_ = std::min(topsFrom_, rows_.size());
    const std::vector<double> heights = counted(change.back);
    heights_.insert(heights_.end(), heights.begin(), heights.end());
    for (Row& row : change.back) {
        numberOf_.insert(row.id, firstNumber_ + qint64(rows_.size()));
        rows_.push_back(std::move(row));
    }
    // Widgets set aside for rows that no longer exist would not be asked for again under their id,
    // so they are deleted.
    for (auto kept = kept_.begin(); kept != kept_.end();) {
        if (numberOf_.contains(kept->id)) {
            ++kept;
        } else {
            deleteKept(kept);
            kept = kept_.erase(kept);
        }
    }
    // keys() returns a copy, which lets drop() erase from built_ during the loop.
    for (const QString& id : built_.keys()) {
        const auto index = indexOf(id);
        if (!index) {
            drop(id, false);
            continue;
        }
        Built& built = built_[id];
        if (built.lastItemID != rows_[*index].lastItemID) {
            built.lastItemID = rows_[*index].lastItemID;
            // No real bottom is -1, so report() sends the row's frame under its new last item even
            // if the row did not move.
            built.bottom = -1;
        }
        // A true result from refresh_ marks the row for measuring in the relayout below.
        if (refresh_(*index, built.widget)) stale_.insert(id);
    }
    relayout();
}

std::optional<std::size_t> ChatTranscriptList::indexOf(const QString& id) const {
    const auto found = numberOf_.constFind(id);
    if (found == numberOf_.cend()) return std::nullopt;
    return std::size_t(*found - firstNumber_);
}

double ChatTranscriptList::countedHeight(const QString& id) const {
    const auto found = measured_.constFind(id);
    return found == measured_.cend() ? Transcript::estimatedRowHeight : found->height;
}

// Takes a row's widget out of built_. With keep it is hidden and set aside for takeKept(), the
// oldest making room beyond keptLimit; otherwise it is deleted.
void ChatTranscriptList::drop(const QString& id, bool keep) {
    const auto found = built_.find(id);
    if (found == built_.end()) return;
    // Copied because the entry is erased before scrolling_ hears of it.
    const QString lastItemID = found->lastItemID;
    if (QWidget* widget = found->widget) {
        widget->hide();
        if (keep) {
            kept_.push_back({id, widget});
            if (kept_.size() > keptLimit) {
                deleteKept(kept_.begin());
                kept_.erase(kept_.begin());
            }
        } else {
            // Deletion waits for the event loop, since the widget may still be handling an event.
            widget->deleteLater();
        }
    }
    built_.erase(found);
    scrolling_.rowGone(id, lastItemID);
}

void ChatTranscriptList::deleteKept(std::vector<Kept>::iterator kept) {
    if (kept->widget) kept->widget->deleteLater();
}

QWidget* ChatTranscriptList::takeKept(const QString& id) {
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.id == id; });
    if (found == kept_.end()) return nullptr;
    QWidget* widget = found->widget;
    kept_.erase(found);
    return widget;
}

double ChatTranscriptList::measure(QWidget* widget) const { return heightOf(widget, columnWidth_); }

// Heights and tops of the rows, keeping the content under the viewport where it was when
// rows above it turn out taller or shorter than counted. Rows not built keep the height they
// were last measured at, at any width.
void ChatTranscriptList::place() {
    // At least 1, so a very narrow viewport does not give a zero or negative width.
    const int width =
        std::max(std::min(viewport()->width(), Transcript::maximumWidth) - 2 * Transcript::horizontalPadding, 1);
    const double top = offset();
    if (width != columnWidth_) {
        columnWidth_ = width;
        // Rows without a measurement fall back to the estimate. Built rows last measured at
        // another width are marked stale just below and get their true height in this same run.
        for (std::size_t i = 0; i < rows_.size(); ++i) heights_[i] = countedHeight(rows_[i].id);
        for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
            const auto found = measured_.constFind(it.key());
            if (found == measured_.cend() || found->width != columnWidth_) stale_.insert(it.key());
        }
        topsFrom_ = 0;
    }
    const double head = head_ ? measure(head_) : 0;
    if (head != headHeight_) {
        headHeight_ = head;
        topsFrom_ = 0;
    }
    // The loop below compares row tops with the offset, so they must be current before it starts.
    computeTops();
    double shift = 0;
    // The set is emptied up front, so an id marked during the measuring waits for the next run and
    // is not lost.
    for (const QString& id : std::exchange(stale_, {})) {
        const auto index = indexOf(id);
        const auto built = built_.constFind(id);
        if (!index || built == built_.cend() || !built->widget) continue;
        const double height = measure(built->widget);
        measured_.insert(id, Measured{height, columnWidth_});
        double& counted = heights_[*index];
        if (height == counted) continue;
        // Just rows lying wholly above the viewport shift the offset. At offset 1000, a row at 200
        // counted as 80 but measured as 120 adds 40, and the offset becomes 1040. A row crossing
        // the top edge grows downwards instead.
        if (tops_[*index] + counted <= top) shift += height - counted;
        counted = height;
        // A new height leaves the row's own top alone and moves those after it.
        topsFrom_ = std::min(topsFrom_, *index + 1);
    }
    computeTops();
    tailHeights_.clear();
    for (const auto& widget : tail_) tailHeights_.push_back(widget ? measure(widget) : 0);
    double recent = 0;
    bool anyRecent = false;
    for (std::size_t i = recentStart(); i < rows_.size(); ++i)
        recent += heights_[i] + (std::exchange(anyRecent, true) ? Transcript::rowSpacing : 0);
    for (double height : tailHeights_)
        if (height > 0) recent += height + (std::exchange(anyRecent, true) ? Transcript::rowSpacing : 0);
    recentHeight_ = recent;
    // Rounded up so that a last fraction of a pixel can be reached. The range comes before the
    // value, which would otherwise be limited by the old maximum.
    verticalScrollBar()->setRange(0, int(std::ceil(maximumOffset())));
    verticalScrollBar()->setPageStep(viewport()->height());
    if (shift != 0) verticalScrollBar()->setValue(int(std::lround(top + shift)));
}

// Recomputes tops from the first outdated row on. With a padding of 10, a spacing of 8, no head
// and heights 30 and 50, the tops are 10 and 48 and rowsEnd_ is 98.
void ChatTranscriptList::computeTops() {
    tops_.resize(rows_.size());
    const std::size_t from = std::min(topsFrom_, rows_.size());
    // The largest value means that no top is outdated; the next run then just works out rowsEnd_
    // from the last row.
    topsFrom_ = std::numeric_limits<std::size_t>::max();
    double y = Transcript::topPadding + headHeight_;
    bool any = headHeight_ > 0;
    if (from > 0) {
        y = tops_[from - 1] + heights_[from - 1];
        any = true;
    }
    for (std::size_t i = from; i < rows_.size(); ++i) {
        if (std::exchange(any, true)) y += Transcript::rowSpacing;
        tops_[i] = y;
        y += heights_[i];
    }
    rowsEnd_ = y;
}

// Returns whether a row was built, which tells relayout() that heights may have changed and
// another pass is due.
bool ChatTranscriptList::buildNearViewport() {
    const double margin = viewport()->height() * buildMargin;
    const double from = offset() - margin;
    const double to = offset() + viewport()->height() + margin;
    // The first row reaching into the range, then every row starting in it, then the recent ones.
    std::size_t first = 0, count = rows_.size();
    // Binary search on the rows' bottoms, which works because they do not decrease from row to
    // row.
    while (count > 0) {
        const std::size_t half = count / 2;
        if (tops_[first + half] + heights_[first + half] < from) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    std::size_t last = first;
    while (last < rows_.size() && tops_[last] <= to) ++last;
    // Starting no earlier than last keeps the two ranges from overlapping.
    const std::size_t recent = std::max(recentStart(), last);
    QSet<QString> wanted;
    for (std::size_t i = first; i < last; ++i) wanted.insert(rows_[i].id);
    for (std::size_t i = recent; i < rows_.size(); ++i) wanted.insert(rows_[i].id);
    // Rows out of range are set aside with their widgets, so scrolling back a little need not
    // build them again.
    for (const QString& id : built_.keys())
        if (!wanted.contains(id)) drop(id, true);
    bool builtAny = false;
    const auto buildRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (built_.contains(rows_[i].id)) continue;
            // A kept row comes back as it was, brought up to date with its row.
            QWidget* widget = takeKept(rows_[i].id);
            if (widget) {
                // The result is not needed, as the row is marked stale below in either case. No
                // watch() either: the widget stayed a child of the viewport with its filter
                // installed.
                refresh_(i, widget);
                widget->show();
            } else {
                widget = build_(i, viewport());
                watch(widget);
            }
            // The two -1 values match no real frame, so the next report() includes this row.
            built_.insert(rows_[i].id, Built{widget, rows_[i].lastItemID, -1, -1});
            stale_.insert(rows_[i].id);
            builtAny = true;
        }
    };
    buildRange(first, last);
    buildRange(recent, rows_.size());
    return builtAny;
}

void ChatTranscriptList::positionWidgets() {
    const int left = columnLeft();
    const double top = offset();
    if (head_) head_->setGeometry(left, int(Transcript::topPadding - top), columnWidth_, int(headHeight_));
    for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
        // Relies on each built row being in rows_; setRows() drops those that are not before it
        // lays out.
        const std::size_t i = *indexOf(it.key());
        if (it->widget)
            it->widget->setGeometry(left, int(std::lround(tops_[i] - top)), columnWidth_,
                                    int(std::lround(heights_[i])));
    }
    // Walks the tail with the same spacing rule as contentHeight(). The two have to agree, or the
    // scroll range would not end where the last widget does.
    double y = rowsEnd_;
    bool any = !rows_.empty() || headHeight_ > 0;
    for (std::size_t j = 0; j < tail_.size(); ++j) {
        if (!tail_[j] || tailHeights_[j] <= 0) continue;
        if (std::exchange(any, true)) y += Transcript::rowSpacing;
        tail_[j]->setGeometry(left, int(std::lround(y - top)), columnWidth_, int(std::lround(tailHeights_[j])));
        y += tailHeights_[j];
    }
}

void ChatTranscriptList::relayout() {
    if (layingOut_) return;
    layingOut_ = true;
    // Building rows near the viewport changes heights, which can bring other rows near it.
    for (int pass = 0; pass < 4; ++pass) {
        place();
        if (!buildNearViewport()) break;
    }
    // Measures rows built in the last pass, so that positions are set from their real heights.
    place();
    positionWidgets();
    // Cleared before reporting, because a report may scroll, and that scroll needs a layout of its
    // own.
    layingOut_ = false;
    report();
}

// Tells scrolling_ what differs from the last report: row frames, then content, scroll position
// and recent height. Each value is stored before the call, so a report nested inside it compares
// against the new state.
void ChatTranscriptList::report() {
    std::vector<std::size_t> moved;
    for (auto it = built_.begin(); it != built_.end(); ++it) {
        const std::size_t i = *indexOf(it.key());
        const double bottom = tops_[i] + heights_[i];
        if (it->bottom == bottom && it->height == heights_[i]) continue;
        it->bottom = bottom;
        it->height = heights_[i];
        moved.push_back(i);
    }
    // Reported top to bottom, and after the loop: a report can scroll, which builds and drops rows.
    std::sort(moved.begin(), moved.end());
    for (std::size_t i : moved)
        scrolling_.rowFrame(rows_[i].id, rows_[i].lastItemID, tops_[i] + heights_[i], heights_[i]);
    const double viewportHeight = viewport()->height();
    const ContentSpot content{contentHeight(), offset(), viewportHeight};
    if (reportedContent_ != content) {
        reportedContent_ = content;
        scrolling_.contentChanged(content);
    }
    const ScrollSpot scroll{offset(), viewportHeight,
                            offset() + viewportHeight >= shownEnd() - ChatStyle::Scrolling::bottomSlack};
    if (reportedScroll_ != scroll) {
        reportedScroll_ = scroll;
        scrolling_.scrollChanged(scroll);
    }
    if (reportedRecent_ != recentHeight_) {
        // The first height is a starting value and not reported as a change.
        const bool first = !reportedRecent_;
        reportedRecent_ = recentHeight_;
        if (!first) scrolling_.recentHeightChanged();
    }
}

// A running ease is stopped first, or its next step would overwrite the new position.
void ChatTranscriptList::setOffset(double y) {
    ease_->stop();
    verticalScrollBar()->setValue(int(std::lround(std::clamp(y, 0.0, maximumOffset()))));
}

void ChatTranscriptList::scrollToBottomEdge(int easeMilliseconds) {
    if (easeMilliseconds <= 0) {
        setOffset(bottomOffset());
        return;
    }
    ease_->stop();
    ease_->setStartValue(offset());
    // The target is read once, when the ease starts.
    ease_->setEndValue(bottomOffset());
    ease_->setDuration(easeMilliseconds);
    ease_->start();
}

void ChatTranscriptList::scrollToOffset(double y) { setOffset(y); }

// A unitY of 0 aligns the tops of row and viewport, 1 their bottoms, 0.5 their middles. For a row
// at 1000 of height 100 in a viewport of 500, 1 gives 600, so the view ends at 1100 with the row.
// An unknown id changes nothing.
void ChatTranscriptList::scrollToRow(const QString& lastItemID, double unitY) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].lastItemID != lastItemID) continue;
        setOffset(tops_[i] + unitY * (heights_[i] - viewport()->height()));
        return;
    }
}

void ChatTranscriptList::loadOlder() {
    if (loadOlder_) loadOlder_();
}

void ChatTranscriptList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Replaces the base class's handling: children are placed anew from the offset. Changes made by
// place() end here, as the layout in progress positions the widgets itself.
void ChatTranscriptList::scrollContentsBy(int, int) {
    if (layingOut_) return;
    relayout();
}
