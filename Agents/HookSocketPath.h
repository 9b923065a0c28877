#pragma once

#include "Agents/AgentHookServer.h"

#include <QString>

#include <expected>

// Where the application's hook socket lives and the cleanup of sockets of earlier runs.
namespace HookSocketPath {

// "<directory>/tolva-<pid>.sock"; when that is too long for a socket address, the same name
// in "/tmp/tolva-<uid>", a folder of mode 0700 that must be ours and no link.
std::expected<QString, AgentHookServer::ServerError> choose(const QString& directory, qint64 pid);

// Removes the folder's "tolva-<pid>.sock" files whose process no longer exists.
void removeStale(const QString& directory, qint64 ownPid);

}  // namespace HookSocketPath
