#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/ForegroundProcess.h"
#include "TolvaCore/Chat/TranscriptBatch.h"
#include "TolvaCore/Daemon/DaemonClient.h"
#include "TolvaCore/Daemon/LiveSession.h"
#include "TolvaCore/Daemon/WireEvent.h"
#include "TolvaCore/Daemon/WireEventMembers.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The daemon's session, layout and transcript records read as the application's, for both
// daemon clients. Where they differ: the workspace client keeps a program's name and agent
// and a driving phone's name; the terminals' link keeps a program's whole command line and
// whether the phone keeps its size. Both skip an entry whose id is no UUID.
namespace WireConversions {

// None for no text or one that is no UUID.
std::optional<QUuid> uuid(const std::optional<QString>& text);

std::optional<ProcessCommandLine> commandLine(const std::optional<WireProcess>& process);

// The agent a process runs, read from its arguments, or its name when it has none.
std::optional<AgentKind> agent(const WireProcess& process);

QHash<QUuid, LiveSession> liveSessions(const std::vector<WireSessionEntry>& entries);
QHash<QUuid, DaemonClient::Session> clientSessions(const std::vector<WireSessionEntry>& entries);

// None when the project's id is no UUID.
std::optional<DaemonClient::ProjectInfo> projectInfo(const WireEvent::LayoutProject& layout);

// None without a known "kind".
std::optional<TranscriptBatch> transcriptBatch(const WireEventMembers& event);

}  // namespace WireConversions
