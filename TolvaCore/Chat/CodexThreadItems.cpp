/*
 * Turns one Codex thread item into chat items, chosen by the item's type. Messages and reasoning
 * are appended as new items, while tools go through the shared state's upsert, so a later report
 * with the same id updates the tool already shown. The local helpers build the tools, and readItem
 * settles the id and reads the status word before calling them. The event reader calls readItem
 * with its row's id and date, so both halves write to one item list, one tool index and one set of
 * running tools.
 */
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/CodexReadState.h"
#include "TolvaCore/Chat/TranscriptReading.h"

#include <QUrl>

using namespace TranscriptReading;

namespace {

using CodexTranscript::ReadState;

// Leaves the status at its default, so callers set one before the tool reaches upsert.
ChatTool plainTool(const QString& id, QString name, ChatTool::Kind kind, QString subject) {
    ChatTool tool;
    tool.id = id;
    tool.name = std::move(name);
    tool.kind = kind;
    tool.subject = std::move(subject);
    return tool;
}

QString viewedPath(QString path) {
    if (!path.startsWith(u"file://")) return path;
    path.remove(0, 7);
    // Invalid escapes are shown as written.
    const QByteArray escaped = path.toUtf8();
    const QByteArray decoded = QByteArray::fromPercentEncoding(escaped);
    // fromPercentEncoding doesn't report bad input, so the escapes are checked here:
    // "/tmp/100%.png" has no two hex digits after the sign and keeps its written form. The uchar
    // cast matters because isxdigit is undefined for the negative values that bytes above 0x7F can
    // have.
    for (qsizetype i = escaped.indexOf('%'); i >= 0; i = escaped.indexOf('%', i + 1))
        if (i + 2 >= escaped.size() || !isxdigit(uchar(escaped[i + 1])) || !isxdigit(uchar(escaped[i + 2])))
            return path;
    const QString text = QString::fromUtf8(decoded);
    // Bytes that aren't UTF-8 become U+FFFD and no longer encode back to the same bytes, so "%FF"
    // stays "%FF".
    return text.toUtf8() == decoded ? text : path;
}

void readUserMessage(const JSON& item, const QString& id, const std::optional<QDateTime>& date, ReadState& state) {
    QStringList parts;
    int images = 0;
    for (const JSON& element : elements(item[u"content"])) {
        const std::optional<QString> type = optionalText(element[u"type"]);
        if (type == u"text")
            parts << text(element[u"text"]);
        else if (type == u"image" || type == u"local_image")
            ++images;
    }
    const QString message = parts.join(u'\n').trimmed();
    // An empty message is dropped before finishRunningTools, so it doesn't end the running tools.
    // An image alone is enough to count as a message.
    if (message.isEmpty() && images == 0) return;
    state.finishRunningTools(false);
    state.append(ChatUserMessage{message, images, std::nullopt, false}, id, date);
}

// The status word wins, then the exit code: without a word, exit_code 0 gives done and 2 gives
// failed, but "completed" with exit_code 2 is done. With no word and no integer exit code the
// command counts as still running.
ChatTool commandItem(const JSON& item, const QString& id, std::optional<ChatTool::Status> status) {
    ChatTool tool = CodexTranscript::commandTool(item[u"command"], id, item[u"parsed_cmd"]);
    if (const std::optional<JSON> exit = item[u"exit_code"]) {
        tool.exitCode = exit->integer();
        tool.status = status.value_or(!tool.exitCode        ? ChatTool::Status::running
                                      : *tool.exitCode == 0 ? ChatTool::Status::done
                                                            : ChatTool::Status::failed);
    } else {
        tool.status = status.value_or(ChatTool::Status::running);
    }
    if (auto output = optionalText(item[u"aggregated_output"]))
        tool.output = ClaudeTranscript::truncatedOutput(*output);
    return tool;
}

// An "isError" in the result outranks the status word, so "completed" with an error shows as
// failed. Without either, the call counts as done.
ChatTool mcpItem(const JSON& item, const QString& id, std::optional<ChatTool::Status> status) {
    const QString name = optionalText(item[u"tool"]).value_or(QStringLiteral("?"));
    ChatTool tool = CodexTranscript::mcpTool(id, text(item[u"server"]), name);
    tool.subject = optionalText(member(item[u"arguments"], u"title")).value_or(name);
    const std::optional<JSON> result = item[u"result"];
    if (result)
        tool.output =
            nonEmpty(ClaudeTranscript::truncatedOutput(texts(elements(member(result, u"content"))).join(u'\n')));
    tool.status =
        isTrue(member(result, u"isError")) ? ChatTool::Status::failed : status.value_or(ChatTool::Status::done);
    return tool;
}

// One tool follows a sub-agent's progress; only its status changes after the first report.
ChatTool subagentItem(const JSON& item, const QString& id, const ReadState& state) {
    // Keyed by the sub-agent's thread, so reports with different item ids meet in one tool. A
    // known tool is copied, because upsert replaces the stored one whole and its name and subject
    // would be lost.
    const QString key = optionalText(item[u"agent_thread_id"]).value_or(id);
    ChatTool tool;
    if (const ChatTool* known = state.tool(key)) {
        tool = *known;
    } else {
        QString subject = text(item[u"agent_path"]).remove(QStringLiteral("/root/"));
        tool = plainTool(key, QStringLiteral("agent"), ChatTool::Kind::task,
                         subject.isEmpty() ? QStringLiteral("agent") : subject);
    }
    // Done is kept against later progress reports, also when finishRunningTools set it; an
    // interruption still overrides it. An interrupted tool goes back to running when another
    // progress report comes.
    const QString kind = text(item[u"kind"]);
    if (kind == u"completed")
        tool.status = ChatTool::Status::done;
    else if (kind == u"interrupted")
        tool.status = ChatTool::Status::interrupted;
    else if (tool.status != ChatTool::Status::done)
        tool.status = ChatTool::Status::running;
    return tool;
}

}  // namespace

