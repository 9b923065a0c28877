/*
 * Turns the tool blocks of Claude transcript rows into ChatTool values. A tool is first built from
 * the call's name and input, which settles its kind, subject and expected changes. Its result
 * block later sets status, output and images, after which the structured result may refine or
 * replace them. A background launch stays running until a task notification gives its end. The
 * update functions take a tool by value and return the changed one, so the caller has to store it
 * back.
 */
#include "TolvaCore/Chat/ClaudeTranscript.h"
#include "TolvaCore/Chat/TranscriptReading.h"
#include "TolvaCore/Chat/TranscriptTags.h"

#include <QTextBoundaryFinder>

#include <array>

using namespace TranscriptReading;

namespace {

// Counted in grapheme clusters by truncatedOutput, so the text kept may hold more QChars than
// this.
constexpr qsizetype outputCap = 20000;

// Shows all old lines as removed and all new ones as added, without looking for common lines. The
// header holds line counts, not positions, as the input has none: old "a\nb" and new "c" give "@@
// -2 +1 @@", "-a", "-b", "+c". An empty string splits into one empty line, so it counts as 1 and
// shows as a bare sign.
QString editDiff(const std::optional<JSON>& edit) {
    const QStringList oldLines = text(member(edit, u"old_string")).split(u'\n');
    const QStringList newLines = text(member(edit, u"new_string")).split(u'\n');
    QStringList lines{QStringLiteral("@@ -%1 +%2 @@").arg(oldLines.size()).arg(newLines.size())};
    for (const QString& line : oldLines) lines << u'-' + line;
    for (const QString& line : newLines) lines << u'+' + line;
    return lines.join(u'\n');
}

std::vector<ChatFileChange> editChanges(const QString& name, const std::optional<JSON>& input) {
    QStringList diffs;
    if (name == u"MultiEdit") {
        // All edits of one call concern the same file, so their diffs are joined into a single
        // change.
        for (const JSON& edit : elements(member(input, u"edits"))) diffs << editDiff(edit);
    } else {
        diffs << editDiff(input);
    }
    // A MultiEdit without edits gives no change rather than one with an empty diff.
    if (diffs.isEmpty()) return {};
    return {ChatFileChange(text(member(input, u"file_path")), ChatFileChange::Kind::update, diffs.join(u'\n'))};
}

std::vector<ChatTodo> todos(const std::optional<JSON>& input) {
    std::vector<ChatTodo> result;
    for (const JSON& element : elements(member(input, u"todos"))) {
        // A status other than the two named here, or none, counts as pending.
        const QString status = text(element[u"status"]);
        result.push_back({text(element[u"content"]), status == u"completed"     ? ChatTodo::Status::completed
                                                     : status == u"in_progress" ? ChatTodo::Status::inProgress
                                                                                : ChatTodo::Status::pending});
    }
    return result;
}

QString questionText(const JSON& question) {
    QStringList lines{text(question[u"question"])};
    for (const JSON& option : elements(question[u"options"]))
        if (auto label = optionalText(option[u"label"])) lines << QStringLiteral("- ") + *label;
    return lines.join(u'\n');
}

// Finds a subject for a tool makeTool has no branch for. The order of the keys decides: an input
// with both "command" and "path" yields the path, which stands earlier. Failing these, the first
// string member by name is used, even an empty one; input that is not an object yields nothing.
QString fallbackSubject(const std::optional<JSON>& input) {
    const JSON::Object* members = input ? input->object() : nullptr;
    if (!members) return {};
    static constexpr std::array<const char16_t*, 10> preferred{
        u"skill", u"description", u"query", u"url", u"file_path", u"path", u"command", u"to", u"name", u"prompt"};
    for (const char16_t* key : preferred) {
        const QString value = text((*input)[key]);
        if (!value.isEmpty()) return value;
    }
    // Members are held sorted by name.
    for (const auto& [name, value] : *members)
        if (auto string = value.string()) return *string;
    return {};
}

// Content may be one string or a list of blocks. Only text blocks count here; the caller gathers
// the images.
QString resultText(const std::optional<JSON>& content) {
    if (auto string = optionalText(content)) return *string;
    QStringList texts;
    for (const JSON& element : elements(content))
        if (text(element[u"type"]) == u"text") texts << text(element[u"text"]);
    return texts.join(u'\n');
}

// Any one of these signs is enough. The call has returned but its work goes on, so applyResult
// must not mark it done.
bool isBackgroundLaunch(const std::optional<JSON>& structured) {
    return text(member(structured, u"status")) == u"async_launched" || isTrue(member(structured, u"isAsync")) ||
           optionalText(member(structured, u"backgroundTaskId"));
}

// A missing or non-integer member reads as 0, so a damaged hunk still gets a header.
qint64 hunkNumber(const JSON& hunk, QStringView key) {
    const std::optional<JSON> value = hunk[key];
    return value ? value->integer().value_or(0) : 0;
}

// The lines are taken as they come, with no signs added, unlike in editDiff.
QString hunkDiff(const JSON& hunk) {
    QStringList lines{QStringLiteral("@@ -%1,%2 +%3,%4 @@")
                          .arg(hunkNumber(hunk, u"oldStart"))
                          .arg(hunkNumber(hunk, u"oldLines"))
                          .arg(hunkNumber(hunk, u"newStart"))
                          .arg(hunkNumber(hunk, u"newLines"))};
    for (const JSON& line : elements(hunk[u"lines"]))
        if (auto string = line.string()) lines << *string;
    return lines.join(u'\n');
}

QString patchDiff(const JSON::Array& hunks) {
    QStringList diffs;
    for (const JSON& hunk : hunks) diffs << hunkDiff(hunk);
    return diffs.join(u'\n');
}

// Runs after applyResult has set status and output, so what it finds here wins over them. Kinds
// without a case keep what they have.
void applyStructured(const JSON& structured, ChatTool& tool) {
    switch (tool.kind) {
    case ChatTool::Kind::edit:
    case ChatTool::Kind::write: {
        // A patch replaces the diff made from the call's input, since its hunks carry line
        // positions. Without one, only a "create" with content replaces the changes; otherwise
        // those from makeTool stay.
        const QString path = optionalText(structured[u"filePath"]).value_or(tool.subject);
        const JSON::Array& patch = elements(structured[u"structuredPatch"]);
        const std::optional<QString> content = optionalText(structured[u"content"]);
        if (!patch.empty())
            tool.changes = {ChatFileChange(path, ChatFileChange::Kind::update, patchDiff(patch))};
        else if (text(structured[u"type"]) == u"create" && content)
            tool.changes = {ChatFileChange::created(path, *content)};
        break;
    }
    case ChatTool::Kind::task: tool.agentID = optionalText(structured[u"agentId"]); break;
    case ChatTool::Kind::command:
        // When stdout is given, even a failed command's output is replaced by stdout followed by
        // stderr.
        if (optionalText(structured[u"stdout"]))
            tool.output = nonEmpty(ClaudeTranscript::truncatedOutput(
                nonBlankJoined({text(structured[u"stdout"]), text(structured[u"stderr"])})));
        // Overrides any status set before, done and failed included.
        if (isTrue(structured[u"interrupted"])) tool.status = ChatTool::Status::interrupted;
        break;
    default: break;
    }
}

std::optional<QString> trimmedTag(QStringView tag, const QString& text) {
    if (auto inner = taggedText(tag, text)) return inner->trimmed();
    return std::nullopt;
}

}  // namespace

