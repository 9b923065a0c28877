#pragma once

#include "TolvaCore/Agents/AgentKind.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The title a terminal session shows, and the cleaning of the noisy titles terminals set.
namespace SessionTitle {

const QSet<QString>& statusWords();

// Drops leading symbols (spinners, emoji), variation selectors and whitespace; trims blanks.
QString clean(QStringView title);
std::optional<QString> resolve(const std::optional<QString>& name, const std::optional<QString>& agentTitle,
                               const std::optional<QString>& terminalTitle, const std::optional<QString>& prompt,
                               std::optional<AgentKind> agent, const std::optional<QString>& program,
                               const QString& directory);
// Whether a cleaned terminal title tells more than the row already shows.
bool isInformative(const QString& title, std::optional<AgentKind> agent, const QString& directory);
// A path, or a shell prompt of the form user@host:path.
bool isLocation(QStringView text);
QString comparable(QStringView text);
QStringList titleWords(QStringView text);

}  // namespace SessionTitle
