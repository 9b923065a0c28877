#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

struct ChatUserMessage {
    QString text;  // trimmed; empty for a slash command
    int images = 0;
    std::optional<QString> command;  // the slash command and its arguments
    bool isQueued = false;           // still waiting in the agent's input queue
    friend bool operator==(const ChatUserMessage&, const ChatUserMessage&) = default;
};

// An image of a transcript row, fetched on demand: the row's position in decimal and the
// image's place among that row's images.
struct ChatImageRef {
    QString row;
    int index = 0;
    friend bool operator==(const ChatImageRef&, const ChatImageRef&) = default;
};

struct ChatFileChange {
    enum class Kind { update, add, remove };

    // Counts the added and removed lines of the unified diff.
    ChatFileChange(QString path, Kind kind, QString diff);
    // A new file whose diff adds every line of the content.
    static ChatFileChange created(const QString& path, const QString& content);

    QString path;
    Kind kind = Kind::update;
    qint64 added = 0;
    qint64 removed = 0;
    QString diff;
    friend bool operator==(const ChatFileChange&, const ChatFileChange&) = default;
};

struct ChatTodo {
    enum class Status { pending, inProgress, completed };
    QString text;
    Status status = Status::pending;
    friend bool operator==(const ChatTodo&, const ChatTodo&) = default;
};

struct ChatTool {
    enum class Kind {
        command,
        read,
        edit,
        write,
        search,
        findFiles,
        fetch,
        webSearch,
        task,
        todo,
        question,
        plan,
        mcp,
        userShell,
        other
    };
    enum class Status { running, done, failed, rejected, interrupted };

    QString id;  // the agent's id of the call; pairs it with its result
    QString name;
    Kind kind = Kind::other;
    QString subject;
    std::optional<QString> detail;
    Status status = Status::running;
    std::optional<QString> output;
    std::optional<qint64> exitCode;
    std::vector<ChatFileChange> changes;
    std::vector<ChatTodo> todos;
    std::optional<QString> body;
    std::optional<QString> agentID;  // the sub-agent a task started
    std::vector<ChatImageRef> images;

    // (added, removed) over all changes.
    std::pair<qint64, qint64> lineCounts() const;
    friend bool operator==(const ChatTool&, const ChatTool&) = default;
};

struct ChatNotice {
    enum class Kind { worked, error, recap, commandOutput, info, interrupted, compacted };

    static ChatNotice worked(qint64 seconds) { return {Kind::worked, seconds, {}}; }
    static ChatNotice error(QString text) { return {Kind::error, 0, std::move(text)}; }
    static ChatNotice recap(QString text) { return {Kind::recap, 0, std::move(text)}; }
    static ChatNotice commandOutput(QString text) { return {Kind::commandOutput, 0, std::move(text)}; }
    static ChatNotice info(QString text) { return {Kind::info, 0, std::move(text)}; }
    static ChatNotice interrupted() { return {Kind::interrupted, 0, {}}; }
    static ChatNotice compacted() { return {Kind::compacted, 0, {}}; }

    Kind kind = Kind::info;
    qint64 seconds = 0;  // of worked
    QString text;        // of error, recap, commandOutput and info
    friend bool operator==(const ChatNotice&, const ChatNotice&) = default;
};

// Reply and reasoning texts of the agent; Markdown.
struct ChatAssistantText {
    QString text;
    friend bool operator==(const ChatAssistantText&, const ChatAssistantText&) = default;
};
struct ChatThinking {
    QString text;
    friend bool operator==(const ChatThinking&, const ChatThinking&) = default;
};

// One entry of a chat. Ids come from the producing row alone, so a rebuild from the same rows
// gives the same ids.
struct ChatItem {
    using Kind = std::variant<ChatUserMessage, ChatAssistantText, ChatThinking, ChatTool, ChatNotice>;

    // An ISO 8601 date and time in GMT, with or without fractional seconds.
    static std::optional<QDateTime> date(const std::optional<QString>& timestamp);

    QString id;
    Kind kind;
    std::optional<QDateTime> dateWritten;

    ChatTool* tool() { return std::get_if<ChatTool>(&kind); }
    const ChatTool* tool() const { return std::get_if<ChatTool>(&kind); }
    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};
