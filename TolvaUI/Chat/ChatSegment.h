#pragma once

#include "TolvaCore/Agents/AgentStatus.h"
#include "TolvaCore/Chat/ChatItem.h"

#include <QSet>
#include <QString>

#include <optional>
#include <span>
#include <variant>
#include <vector>

// One row of the chat's transcript list: an item standing alone, or an unbroken run of
// thinking and tool items shown as one group of steps.
struct ChatSegment {
    struct Steps {
        QString id;  // the id of the group's first item
        std::vector<ChatItem> items;
        friend bool operator==(const Steps&, const Steps&) = default;
    };
    std::variant<ChatItem, Steps> value;

    // Every run of thinking and tool items becomes one group; every other item stands alone.
    static std::vector<ChatSegment> segments(std::span<const ChatItem> items);
    static bool isStep(const ChatItem& item);

    // The row's identity: the item's id, or "steps-" and the group's id.
    QString id() const;
    // Where the row ends: the id of a group's last item, else the stored id.
    QString lastItemID() const;
    const ChatItem* item() const { return std::get_if<ChatItem>(&value); }
    const Steps* steps() const { return std::get_if<Steps>(&value); }

    friend bool operator==(const ChatSegment&, const ChatSegment&) = default;
};

// How a group of steps shows: its live steps without a summary, the summary alone, or the
// opened summary above the steps.
enum class ChatStepsPresentation { active, collapsed, expanded };

// Which groups and steps the user opened or closed in one chat view. Nothing is ever
// forgotten while the view lives.
class ChatStepGroups {
public:
    // The agent works or waits for the user.
    static bool isBusy(std::optional<AgentStatus> status);
    // The item the agent waits on: the transcript's last item while it needs input.
    static std::optional<QString> waitingID(const std::vector<ChatItem>& items, std::optional<AgentStatus> status);

    // The user's choice first; then only the newest group of a busy agent stays active.
    ChatStepsPresentation presentation(const QString& groupID, bool isLast, std::optional<AgentStatus> status) const;
    // The summary was clicked: an expanded group closes, any other opens.
    void togglePresentation(const QString& groupID, bool isLast, std::optional<AgentStatus> status);
    void toggleExpanded(const QString& stepID);
    const QSet<QString>& expanded() const { return expanded_; }

private:
    QSet<QString> expanded_;
    QSet<QString> openGroups_;
    QSet<QString> closedGroups_;
};
