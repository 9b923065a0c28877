#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Where the transcript's rows were last seen, and the row to keep in place while older
// rows are put in front. Content coordinates: y grows downwards from the content's top.
struct RowSpots {
    using TimePoint = Platform::MainExecutor::Clock::time_point;
    struct Bottom {
        double y = 0;
        double height = 0;
        QString segment;  // the id of the row that reported it
        friend bool operator==(const Bottom&, const Bottom&) = default;
    };
    struct Anchor {
        QString id;  // the row's last-item id
        double gap = 0;
        double height = 0;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };

    QHash<QString, Bottom> bottoms;  // keyed by last-item id
    double offset = 0;
    std::optional<Anchor> anchor;
    std::optional<TimePoint> until;
    bool followsBottom = false;

    // Holds the view for half a second, anchored on the top-most row still visible.
    void hold(bool followsBottom, TimePoint now);
    bool isHolding(TimePoint now) const { return until && now < *until; }
};

struct ScrollSpot {
    double offset = 0;
    double viewport = 0;
    bool atBottom = false;
    friend bool operator==(const ScrollSpot&, const ScrollSpot&) = default;
};

struct ContentSpot {
    double height = 0;
    double offset = 0;
    double viewport = 0;
    friend bool operator==(const ContentSpot&, const ContentSpot&) = default;
};

// What the scrolling reads of the chat each time the chat changes.
struct ChatScrollFacts {
    bool failed = false;
    bool loaded = false;
    bool empty = true;
    bool hasOlder = false;
    bool isLoadingOlder = false;
    quint64 start = 0;
    std::optional<quint64> lastRowAt;
    friend bool operator==(const ChatScrollFacts&, const ChatScrollFacts&) = default;
};

// The transcript's scrolling without its widgets: opens pinned to the bottom and settles
// there, follows the bottom until the user scrolls up, asks for older rows near the top and
// keeps the row the user looks at in place when they arrive. Main thread.
class ChatScrolling final : public QObject {
    Q_OBJECT

public:
    // What the list does when asked.
    class Host {
    public:
        virtual ~Host() = default;
        // To the end of what is shown, at once or easing out over the milliseconds.
        virtual void scrollToBottomEdge(int easeMilliseconds) = 0;
        virtual void scrollToOffset(double y) = 0;
        // Places the point unitY of the first row with the last-item id at the same point of
        // the viewport; nothing when no row has it.
        virtual void scrollToRow(const QString& lastItemID, double unitY) = 0;
        virtual void loadOlder() = 0;
    };

    ChatScrolling(Host& host, Platform::MainExecutor& executor, QObject* parent = nullptr);
    ~ChatScrolling() override;

    bool isAtBottom() const { return isAtBottom_; }
    bool isSettled() const { return isSettled_; }
    bool isNearTop() const { return isNearTop_; }
    const RowSpots& spots() const { return spots_; }
    // The "Scroll to Bottom" button shows.
    bool showsBottomButton() const { return isSettled_ && !isAtBottom_; }

    // The transcript was shown for the first time.
    void appear(const ChatScrollFacts& facts);
    // The chat changed; call before the list lays out the new rows.
    void update(const ChatScrollFacts& facts);
    void statusChanged();
    void recentHeightChanged();
    void menuChanged();
    // The end of what the list shows moved while no content changed: a new row uncovers.
    void shownEndMoved();

    void rowFrame(const QString& rowID, const QString& lastItemID, double bottom, double height);
    void rowGone(const QString& rowID, const QString& lastItemID);
    void contentChanged(const ContentSpot& spot);
    void scrollChanged(const ScrollSpot& spot);

    void scrollToBottom(int easeMilliseconds = 0);
    // The "Scroll to Bottom" button.
    void returnToBottom();

signals:
    void settledChanged();
    void atBottomChanged();

private:
    using Duration = Platform::MainExecutor::Duration;

    Host& host_;
    Platform::MainExecutor& executor_;
    RowSpots spots_;
    ChatScrollFacts facts_;
    bool isAtBottom_ = true;
    bool isSettled_ = false;
    bool isNearTop_ = false;
    Platform::ScheduledAction settling_;
    Platform::ScheduledAction settleWait_;
    std::optional<ContentSpot> content_;
    std::optional<ScrollSpot> scroll_;

    void setAtBottom(bool atBottom);
    void settle();
    void waitToSettle();
    void pinStep(int scrollsLeft);
    void restoreAnchor();
    void loadOlderIfNeeded();
    // Runs the action after the delay unless this is gone by then.
    void later(Duration delay, std::function<void()> action);
    bool holding() const { return spots_.isHolding(executor_.now()); }
};
