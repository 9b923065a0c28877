#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <utility>
#include <vector>

// Claude's input (permission) modes, in their declared order.
enum class ChatInputMode { manual, acceptEdits, plan, auto_, dontAsk, bypassPermissions };

QString rawValue(ChatInputMode mode);

inline std::size_t qHash(ChatInputMode mode, std::size_t seed = 0) { return ::qHash(int(mode), seed); }

namespace ChatInputModes {

// What the mode picker offers.
std::vector<ChatInputMode> choices(std::optional<ChatInputMode> current, const QSet<ChatInputMode>& seen);
// The banner phrase near the bottom of the screen and the mode it shows.
std::optional<std::pair<QString, ChatInputMode>> banner(const QString& screen);
std::optional<ChatInputMode> detect(const QString& screen);

}  // namespace ChatInputModes

// The non-blank lines of a screen, each trimmed of spaces and tabs, in screen order; a line
// feed after a carriage return does not split.
QStringList chatScreenLines(const QString& screen);