namespace CodexTranscript {

void readItem(const JSON& item, const QString& rowID, const std::optional<QDateTime>& date, ReadState& state) {
    const std::optional<QString> type = optionalText(item[u"type"]);
    if (!type) return;
    const QString id = optionalText(item[u"id"]).value_or(rowID);
    const std::optional<ChatTool::Status> status = toolStatus(item[u"status"]);
    const auto put = [&](ChatTool tool) { state.upsert(std::move(tool), date); };
    // For items whose missing or unknown status word means done; a word such as "in_progress"
    // still wins and keeps the tool among the running ones.
    const auto putDone = [&](ChatTool tool) {
        tool.status = status.value_or(ChatTool::Status::done);
        put(std::move(tool));
    };
    if (type == u"UserMessage") {
        readUserMessage(item, id, date, state);
    } else if (type == u"AgentMessage") {
        const QString message = texts(elements(item[u"content"])).join(u'\n').trimmed();
        if (!message.isEmpty()) state.append(ChatAssistantText{message}, id, date);
    } else if (type == u"Reasoning") {
        // The raw reasoning stands in when the summary has no elements; a summary of blank parts
        // doesn't bring it in.
        const JSON::Array& summary = elements(item[u"summary_text"]);
        QStringList parts;
        for (const JSON& part : summary.empty() ? elements(item[u"raw_content"]) : summary)
            if (auto string = part.string()) parts << *string;
        const QString thinking = parts.join(u"\n\n").trimmed();
        if (!thinking.isEmpty()) state.append(ChatThinking{thinking}, id, date);
    } else if (type == u"CommandExecution") {
        put(commandItem(item, id, status));
    } else if (type == u"FileChange") {
        ChatTool tool = patchTool(id, fileChanges(item[u"changes"]));
        tool.output = nonEmpty(nonBlankJoined({text(item[u"stdout"]), text(item[u"stderr"])}));
        putDone(std::move(tool));
    } else if (type == u"McpToolCall") {
        put(mcpItem(item, id, status));
    } else if (type == u"WebSearch") {
        putDone(plainTool(id, QStringLiteral("web_search"), ChatTool::Kind::webSearch, text(item[u"query"])));
    } else if (type == u"ImageView") {
        putDone(plainTool(id, QStringLiteral("view_image"), ChatTool::Kind::read, viewedPath(text(item[u"path"]))));
    } else if (type == u"ContextCompaction") {
        state.appendCompacted(id, date);
    } else if (type == u"SubAgentActivity") {
        put(subagentItem(item, id, state));
    } else if (type == u"CollabAgentToolCall") {
        const QString name = optionalText(item[u"tool"]).value_or(QStringLiteral("agent"));
        // A "wait" call leaves no item in the chat.
        if (name != u"wait") putDone(plainTool(id, name, ChatTool::Kind::task, name));
    } else {
        // An unknown type still shows, under its own type name and without a subject.
        putDone(plainTool(id, *type, ChatTool::Kind::other, QString()));
    }
}

}  // namespace CodexTranscript
