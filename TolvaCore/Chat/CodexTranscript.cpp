/*
 * Reads Codex transcript rows into chat items, one row at a time. Reader::read lends the caller's
 * list to its ReadState, an EventReader turns the row into calls on that state, and the list goes
 * back with the index of the first item that changed. Tool ids and running tools are remembered
 * between rows as indexes into the list, so the same list must come back unaltered for the next
 * row. Events that carry a thread item go to readItem; the others are read here, and both ways
 * share the builders for command, patch and MCP tools.
 */
#include "TolvaCore/Chat/CodexTranscript.h"
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/CodexReadState.h"
#include "TolvaCore/Chat/TranscriptReading.h"

#include <algorithm>

using namespace TranscriptReading;

namespace CodexTranscript {

// firstChanged needs no update here: Reader::read starts it at the list's size and rollBack lowers
// it to the cut, so a new item already lies at or after it.
void ReadState::append(ChatItem::Kind kind, const QString& id, const std::optional<QDateTime>& date) {
    items.push_back({id, std::move(kind), date});
}

void ReadState::upsert(ChatTool tool, const std::optional<QDateTime>& date) {
    // Read now, because the tool is moved from on both paths below.
    const bool running = tool.status == ChatTool::Status::running;
    // The index a new tool will get, taken before append makes the list longer.
    qsizetype index = items.size();
    if (const auto found = toolIndex_.constFind(tool.id); found != toolIndex_.cend()) {
        index = *found;
        changedAt(index);
        items[index].kind = std::move(tool);
    } else {
        toolIndex_.insert(tool.id, index);
        // Passing tool.id itself would hand append a reference into the tool that has just been
        // moved from.
        const QString id = tool.id;
        append(std::move(tool), id, date);
    }
    // Kept in step with the status on both paths: a tool that failed leaves running_, so
    // finishRunningTools can't turn it into done, and one reported as running again comes back.
    if (running)
        running_.insert(index);
    else
        running_.erase(index);
}

void ReadState::finishRunningTools(bool interrupted) {
    // The set is ordered, so its first index is the lowest one about to change. With no tool
    // running, nothing is reported as changed.
    if (!running_.empty()) changedAt(*running_.begin());
    for (qsizetype index : running_)
        items[index].tool()->status = interrupted ? ChatTool::Status::interrupted : ChatTool::Status::done;
    running_.clear();
}

void ReadState::appendCompacted(const QString& id, const std::optional<QDateTime>& date) {
    if (!items.empty()) {
        // The "compacted" row and the "context_compacted" event both end up here. Just the last
        // item is compared, so a message between two compactions gives two notices.
        const ChatNotice* last = std::get_if<ChatNotice>(&items.back().kind);
        if (last && last->kind == ChatNotice::Kind::compacted) return;
    }
    append(ChatNotice::compacted(), id, date);
}

// With the items user, text, user, tool, text and turns 1, the scan from the end stops at index 2
// and leaves the first two items; turns 2 empties the list. If there are fewer user messages than
// turns, nothing is removed.
void ReadState::rollBack(qint64 turns) {
    if (turns <= 0) return;
    qint64 seen = 0;
    for (qsizetype index = qsizetype(items.size()) - 1; index >= 0; --index) {
        if (!std::holds_alternative<ChatUserMessage>(items[index].kind) || ++seen < turns) continue;
        changedAt(index);
        items.resize(index);
        // Indexes past the cut would point outside the list or, once it grows again, at other
        // items. With them gone, a tool id seen again starts a new item.
        toolIndex_.removeIf([index](const auto& entry) { return entry.value() >= index; });
        running_.erase(running_.lower_bound(index), running_.end());
        return;
    }
}

// Moves the mark down but not up, so several changes in one row report the earliest.
void ReadState::changedAt(qsizetype index) { firstChanged = std::min(firstChanged, std::size_t(index)); }

// Null for an unknown id. The pointer leads into items, so it must not be kept across calls that
// add or drop items.
const ChatTool* ReadState::tool(const QString& id) const {
    const auto found = toolIndex_.constFind(id);
    return found == toolIndex_.cend() ? nullptr : items[*found].tool();
}

// An unknown word gives the same empty result as a missing one, which leaves the fallback to the
// caller: commandItem looks at the exit code, while mcpItem and putDone take done.
std::optional<ChatTool::Status> toolStatus(const std::optional<JSON>& word) {
    const std::optional<QString> status = optionalText(word);
    if (!status) return std::nullopt;
    if (status == u"completed") return ChatTool::Status::done;
    if (status == u"failed") return ChatTool::Status::failed;
    if (status == u"declined" || status == u"rejected") return ChatTool::Status::rejected;
    if (status == u"in_progress" || status == u"inProgress" || status == u"running") return ChatTool::Status::running;
    if (status == u"interrupted" || status == u"aborted") return ChatTool::Status::interrupted;
    return std::nullopt;
}

// A shell wrapper is stripped for the subject: ["bash", "-lc", "ls -la"] gives "ls -la", while
// ["git", "status"] is joined to "git status". The status is left to the caller.
ChatTool commandTool(const std::optional<JSON>& command, const QString& id, const std::optional<JSON>& parsed) {
    QStringList words;
    for (const JSON& element : elements(command))
        if (auto word = element.string()) words << *word;
    ChatTool tool;
    tool.id = id;
    tool.name = QStringLiteral("exec");
    tool.kind = ChatTool::Kind::command;
    if (words.size() >= 3 && (words[1] == u"-lc" || words[1] == u"-c"))
        tool.subject = words[2];
    else
        tool.subject = optionalText(command).value_or(words.join(u' '));
    const JSON::Array& steps = elements(parsed);
    // Several parsed steps have no single path or query to show, so the tool stays a plain command
    // with the shell text as subject.
    if (steps.size() != 1) return tool;
    const JSON& step = steps.front();
    const auto field = [&](QStringView key) { return optionalText(step[key]); };
    const QString type = text(step[u"type"]);
    if (type == u"read") {
        tool.kind = ChatTool::Kind::read;
        tool.subject = field(u"path").value_or(field(u"name").value_or(tool.subject));
    } else if (type == u"search") {
        tool.kind = ChatTool::Kind::search;
        tool.subject = field(u"query").value_or(tool.subject);
        tool.detail = field(u"path");
    } else if (type == u"list_files") {
        tool.kind = ChatTool::Kind::findFiles;
        tool.subject = field(u"path").value_or(tool.subject);
    }
    return tool;
}

namespace {

// Writes whole-file content as one hunk: "a\nb\n" added gives "@@ -0,0 +1,2 @@", "+a", "+b". The
// part after a final line feed is dropped, or it would count as a third line. Empty content splits
// into one empty part, so last() has an element and the result is a header with 0 lines.
QString newFileDiff(const QString& content, ChatFileChange::Kind kind) {
    QStringList lines = content.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    const bool removed = kind == ChatFileChange::Kind::remove;
    QStringList diff{removed ? QStringLiteral("@@ -1,%1 +0,0 @@").arg(lines.size())
                             : QStringLiteral("@@ -0,0 +1,%1 @@").arg(lines.size())};
    for (const QString& line : lines) diff << (removed ? u'-' : u'+') + line;
    return diff.join(u'\n');
}

// A type other than "add" or "delete" counts as an update. A ready unified diff is preferred, and
// content is turned into one when it is missing. A move shows both paths, as "a.txt → b.txt".
ChatFileChange fileChange(const QString& path, const JSON& value) {
    const QString type = text(value[u"type"]);
    const ChatFileChange::Kind kind = type == u"add"      ? ChatFileChange::Kind::add
                                      : type == u"delete" ? ChatFileChange::Kind::remove
                                                          : ChatFileChange::Kind::update;
    QString diff;
    if (auto unified = optionalText(value[u"unified_diff"]))
        diff = *unified;
    else if (auto content = optionalText(value[u"content"]))
        diff = newFileDiff(*content, kind);
    const std::optional<QString> moved = optionalText(value[u"move_path"]);
    return ChatFileChange(moved ? path + QStringLiteral(" → ") + *moved : path, kind, std::move(diff));
}

// "src/a.cpp" gives "a.cpp" and "src/lib/" gives "lib". Without a slash lastIndexOf returns -1, so
// mid starts at 0 and keeps the whole name.
QString lastComponent(QString path) {
    if (path.endsWith(u'/')) path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

}  // namespace

std::vector<ChatFileChange> fileChanges(const std::optional<JSON>& changes) {
    const JSON::Object* members = changes ? changes->object() : nullptr;
    if (!members) return {};
    // Held sorted by name already; QString's order is by UTF-16 units, which differs from
    // scalar order only above U+FFFF against U+E000..U+FFFF.
    std::vector<std::pair<QString, const JSON*>> sorted;
    for (const auto& [path, value] : *members) sorted.push_back({path, &value});
    // Comparing as UCS-4 puts a name starting with U+1F600 after one starting with U+FF21; by
    // UTF-16 units its first half, D83D, would sort before.
    std::ranges::sort(sorted, [](const auto& a, const auto& b) { return a.first.toUcs4() < b.first.toUcs4(); });
    std::vector<ChatFileChange> result;
    for (const auto& [path, value] : sorted) result.push_back(fileChange(path, *value));
    return result;
}

// The status is left to the callers. The names are collected before the changes are moved into the
// tool.
ChatTool patchTool(const QString& id, std::vector<ChatFileChange> changes) {
    ChatTool tool;
    tool.id = id;
    tool.name = QStringLiteral("apply_patch");
    tool.kind = ChatTool::Kind::edit;
    QStringList names;
    for (const ChatFileChange& change : changes) names << lastComponent(change.path);
    tool.subject = names.join(u", ");
    tool.changes = std::move(changes);
    return tool;
}

// Server "docs" and tool "search" give the name "mcp__docs__search", with "search" as subject and
// "docs" as detail.
ChatTool mcpTool(const QString& id, const QString& server, const QString& name) {
    ChatTool tool;
    tool.id = id;
    tool.name = QStringLiteral("mcp__") + server + QStringLiteral("__") + name;
    tool.kind = ChatTool::Kind::mcp;
    tool.subject = name;
    tool.detail = server;
    return tool;
}

namespace {

// Made anew for each row: the row's id and date live here, while what must last between rows lives
// in the ReadState it refers to.
class EventReader {
public:
    explicit EventReader(ReadState& state) : state_(state) {}

