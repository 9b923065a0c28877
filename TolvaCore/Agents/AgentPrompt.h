#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Submitted prompts as the activity shows them: one line, and only when a person wrote it.
namespace AgentPrompt {

// Text the agent generated itself (expanded commands, command output, reminders...).
bool isGenerated(QStringView text);
// One line of at most 200 characters; none for generated or blank text.
std::optional<QString> summary(QStringView text);

}  // namespace AgentPrompt
