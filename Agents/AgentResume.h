#pragma once

#include "TolvaCore/Agents/AgentConversation.h"
#include "TolvaCore/Agents/AgentKind.h"

#include <QString>

#include <optional>

// Shell command lines that resume an agent conversation or start an agent with a prompt.
namespace AgentResume {

// None for an id that could be taken for an option or hide a control character, and for
// agents that cannot resume by id. Changes directory first only to another existing folder.
std::optional<QString> command(const AgentConversation& conversation, const QString& sessionDirectory);
// The prompt, when given, comes from the named environment variable as one word.
std::optional<QString> launchCommand(AgentKind agent, const std::optional<QString>& promptVariable);

QString shellWord(const QString& word);
bool needsQuoting(const QString& word);
bool hasControlCharacters(const QString& text);

}  // namespace AgentResume
