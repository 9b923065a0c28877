#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// Conversation titles that agents keep in their own files: title records at the end of
// JSON Lines transcripts, and thread names in Codex's session index. Only file tails are
// read; every failure gives no title. Safe on any thread.
namespace AgentTitles {

std::optional<QString> transcriptTitle(QByteArrayView tail);
std::optional<QString> transcriptTitleOfFile(const QString& path);
// Only ".jsonl" paths are opened.
std::optional<QString> transcriptTitleAtPath(const QString& path);

// "session_index.jsonl" in $CODEX_HOME (resolved), else in ~/.codex; computed at each call.
QString defaultCodexIndex();
std::optional<QString> codexThreadName(const QString& sessionID, QByteArrayView tail);
std::optional<QString> codexThreadNameInIndex(const QString& sessionID, const QString& indexPath);
std::optional<QString> codexThreadName(const QString& sessionID);

inline constexpr qint64 transcriptFirstRead = 65536;
inline constexpr qint64 transcriptSecondRead = 1048576;
inline constexpr qint64 codexIndexRead = 262144;

}  // namespace AgentTitles
