/*
 * Decides when the transcript scrolls and leaves the moving to the Host. Chat state comes in
 * through appear and update, and the list's measurements through rowFrame, contentChanged and
 * scrollChanged; from these the code keeps its flags for at bottom, near top and settled. A scroll
 * to the bottom starts a timed chain of repeats that ends in settling. When older rows come in
 * front, update starts a hold, and the frames reported afterwards bring the view back to the
 * anchored row. Older rows are not asked for before the chat has settled.
 */
#include "TolvaUI/Chat/ChatScrolling.h"

#include "TolvaUI/Chat/ChatStyle.h"

#include <QPointer>

#include <chrono>
#include <cmath>

namespace {

using std::chrono::milliseconds;
namespace Scrolling = ChatStyle::Scrolling;

}  // namespace

// Picks the row with the smallest bottom still below the viewport's top. Leaving the tolerance
// aside, offset 100 and bottoms at 90, 160 and 300 give the row at 160 with a gap of 60; if that
// row later reports 560, restoreAnchor scrolls to 500.
void RowSpots::hold(bool follows, TimePoint now) {
    until = now + milliseconds(Scrolling::holdDuration);
    followsBottom = follows;
    anchor.reset();
    const Bottom* topmost = nullptr;
    QString topmostID;
    for (auto it = bottoms.cbegin(); it != bottoms.cend(); ++it) {
        if (it->y <= offset + Scrolling::anchorTolerance) continue;
        if (!topmost || it->y < topmost->y) {
            topmost = &it.value();
            topmostID = it.key();
        }
    }
    if (topmost) anchor = Anchor{topmostID, topmost->y - offset, topmost->height};
}

ChatScrolling::ChatScrolling(Host& host, Platform::MainExecutor& executor, QObject* parent)
    : QObject(parent), host_(host), executor_(executor) {}

ChatScrolling::~ChatScrolling() {
    // These two actions capture a bare this, so they are cancelled here; what later() schedules
    // checks a QPointer instead.
    settling_.cancel();
    settleWait_.cancel();
}

void ChatScrolling::later(Duration delay, std::function<void()> action) {
    executor_.schedule(delay, [self = QPointer(this), action = std::move(action)] {
        if (self) action();
    });
}

void ChatScrolling::appear(const ChatScrollFacts& facts) {
    facts_ = facts;
    waitToSettle();
    if (!facts.empty) scrollToBottom();
}

void ChatScrolling::update(const ChatScrollFacts& facts) {
    const ChatScrollFacts old = std::exchange(facts_, facts);
    if (old.failed != facts.failed || old.loaded != facts.loaded || old.empty != facts.empty) waitToSettle();
    // A smaller start means older rows came in front. The hold has to read the bottoms and offset
    // from before those rows are laid out.
    if (facts.start < old.start && facts.loaded) spots_.hold(isAtBottom_, executor_.now());
    if (old.lastRowAt != facts.lastRowAt && isAtBottom_) scrollToBottom();
    // The view may still be near the top after a page, and then contentChanged sees no change of
    // that flag, so the end of loading asks again.
    if (old.isLoadingOlder && !facts.isLoadingOlder)
        later(milliseconds(Scrolling::olderAfterPage), [this] { loadOlderIfNeeded(); });
}

void ChatScrolling::statusChanged() {
    if (isAtBottom_) scrollToBottom();
}

void ChatScrolling::recentHeightChanged() {
    if (isAtBottom_) scrollToBottom();
}

void ChatScrolling::menuChanged() {
    if (!isAtBottom_) return;
    later(milliseconds(Scrolling::menuWait), [this] { scrollToBottom(Scrolling::menuScroll); });
}

void ChatScrolling::shownEndMoved() {
    if (isAtBottom_) host_.scrollToBottomEdge(0);
}

void ChatScrolling::rowFrame(const QString& rowID, const QString& lastItemID, double bottom, double height) {
    spots_.bottoms.insert(lastItemID, RowSpots::Bottom{bottom, height, rowID});
    if (spots_.anchor && spots_.anchor->id == lastItemID) restoreAnchor();
}

void ChatScrolling::rowGone(const QString& rowID, const QString& lastItemID) {
    const auto found = spots_.bottoms.constFind(lastItemID);
    // A group's row id comes from its first item, so a group that gains older items becomes a new
    // row with the same last item. If steps-a has already reported in place of steps-c, the later
    // removal of steps-c leaves the entry alone.
    if (found != spots_.bottoms.cend() && found->segment == rowID) spots_.bottoms.erase(found);
}

