/*
 * Cuts the transcript's items into rows and works out how a group of steps shows. The rows are
 * computed afresh from the items, while the user's clicks are kept in ChatStepGroups by id, so a
 * group that gains steps at its end keeps the user's choice.
 */
#include "TolvaUI/Chat/ChatSegment.h"

bool ChatSegment::isStep(const ChatItem& item) {
    return std::holds_alternative<ChatThinking>(item.kind) || std::holds_alternative<ChatTool>(item.kind);
}

std::vector<ChatSegment> ChatSegment::segments(std::span<const ChatItem> items) {
    std::vector<ChatSegment> result;
    std::vector<ChatItem> run;
    auto closeRun = [&] {
        if (run.empty()) return;
        QString id = run.front().id;
        result.push_back({Steps{std::move(id), std::move(run)}});
        run.clear();
    };
    // With items m1, t1, t2, m2, where the t's are steps, the rows are m1, steps-t1 ending at t2,
    // and m2. The call after the loop closes a run that reaches the end of the list.
    for (const ChatItem& item : items) {
        if (isStep(item)) {
            run.push_back(item);
            continue;
        }
        closeRun();
        result.push_back({item});
    }
    closeRun();
    return result;
}

QString ChatSegment::id() const {
    if (const auto* group = steps()) return QStringLiteral("steps-") + group->id;
    return item()->id;
}

QString ChatSegment::lastItemID() const {
    if (const auto* group = steps()) return group->items.empty() ? group->id : group->items.back().id;
    return item()->id;
}

bool ChatStepGroups::isBusy(std::optional<AgentStatus> status) {
    return status == AgentStatus::working || status == AgentStatus::needsInput;
}

std::optional<QString> ChatStepGroups::waitingID(const std::vector<ChatItem>& items,
                                                 std::optional<AgentStatus> status) {
    if (status != AgentStatus::needsInput || items.empty()) return std::nullopt;
    return items.back().id;
}

ChatStepsPresentation ChatStepGroups::presentation(const QString& groupID, bool isLast,
                                                   std::optional<AgentStatus> status) const {
    if (openGroups_.contains(groupID)) return ChatStepsPresentation::expanded;
    // A group the user closed stays collapsed even as the newest group of a busy agent; it does
    // not go back to active.
    if (closedGroups_.contains(groupID) || !isLast) return ChatStepsPresentation::collapsed;
    return isBusy(status) ? ChatStepsPresentation::active : ChatStepsPresentation::collapsed;
}

void ChatStepGroups::togglePresentation(const QString& groupID, bool isLast, std::optional<AgentStatus> status) {
    if (presentation(groupID, isLast, status) == ChatStepsPresentation::expanded) {
        openGroups_.remove(groupID);
        closedGroups_.insert(groupID);
    } else {
        closedGroups_.remove(groupID);
        openGroups_.insert(groupID);
    }
}

void ChatStepGroups::toggleExpanded(const QString& stepID) {
    // remove tells whether the id was there, so a closed step is the case that inserts.
    if (!expanded_.remove(stepID)) expanded_.insert(stepID);
}