    void read(const TranscriptRow& row) {
        const JSON& record = row.row;
        id_ = rowID(row.at);
        date_ = ChatItem::date(optionalText(record[u"timestamp"]));
        const QString type = text(record[u"type"]);
        if (type == u"compacted") {
            state_.appendCompacted(id_, date_);
            return;
        }
        const std::optional<JSON> payload = record[u"payload"];
        // Besides filtering, this ensures that the payload holds a value when it is dereferenced
        // below.
        if (type != u"event_msg" || !optionalText(member(payload, u"type"))) return;
        readEvent(*payload);
    }

private:
    void readEvent(const JSON& event) {
        const QString type = text(event[u"type"]);
        // An event and a thread item with the same id meet in one tool, since both go through the
        // state's index. The row's id serves an event without a call id.
        const QString callID = optionalText(event[u"call_id"]).value_or(id_);
        if (type == u"item_started" || type == u"item_completed") {
            if (auto item = event[u"item"]) readItem(*item, id_, date_, state_);
        } else if (type == u"user_message") {
            const QString message = text(event[u"message"]).trimmed();
            const int images = int(elements(event[u"images"]).size() + elements(event[u"local_images"]).size());
            if (message.isEmpty() && images == 0) return;
            state_.finishRunningTools(false);
            append(ChatUserMessage{message, images, std::nullopt, false});
        } else if (type == u"agent_message") {
            appendUnlessEmpty(ChatAssistantText{text(event[u"message"]).trimmed()});
        } else if (type == u"agent_reasoning") {
            appendUnlessEmpty(ChatThinking{text(event[u"text"]).trimmed()});
        } else if (type == u"exec_command_end") {
            readCommandEnd(event, callID);
        } else if (type == u"patch_apply_end") {
            ChatTool tool = patchTool(callID, fileChanges(event[u"changes"]));
            // "declined" outranks the success flag. An absent or non-boolean flag counts as done,
            // because an empty optional doesn't equal false.
            if (text(event[u"status"]) == u"declined")
                tool.status = ChatTool::Status::rejected;
            else
                tool.status = event[u"success"] && event[u"success"]->boolean() == false ? ChatTool::Status::failed
                                                                                         : ChatTool::Status::done;
            tool.output = nonEmpty(nonBlankJoined({text(event[u"stdout"]), text(event[u"stderr"])}));
            state_.upsert(std::move(tool), date_);
        } else if (type == u"mcp_tool_call_end") {
            readMcpEnd(event, callID);
        } else if (type == u"task_complete") {
            // Tools that had no end of their own count as done with the task. An error message
            // takes the place of the working time, so a task gives one notice at most.
            state_.finishRunningTools(false);
            if (auto error = optionalText(member(event[u"error"], u"message")))
                append(ChatNotice::error(*error));
            else if (auto seconds = workedSeconds(event[u"duration_ms"]))
                append(ChatNotice::worked(*seconds));
        } else if (type == u"turn_aborted") {
            // Tools still running were cut off with the turn and become interrupted; those that
            // had ended keep their status.
            state_.finishRunningTools(true);
            append(ChatNotice::interrupted());
        } else if (type == u"error") {
            if (auto message = optionalText(event[u"message"])) append(ChatNotice::error(*message));
        } else if (type == u"context_compacted") {
            state_.appendCompacted(id_, date_);
        } else if (type == u"thread_rolled_back") {
            // Without a count one turn is dropped; zero or a negative count changes nothing in
            // rollBack.
            state_.rollBack(integer(event[u"num_turns"]).value_or(1));
        }
    }