void ChatScrolling::contentChanged(const ContentSpot& spot) {
    const std::optional<ContentSpot> old = std::exchange(content_, spot);
    spots_.offset = spot.offset;
    const bool heightChanged = !old || old->height != spot.height;
    if (holding()) {
        if (!spots_.followsBottom && spots_.anchor) {
            if (spots_.bottoms.contains(spots_.anchor->id)) {
                restoreAnchor();
            } else if (heightChanged) {
                const RowSpots::Anchor anchor = *spots_.anchor;
                // Solves for the unit point that keeps the row where it was. With viewport 600,
                // height 100 and gap 400 the row's top is at 300, and 300 / 500 gives 0.6: 360
                // down the viewport, 60 down the row. A row about as tall as the viewport would
                // divide by almost nothing, so 0 is used.
                const double span = spot.viewport - anchor.height;
                host_.scrollToRow(anchor.id, std::abs(span) > 1 ? (anchor.gap - anchor.height) / span : 0);
            }
        } else if (spots_.followsBottom && heightChanged) {
            scrollToBottom();
        }
    }
    const bool nearTop = spot.offset < Scrolling::nearTop;
    if (nearTop != isNearTop_) {
        isNearTop_ = nearTop;
        later(milliseconds(Scrolling::olderAfterChange), [this] { loadOlderIfNeeded(); });
    }
}

void ChatScrolling::scrollChanged(const ScrollSpot& spot) {
    const std::optional<ScrollSpot> old = std::exchange(scroll_, spot);
    if (!old) return;
    if (old->viewport != spot.viewport) {
        if (isAtBottom_) scrollToBottom();
        return;
    }
    if (holding()) return;
    if (spot.atBottom)
        setAtBottom(true);
    else if (spot.offset < old->offset - Scrolling::releaseDistance)
        setAtBottom(false);
}

void ChatScrolling::scrollToBottom(int easeMilliseconds) {
    host_.scrollToBottomEdge(easeMilliseconds);
    // Restarting the chain means a chat that keeps growing puts off its settling; the fallback set
    // in waitToSettle runs on its own timer.
    settling_.cancel();
    settling_ = executor_.schedule(milliseconds(Scrolling::pinFirstWait), [this] { pinStep(2); });
}

void ChatScrolling::returnToBottom() {
    setAtBottom(true);
    scrollToBottom();
}

// The pin task: two more scrolls to the bottom while the user stays there, then settled.
void ChatScrolling::pinStep(int scrollsLeft) {
    if (scrollsLeft > 0 && isAtBottom_) {
        host_.scrollToBottomEdge(0);
        if (scrollsLeft > 1) {
            settling_ = executor_.schedule(milliseconds(Scrolling::pinSecondWait), [this] { pinStep(1); });
            return;
        }
    }
    if (!isSettled_ && facts_.loaded) settle();
}

void ChatScrolling::waitToSettle() {
    settleWait_.cancel();
    if (facts_.failed || (facts_.loaded && facts_.empty)) {
        settle();
    } else if (facts_.loaded) {
        settleWait_ = executor_.schedule(milliseconds(Scrolling::settleFallback), [this] { settle(); });
    }
}

void ChatScrolling::settle() {
    if (isSettled_) return;
    isSettled_ = true;
    emit settledChanged();
    later(milliseconds(Scrolling::olderAfterChange), [this] { loadOlderIfNeeded(); });
}

void ChatScrolling::setAtBottom(bool atBottom) {
    if (isAtBottom_ == atBottom) return;
    isAtBottom_ = atBottom;
    emit atBottomChanged();
}

void ChatScrolling::restoreAnchor() {
    if (!holding() || spots_.followsBottom || !spots_.anchor) return;
    const auto found = spots_.bottoms.constFind(spots_.anchor->id);
    if (found == spots_.bottoms.cend()) return;
    const double target = found->y - spots_.anchor->gap;
    if (std::abs(spots_.offset - target) > Scrolling::anchorTolerance) host_.scrollToOffset(target);
}

void ChatScrolling::loadOlderIfNeeded() {
    if (isSettled_ && isNearTop_ && facts_.hasOlder && !facts_.isLoadingOlder) host_.loadOlder();
}
