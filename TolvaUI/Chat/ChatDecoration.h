#pragma once

#include "TolvaUI/Chat/ChatSegment.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <vector>

// A transcript row with its two marks: the time line above a user message that opens a new
// time section, and the agent header on the first agent-side row of a turn.
struct ChatDecoration {
    ChatSegment segment;
    std::optional<QDateTime> time;
    bool agentHeader = false;

    QString id() const { return segment.id(); }

    // One decoration per segment, in order. A user message opens a section when it is the
    // first dated one, comes more than 30 minutes after the last dated row or on another day
    // of the calendar's zone. Notices neither take nor pass on the header.
    static std::vector<ChatDecoration> decorations(std::vector<ChatSegment> segments,
                                                   const QTimeZone& calendar = QTimeZone::systemTimeZone());

    friend bool operator==(const ChatDecoration&, const ChatDecoration&) = default;
};