namespace ClaudeTranscript {

QString truncatedOutput(const QString& output) {
    // Characters as the user sees them: a cut never splits a cluster.
    if (output.size() <= outputCap) return output;
    // A text has no more clusters than QChars, so only one past the cap in QChars needs this walk.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, output);
    qsizetype count = 0;
    while (clusters.toNextBoundary() >= 0) {
        // With 20001 plain letters the cut comes after 20000 and a line with an ellipsis follows.
        if (++count == outputCap) {
            const qsizetype cut = clusters.position();
            // Exactly 20000 clusters: nothing is left to cut, so no ellipsis is added.
            if (cut == output.size()) return output;
            return output.left(cut) + QStringLiteral("\n…");
        }
    }
    // Reached when the text is long in QChars but not in clusters: 15000 emoji of two QChars each
    // come back whole.
    return output;
}

// Builds the tool from the call alone, before any result is known. Names are matched exactly,
// apart from the "mcp__" prefix; an unknown name keeps the default kind and gets a subject from
// its input.
ChatTool makeTool(const JSON& block, const QString& fallbackID) {
    ChatTool tool;
    // Results and notifications look the tool up by this id. The fallback only gives the item an
    // id of its own.
    tool.id = optionalText(block[u"id"]).value_or(fallbackID);
    tool.name = optionalText(block[u"name"]).value_or(QStringLiteral("?"));
    const std::optional<JSON> input = block[u"input"];
    const auto field = [&](QStringView key) { return text(member(input, key)); };
    const auto optionalField = [&](QStringView key) { return optionalText(member(input, key)); };
    const QString& name = tool.name;
    using Kind = ChatTool::Kind;
    if (name == u"Bash") {
        tool.kind = Kind::command;
        tool.subject = field(u"command");
        tool.detail = optionalField(u"description");
    } else if (name == u"BashOutput" || name == u"KillShell" || name == u"KillBash") {
        tool.kind = Kind::command;
        // Prefers bash_id, then shell_id, then the tool's own name, so the subject is not left out
        // when neither is given.
        tool.subject = optionalField(u"bash_id").value_or(optionalField(u"shell_id").value_or(name));
    } else if (name == u"Read") {
        tool.kind = Kind::read;
        tool.subject = field(u"file_path");
    } else if (name == u"Edit" || name == u"MultiEdit") {
        tool.kind = Kind::edit;
        tool.subject = field(u"file_path");
        tool.changes = editChanges(name, input);
    } else if (name == u"NotebookEdit") {
        tool.kind = Kind::edit;
        tool.subject = field(u"notebook_path");
    } else if (name == u"Write") {
        tool.kind = Kind::write;
        tool.subject = field(u"file_path");
        // Shown as a new file until the result comes; applyStructured puts a patch in its place if
        // there is one.
        tool.changes = {ChatFileChange::created(tool.subject, field(u"content"))};
    } else if (name == u"Grep") {
        tool.kind = Kind::search;
        tool.subject = field(u"pattern");
        // The path wins when both are given; the glob is then not shown.
        tool.detail = optionalField(u"path") ? optionalField(u"path") : optionalField(u"glob");
    } else if (name == u"Glob") {
        tool.kind = Kind::findFiles;
        tool.subject = field(u"pattern");
        tool.detail = optionalField(u"path");
    } else if (name == u"WebFetch") {
        tool.kind = Kind::fetch;
        tool.subject = field(u"url");
    } else if (name == u"WebSearch") {
        tool.kind = Kind::webSearch;
        tool.subject = field(u"query");
    } else if (name == u"Task" || name == u"Agent") {
        tool.kind = Kind::task;
        tool.subject = field(u"description");
        tool.detail = optionalField(u"subagent_type");
        tool.body = optionalField(u"prompt");
    } else if (name == u"TodoWrite") {
        tool.kind = Kind::todo;
        tool.todos = todos(input);
        // The first item in progress becomes the subject; with none in progress it stays empty.
        for (const ChatTodo& todo : tool.todos)
            if (todo.status == ChatTodo::Status::inProgress) {
                tool.subject = todo.text;
                break;
            }
    } else if (name == u"AskUserQuestion") {
        tool.kind = Kind::question;
        const JSON::Array& questions = elements(member(input, u"questions"));
        QStringList texts;
        for (const JSON& question : questions) texts << questionText(question);
        // The subject shows only the first question, the body all of them with their options.
        if (!questions.empty()) tool.subject = text(questions.front()[u"question"]);
        tool.body = texts.join(u"\n\n");
    } else if (name == u"ExitPlanMode") {
        tool.kind = Kind::plan;
        tool.body = optionalField(u"plan");
        // Plans may open with blank lines, so the first line with content is taken.
        for (const QString& line : field(u"plan").split(u'\n'))
            if (!line.isEmpty()) {
                tool.subject = line;
                break;
            }
    } else if (name.startsWith(u"mcp__")) {
        tool.kind = Kind::mcp;
        const QStringList parts = name.split(QStringLiteral("__"));
        // The prefix ensures at least two parts. "mcp__files__read__all" gives detail "files" and
        // subject "read__all", the rest being joined again; "mcp__files" has no tool part, so the
        // whole name is the subject.
        tool.detail = parts[1];
        tool.subject = parts.size() == 2 ? name : parts.mid(2).join(u"__");
    } else {
        tool.subject = fallbackSubject(input);
    }
    return tool;
}

// Settles the status from the result block, then lets the structured result correct it. That order
// matters, since both write status and output.
ChatTool applyResult(const JSON& block, ChatTool tool, const std::optional<JSON>& structured,
                     std::vector<ChatImageRef> images) {
    tool.images = std::move(images);
    const QString result = resultText(block[u"content"]);
    if (isTrue(block[u"is_error"])) {
        // An error's kind is known only from its wording. The rejection phrases match anywhere and
        // in any case, the interruption only at the start and as written. Rejection is tested
        // first.
        const QString lower = result.toLower();
        if (lower.contains(u"doesn't want to proceed") || lower.contains(u"rejected") ||
            lower.contains(u"denied by the claude code auto mode classifier"))
            tool.status = ChatTool::Status::rejected;
        else if (result.startsWith(u"[Request interrupted"))
            tool.status = ChatTool::Status::interrupted;
        else
            tool.status = ChatTool::Status::failed;
        tool.output = nonEmpty(truncatedOutput(result));
    } else if (isBackgroundLaunch(structured)) {
        // Waits for its task notification.
        tool.status = ChatTool::Status::running;
        // The launch message is not the task's result. The output stays empty until
        // applyNotification, unless the structured result of a command brings stdout.
        tool.output.reset();
    } else {
        tool.status = ChatTool::Status::done;
        tool.output = nonEmpty(truncatedOutput(result));
    }
    if (structured && structured->object()) applyStructured(*structured, tool);
    return tool;
}

// A status not named here, or a missing one, counts as done.
ChatTool applyNotification(const QString& notification, ChatTool tool) {
    const QString status = trimmedTag(u"status", notification).value_or(QString());
    if (status == u"failed")
        tool.status = ChatTool::Status::failed;
    else if (status == u"killed" || status == u"stopped" || status == u"cancelled" || status == u"canceled")
        tool.status = ChatTool::Status::interrupted;
    else
        tool.status = ChatTool::Status::done;
    // The result is preferred to the summary; with neither, the output the tool already had stays.
    const QString result = trimmedTag(u"result", notification).value_or(QString());
    const QString summary = trimmedTag(u"summary", notification).value_or(QString());
    if (!result.isEmpty())
        tool.output = truncatedOutput(result);
    else if (!summary.isEmpty())
        tool.output = summary;
    return tool;
}

}  // namespace ClaudeTranscript
