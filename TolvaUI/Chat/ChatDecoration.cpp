/*
 * Takes a chat's segments one by one, in order, and decides through the context carried from call
 * to call which of them gets the agent's header and which user message shows a time.
 */
#include "TolvaUI/Chat/ChatDecoration.h"

namespace {

constexpr qint64 sectionGap = 1800 * 1000;  // milliseconds: half an hour and a moment more is a new section

// The zone matters around midnight: 23:50 and 00:10 are twenty minutes apart but on different
// days.
bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& calendar) {
    return a.toTimeZone(calendar).date() == b.toTimeZone(calendar).date();
}

}  // namespace

ChatDecoration ChatDecoration::next(ChatSegment segment, Context& context, const QTimeZone& calendar) {
    ChatDecoration decoration{std::move(segment), std::nullopt, false};
    auto agentSide = [&](const std::optional<QDateTime>& date) {
        decoration.agentHeader = context.headerPending;
        context.headerPending = false;
        if (date) context.lastTime = date;
    };
    if (const auto* group = decoration.segment.steps()) {
        agentSide(group->items.empty() ? std::nullopt : group->items.back().dateWritten);
    } else {
        const ChatItem& item = *decoration.segment.item();
        if (std::holds_alternative<ChatUserMessage>(item.kind)) {
            context.headerPending = true;
            if (const auto& date = item.dateWritten) {
                const auto& last = context.lastTime;
                // After a last time of 10:00:00, a message at 10:30:00 shows no time; one a
                // millisecond later does.
                if (!last || last->msecsTo(*date) > sectionGap || !sameDay(*date, *last, calendar))
                    decoration.time = date;
                context.lastTime = date;
            }
        } else if (!std::holds_alternative<ChatNotice>(item.kind)) {
            // A notice skips this, so a pending header waits for the next agent segment.
            agentSide(item.dateWritten);
        }
    }
    return decoration;
}