    void readCommandEnd(const JSON& event, const QString& callID) {
        ChatTool tool = commandTool(event[u"command"], callID, event[u"parsed_cmd"]);
        // The command is over by now, so a missing exit code means failed, not running as in
        // commandItem. Exit code 0 alone gives done.
        tool.status = ChatTool::Status::failed;
        if (event[u"exit_code"]) {
            tool.exitCode = integer(event[u"exit_code"]);
            if (tool.exitCode == 0) tool.status = ChatTool::Status::done;
        }
        // The first key that has text wins, and the later ones are not added to it.
        for (QStringView key : {u"aggregated_output", u"formatted_output", u"stdout"})
            if (auto output = optionalText(event[key])) {
                tool.output = ClaudeTranscript::truncatedOutput(*output);
                break;
            }
        state_.upsert(std::move(tool), date_);
    }

    void readMcpEnd(const JSON& event, const QString& callID) {
        const std::optional<JSON> invocation = event[u"invocation"];
        ChatTool tool = mcpTool(callID, text(member(invocation, u"server")),
                                optionalText(member(invocation, u"tool")).value_or(QStringLiteral("?")));
        tool.status = ChatTool::Status::done;
        // The result holds either an "Err" text, which fails the call and becomes its output, or
        // an "Ok" object, whose "isError" can still fail it while its content is shown. Without a
        // result the call is done and has no output.
        if (const std::optional<JSON> result = event[u"result"]) {
            const std::optional<JSON> ok = member(result, u"Ok");
            if (auto error = optionalText(member(result, u"Err"))) {
                tool.output = ClaudeTranscript::truncatedOutput(*error);
                tool.status = ChatTool::Status::failed;
            } else {
                tool.output =
                    nonEmpty(ClaudeTranscript::truncatedOutput(texts(elements(member(ok, u"content"))).join(u'\n')));
                if (isTrue(member(ok, u"isError"))) tool.status = ChatTool::Status::failed;
            }
        }
        state_.upsert(std::move(tool), date_);
    }

    void append(ChatItem::Kind kind) { state_.append(std::move(kind), id_, date_); }
    template <typename Text>
    void appendUnlessEmpty(Text item) {
        // Callers trim the text first, so blank messages are dropped too.
        if (!item.text.isEmpty()) append(std::move(item));
    }

    ReadState& state_;
    QString id_;
    std::optional<QDateTime> date_;
};

}  // namespace

std::size_t Reader::read(const TranscriptRow& row, std::vector<ChatItem>& items) {
    // Swapping spares a copy of the whole list for each row, and the second swap hands it back to
    // the caller.
    state_.items.swap(items);
    // The size before the row, so a row that changes nothing returns the index just past the last
    // item.
    state_.firstChanged = state_.items.size();
    EventReader(state_).read(row);
    state_.items.swap(items);
    return state_.firstChanged;
}

std::vector<ChatItem> items(const std::vector<TranscriptRow>& rows) {
    // One Reader serves the whole list in order, so a full read gives the same items as reading
    // row by row.
    Reader reader;
    std::vector<ChatItem> result;
    for (const TranscriptRow& row : rows) reader.read(row, result);
    return result;
}

}  // namespace CodexTranscript
