#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaUI/Chat/ChatDecoration.h"
#include "TolvaUI/Chat/ChatItemViews.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>

class ChatLineText;
class ChatSymbol;
class IndicatorClock;
class SpinningArc;
class QHBoxLayout;
class QPainter;
class QVBoxLayout;

// A black shadow fading out over the radius around a rounded rectangle, moved down by the
// offset; the opacity is the shadow's darkest. Nothing of it falls inside the rectangle.
void paintSoftShadow(QPainter& painter, const QRectF& shape, double corner, int radius, int offset, double opacity);

// The time line above a user message that opens a new time section: a capsule in the
// middle of the row.
class ChatTimeLine final : public QWidget {
    Q_OBJECT

public:
    explicit ChatTimeLine(const QDateTime& time, QWidget* parent = nullptr);
    // "Today 14:05", "Yesterday 09:30", else the month, day and time, as of now.
    static QString text(const QDateTime& time, const QDateTime& now);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// One transcript row: the time line and the agent header when its decoration has them,
// then the segment's own view.
class ChatRow final : public QWidget {
    Q_OBJECT

public:
    ChatRow(AgentKind agent, ChatRowActions actions, QWidget* parent = nullptr);
    // Changes only what differs; true when anything did.
    bool setContent(const ChatDecoration& decoration, ChatRowInputs inputs);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    AgentKind agent_;
    QVBoxLayout* column_;
    ChatSegmentView* segment_;
    ChatTimeLine* time_ = nullptr;
    QWidget* header_ = nullptr;
    std::optional<QDateTime> shownTime_;
};

// The first row of the list: the chat's failure, the arc while older rows exist, or
// "No messages yet."; hidden when none applies.
class ChatStatusRow final : public QWidget {
    Q_OBJECT

public:
    enum class State { none, failure, loadingOlder, noMessages };
    ChatStatusRow(IndicatorClock& clock, QWidget* parent = nullptr);
    void setState(State state, const QString& failure = {});
    State state() const { return state_; }
    QString text() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    State state_ = State::none;
    ChatSymbol* symbol_;
    ChatLineText* label_ = nullptr;
    SpinningArc* arc_;
    QHBoxLayout* line_;
};

// The line under the newest row while the agent works: an arc and what it is doing.
class ChatWorkingLine final : public QWidget {
    Q_OBJECT

public:
    ChatWorkingLine(IndicatorClock& clock, QWidget* parent = nullptr);
    void setPhrase(const QString& phrase);
    QString phrase() const;

private:
    ChatLineText* label_ = nullptr;
    QHBoxLayout* line_;
};
