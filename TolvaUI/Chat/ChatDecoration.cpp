#include "TolvaUI/Chat/ChatDecoration.h"

namespace {

constexpr qint64 sectionGap = 1800 * 1000;  // milliseconds: half an hour and a moment more is a new section

bool sameDay(const QDateTime& a, const QDateTime& b, const QTimeZone& calendar) {
    return a.toTimeZone(calendar).date() == b.toTimeZone(calendar).date();
}

}  // namespace

std::vector<ChatDecoration> ChatDecoration::decorations(std::vector<ChatSegment> segments, const QTimeZone& calendar) {
    std::vector<ChatDecoration> result;
    result.reserve(segments.size());
    std::optional<QDateTime> lastTime;
    bool headerPending = true;
    for (ChatSegment& segment : segments) {
        ChatDecoration decoration{std::move(segment), std::nullopt, false};
        auto agentSide = [&](const std::optional<QDateTime>& date) {
            decoration.agentHeader = headerPending;
            headerPending = false;
            if (date) lastTime = date;
        };
        if (const auto* group = decoration.segment.steps()) {
            agentSide(group->items.empty() ? std::nullopt : group->items.back().dateWritten);
        } else {
            const ChatItem& item = *decoration.segment.item();
            if (std::holds_alternative<ChatUserMessage>(item.kind)) {
                headerPending = true;
                if (const auto& date = item.dateWritten) {
                    if (!lastTime || lastTime->msecsTo(*date) > sectionGap || !sameDay(*date, *lastTime, calendar))
                        decoration.time = date;
                    lastTime = date;
                }
            } else if (!std::holds_alternative<ChatNotice>(item.kind)) {
                agentSide(item.dateWritten);
            }
        }
        result.push_back(std::move(decoration));
    }
    return result;
}
