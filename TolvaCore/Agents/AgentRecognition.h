#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/ForegroundProcess.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Which agent a process command line runs, whether it is a plain shell, and which typed
// keys answer or cancel an agent's prompt.
namespace AgentRecognition {

std::optional<AgentKind> agent(const ProcessCommandLine& commandLine);
std::optional<AgentKind> agent(const QString& executable, const QStringList& arguments);
// The program names a path can stand for, in order.
QStringList candidateNames(QStringView path);
bool isShell(const QStringList& arguments);
const QSet<QString>& answerKeys(AgentKind agent);
const QSet<QString>& cancelKeys(AgentKind agent);

}  // namespace AgentRecognition
