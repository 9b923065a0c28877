#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QString>

#include <optional>
#include <vector>

// One completion offered in the chat composer: a slash command or a file path.
struct ChatCompletion {
    enum class Kind { command, file };
    // The word of a kind, also the "kind" of completion requests.
    static QString word(Kind kind) { return kind == Kind::file ? QStringLiteral("file") : QStringLiteral("command"); }

    // The word the draft ends in that can be completed.
    struct Word {
        Kind kind = Kind::command;
        QString query;  // without its "/" or "@"
        friend bool operator==(const Word&, const Word&) = default;
    };

    Kind kind = Kind::command;
    QString text;  // "/compact", or a path; a path ending in "/" is a folder
    std::optional<QString> detail;
    bool opensPanel = false;  // the agent opens a picker of its own on screen

    QString id() const { return word(kind) + text; }
    bool isFolder() const { return kind == Kind::file && text.endsWith(u'/'); }

    // The agent's built-in slash commands, in their order.
    static std::vector<ChatCompletion> commands(AgentKind agent);
    // With the cursor at the end of the draft.
    static std::optional<Word> word(const QString& draft);
    // Those matching the query: by prefix, then substring, then characters in order, each
    // shortest first; an empty query keeps the list as it is.
    static std::vector<ChatCompletion> ranked(const std::vector<ChatCompletion>& completions, const QString& query);
    // The draft with its last word replaced by this completion.
    QString applied(const QString& draft) const;

    friend bool operator==(const ChatCompletion&, const ChatCompletion&) = default;
};
