/*
 * Builds chat items for tests from an id, a few defaults and an optional date, so a test spells
 * out just the parts it cares about. The item builders move their arguments into a ChatItem that
 * holds one kind of content. Tool items take two steps: tool() fills in a call, and toolItem()
 * wraps it with the item's id and date.
 */
#pragma once

#include "TolvaCore/Chat/ChatItem.h"

#include <QDateTime>

#include <optional>

// Small chat items for the item views' tests.
namespace ChatItemSamples {

inline ChatItem user(QString id, QString text = QStringLiteral("hello"), std::optional<QDateTime> date = std::nullopt) {
    return {std::move(id), ChatUserMessage{std::move(text), 0, std::nullopt, false}, std::move(date)};
}
inline ChatItem assistant(QString id, std::optional<QDateTime> date = std::nullopt) {
    return {std::move(id), ChatAssistantText{QStringLiteral("Done.")}, std::move(date)};
}
inline ChatItem thinking(QString id, QString text = QStringLiteral("Let me see."),
                         std::optional<QDateTime> date = std::nullopt) {
    return {std::move(id), ChatThinking{std::move(text)}, std::move(date)};
}
inline ChatTool tool(ChatTool::Kind kind, QString subject, ChatTool::Status status = ChatTool::Status::done) {
    ChatTool tool;
    tool.id = QStringLiteral("call");
    tool.name = QStringLiteral("Tool");
    tool.kind = kind;
    tool.subject = std::move(subject);
    tool.status = status;
    return tool;
}
inline ChatItem toolItem(QString id, ChatTool tool, std::optional<QDateTime> date = std::nullopt) {
    // Copied before the next line moves the id away, so the call and its item share one id in
    // place of the fixed "call" from tool().
    tool.id = id;
    return {std::move(id), std::move(tool), std::move(date)};
}
inline ChatItem toolItem(QString id, std::optional<QDateTime> date = std::nullopt) {
    return toolItem(std::move(id), tool(ChatTool::Kind::read, QStringLiteral("/src/main.cpp")), std::move(date));
}
inline ChatItem notice(QString id, ChatNotice notice = ChatNotice::interrupted(),
                       std::optional<QDateTime> date = std::nullopt) {
    return {std::move(id), std::move(notice), std::move(date)};
}

}  // namespace ChatItemSamples
