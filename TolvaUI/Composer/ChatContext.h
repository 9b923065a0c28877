#pragma once

#include <QString>

#include <optional>

// The context line of a chat: its working folder as shown ("~" for the home folder, else
// the last path component) and the folder's git branch, when known.
struct ChatContext {
    std::optional<QString> folder;
    std::optional<QString> branch;

    friend bool operator==(const ChatContext&, const ChatContext&) = default;
};
