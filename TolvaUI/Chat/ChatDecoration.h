#pragma once

#include "TolvaUI/Chat/ChatSegment.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

// A transcript row with its two marks: the time line above a user message that opens a new
// time section, and the agent header on the first agent-side row of a turn.
struct ChatDecoration {
    ChatSegment segment;
    std::optional<QDateTime> time;
    bool agentHeader = false;

    QString id() const { return segment.id(); }

    // What the rows before a segment pass on to its marks.
    struct Context {
        std::optional<QDateTime> lastTime;  // of the last dated row
        bool headerPending = true;          // the next agent-side row takes the header
        friend bool operator==(const Context&, const Context&) = default;
    };
    // The segment's decoration after the rows that left the context, which it carries on. A
    // user message opens a section when it is the first dated one, comes more than 30 minutes
    // after the last dated row or on another day of the calendar's zone. Notices neither take
    // nor pass on the header.
    static ChatDecoration next(ChatSegment segment, Context& context, const QTimeZone& calendar);

    friend bool operator==(const ChatDecoration&, const ChatDecoration&) = default;
};
