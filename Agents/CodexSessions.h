#pragma once

#include <QStringList>
#include <QtGlobal>

namespace CodexSessions {

// The Codex session ids whose rollout files the processes of the group that `leader` leads
// (or the process alone, when the group has no members) hold open: without repeats, in the
// order found.
QStringList openSessionIDs(qint32 leader);
// The session id in a rollout file's path, or an empty text.
QString sessionID(const QString& path);

}  // namespace CodexSessions
