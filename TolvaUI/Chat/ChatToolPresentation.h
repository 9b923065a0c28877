#pragma once

#include "TolvaCore/Chat/ChatItem.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>
#include <vector>

// How a tool call reads on its step line and in the summary of its group.
namespace ChatToolPresentation {

QString symbolName(ChatTool::Kind kind);
// The action word; an mcp or other tool's own name.
QString verb(const ChatTool& tool);
// What the line is about: a command's description, a file's name, a subject's first line.
QString stepSubject(const ChatTool& tool);
// The code-font snippet: a command's first line, a search's pattern.
std::optional<QString> stepMono(const ChatTool& tool);
// Where a subject too long for its line is cut.
Qt::TextElideMode truncation(ChatTool::Kind kind);
// Whether the tool's line can open onto its details.
bool hasDetails(const ChatTool& tool);

// A thinking text's first non-empty line, spaces and tabs trimmed.
QString thinkingPreview(const QString& text);

// The tools of a group's tool items, in order.
std::vector<ChatTool> tools(const std::vector<ChatItem>& items);
// The summary's icon: the spinning arc when empty (some tool runs), else a symbol name.
std::optional<QString> summarySymbol(const std::vector<ChatTool>& tools);
// "Edited 2 files", "Ran 1 command", ... of two or more tools; counts of 0 left out.
QStringList summaryPhrases(const std::vector<ChatTool>& tools);
int failedCount(const std::vector<ChatTool>& tools);
// The edit and write tools, whose line counts follow the edit phrase.
std::vector<ChatTool> editingTools(const std::vector<ChatTool>& tools);
// (added, removed) lines over the tools' changes.
std::pair<qint64, qint64> lineCounts(const std::vector<ChatTool>& tools);

// A duration in whole seconds as hours, minutes and seconds, units of 0 left out: "1h 5s".
QString duration(qint64 seconds);

}  // namespace ChatToolPresentation
