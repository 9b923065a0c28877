#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Json/JSON.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct TranscriptRow;

// The model a chat's agent runs and its effort level, as shown to the user.
struct ChatModelState {
    QString name;  // empty when only the effort is known
    std::optional<QString> effort;

    // From the agent's status line near the bottom of its screen.
    static std::optional<ChatModelState> detect(const QString& screen, AgentKind agent);
    // The latest model and effort the rows (oldest first) record.
    static std::optional<ChatModelState> recorded(const std::vector<TranscriptRow>& rows);
    friend bool operator==(const ChatModelState&, const ChatModelState&) = default;
};

namespace ClaudeEffort {

// Ascending.
const QStringList& levels();
// The word itself when offered, else the nearest lower level offered; never a higher one.
std::optional<QString> closest(const std::optional<QString>& word, const QStringList& offered);
QStringList available(const QString& model);
// The level "auto" stands for with this model.
std::optional<QString> defaultLevel(const QString& model);

}  // namespace ClaudeEffort

namespace ChatModelName {

// "Opus 4.7 (1M)" gives ("opus", 4.7).
std::optional<std::pair<QString, double>> familyAndVersion(const QString& name);
// "claude-opus-4-7[1m]" gives "Opus 4.7 (1M)", "gpt-5.1-codex-max" gives "GPT-5.1 Codex Max".
QString displayName(const QString& identifier);
// The text of a row holding a local command's output.
std::optional<QString> localCommandOutput(const JSON& row);
std::optional<std::pair<QString, std::optional<QString>>> modelCommandResult(const QString& output);
std::optional<QString> effortCommandResult(const QString& output);

}  // namespace ChatModelName
