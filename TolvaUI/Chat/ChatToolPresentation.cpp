/*
 * Turns a ChatTool's kind, subject and detail into the icon, words and code snippet of its step
 * line, and a list of tools into the symbol, phrases and counts of a group summary. Results depend
 * on the arguments and, for formatted numbers, on the locale. For a group, tools() picks the tools
 * out of the items, and its list can feed the summary functions; editingTools() narrows that list
 * for lineCounts(). The kind predicates at the top decide how kinds are grouped, so a new kind has
 * to be considered there as well as in the switches.
 */
#include "TolvaUI/Chat/ChatToolPresentation.h"

#include "TolvaCore/LocalizedText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ChatToolPresentation {

namespace {

using Kind = ChatTool::Kind;

bool isFileKind(Kind kind) { return kind == Kind::read || kind == Kind::edit || kind == Kind::write; }
bool isCommandKind(Kind kind) { return kind == Kind::command || kind == Kind::userShell; }
bool isEditKind(Kind kind) { return kind == Kind::edit || kind == Kind::write; }
bool isSearchKind(Kind kind) { return kind == Kind::search || kind == Kind::findFiles || kind == Kind::webSearch; }

// Empty lines are skipped: "\n\nls\npwd" gives "ls". A line of spaces still counts as a line, and
// a text with no lines gives a null string.
QString firstLine(const QString& text) {
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.front();
}

QString presentDetail(const ChatTool& tool) { return tool.detail.value_or(QString()); }

// Trailing slashes go first, or the section after the last one would be empty: "/src/app/" becomes
// "app". The size check leaves a lone "/" standing, which is then returned whole.
QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    if (path == QStringLiteral("/")) return path;
    return path.section(u'/', -1);
}

// Narrower than QString::trimmed(), which also removes line breaks and other white space. In a
// text of blanks alone start meets end, and the slice is empty.
QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.sliced(start, end - start);
}

}  // namespace

QString symbolName(Kind kind) {
    switch (kind) {
    case Kind::command: return QStringLiteral("terminal");
    case Kind::read: return QStringLiteral("doc.text");
    case Kind::edit: return QStringLiteral("pencil");
    case Kind::write: return QStringLiteral("doc.badge.plus");
    case Kind::search: return QStringLiteral("magnifyingglass");
    case Kind::findFiles: return QStringLiteral("folder");
    case Kind::fetch: return QStringLiteral("globe");
    case Kind::webSearch: return QStringLiteral("magnifyingglass.circle");
    case Kind::task: return QStringLiteral("person.2");
    case Kind::todo: return QStringLiteral("checklist");
    case Kind::question: return QStringLiteral("questionmark.bubble");
    case Kind::plan: return QStringLiteral("list.bullet.clipboard");
    case Kind::mcp: return QStringLiteral("puzzlepiece.extension");
    case Kind::userShell: return QStringLiteral("chevron.right.square");
    case Kind::other: break;
    }
    // Reached by the other kind. As the switch has no default, a compiler that checks enum
    // switches can warn about a kind without a case.
    return QStringLiteral("wrench.and.screwdriver");
}

QString verb(const ChatTool& tool) {
    switch (tool.kind) {
    case Kind::command: return QStringLiteral("Ran");
    case Kind::read: return QStringLiteral("Read");
    case Kind::edit: return QStringLiteral("Edited");
    case Kind::write: return QStringLiteral("Wrote");
    case Kind::search: return QStringLiteral("Searched");
    case Kind::findFiles: return QStringLiteral("Found Files");
    case Kind::fetch: return QStringLiteral("Fetched");
    case Kind::webSearch: return QStringLiteral("Searched the Web");
    case Kind::task: return QStringLiteral("Agent");
    case Kind::todo: return QStringLiteral("To-dos");
    case Kind::question: return QStringLiteral("Asked");
    case Kind::plan: return QStringLiteral("Plan");
    case Kind::userShell: return QStringLiteral("Shell");
    case Kind::mcp:
    case Kind::other: break;
    }
    return tool.name;
}

QString stepSubject(const ChatTool& tool) {
    const QString trimmed = tool.subject.trimmed();
    switch (tool.kind) {
    // The command text itself comes from stepMono(); this is its description, empty when there is
    // none.
    case Kind::command:
    case Kind::userShell: return presentDetail(tool);
    case Kind::read:
    case Kind::edit:
    case Kind::write:
        // Absolute and home paths are shortened, relative ones stay whole: "/src/app/main.cpp"
        // becomes "main.cpp", "app/main.cpp" is kept.
        if (trimmed.startsWith(u'/') || trimmed.startsWith(u'~')) return lastPathComponent(trimmed);
        return trimmed;
    // An empty detail counts as none, so the subject's first line takes its place.
    case Kind::task: return tool.detail && !tool.detail->isEmpty() ? *tool.detail : firstLine(trimmed);
    case Kind::todo: return {};
    default: return firstLine(trimmed);
    }
}

// No value means no snippet, which differs from an empty one: a command with an empty subject
// still returns a string. A web search has no snippet, unlike the other two searches.
std::optional<QString> stepMono(const ChatTool& tool) {
    if (isCommandKind(tool.kind)) return trimSpacesAndTabs(firstLine(tool.subject));
    if (tool.kind == Kind::search || tool.kind == Kind::findFiles) return tool.detail;
    return std::nullopt;
}

// A cut in the middle keeps both the start of a path and the file's extension in view.
Qt::TextElideMode truncation(Kind kind) { return isFileKind(kind) ? Qt::ElideMiddle : Qt::ElideRight; }

// A task can be opened even with nothing else to show. Optional texts have to be both present and
// non-empty to count.
bool hasDetails(const ChatTool& tool) {
    return (tool.output && !tool.output->isEmpty()) || !tool.changes.empty() || !tool.todos.empty() ||
           !tool.images.empty() || (tool.body && !tool.body->isEmpty()) || tool.subject.contains(u'\n') ||
           tool.kind == Kind::task;
}

QString thinkingPreview(const QString& text) {
    // The \r\n pair stands first in the alternation so that it matches as one break. Being static,
    // the pattern is built once.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    for (const QString& line : text.split(lineBreak)) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (!trimmed.isEmpty()) return trimmed;
    }
    return {};
}

std::vector<ChatTool> tools(const std::vector<ChatItem>& items) {
    std::vector<ChatTool> result;
    for (const ChatItem& item : items)
        if (const ChatTool* tool = item.tool()) result.push_back(*tool);
    return result;
}

std::optional<QString> summarySymbol(const std::vector<ChatTool>& tools) {
    // Tested before the size, so a running tool leaves the symbol empty even in a group of one.
    if (std::ranges::any_of(tools, [](const ChatTool& tool) { return tool.status == ChatTool::Status::running; }))
        return std::nullopt;
    if (tools.empty()) return QStringLiteral("sparkle");
    if (tools.size() == 1) return symbolName(tools.front().kind);
    return QStringLiteral("checkmark.circle");
}

// Edits and reads are tallied in two ways: distinct subjects for the phrase, calls for working out
// the rest. Three edits of one file and a fetch give "Edited 1 file" and, from 4 - 3, "1 other
// step"; subtracting the distinct files instead would give 3 other steps.
QStringList summaryPhrases(const std::vector<ChatTool>& tools) {
    QSet<QString> edited;
    QSet<QString> read;
    qint64 editTools = 0, commands = 0, readTools = 0, searches = 0;
    for (const ChatTool& tool : tools) {
        if (isEditKind(tool.kind)) {
            edited.insert(tool.subject);
            ++editTools;
        } else if (tool.kind == Kind::read) {
            read.insert(tool.subject);
            ++readTools;
        } else if (isCommandKind(tool.kind)) {
            ++commands;
        } else if (isSearchKind(tool.kind)) {
            ++searches;
        }
    }
    const qint64 others = qint64(tools.size()) - editTools - commands - readTools - searches;
    QStringList phrases;
    auto add = [&](qint64 count, const char* one, const char* many) {
        if (count > 0) phrases << LocalizedText::counted(count, QString::fromUtf8(one), QString::fromUtf8(many));
    };
    // The order of these calls is the order of the phrases.
    add(edited.size(), "Edited 1 file", "Edited %1 files");
    add(commands, "Ran 1 command", "Ran %1 commands");
    add(read.size(), "Read 1 file", "Read %1 files");
    add(searches, "1 search", "%1 searches");
    add(others, "1 other step", "%1 other steps");
    return phrases;
}

int failedCount(const std::vector<ChatTool>& tools) {
    return int(
        std::ranges::count_if(tools, [](const ChatTool& tool) { return tool.status == ChatTool::Status::failed; }));
}

std::vector<ChatTool> editingTools(const std::vector<ChatTool>& tools) {
    std::vector<ChatTool> result;
    std::ranges::copy_if(tools, std::back_inserter(result), [](const ChatTool& tool) { return isEditKind(tool.kind); });
    return result;
}

std::pair<qint64, qint64> lineCounts(const std::vector<ChatTool>& tools) {
    // The pair starts as (0, 0), which is also the answer for an empty list.
    std::pair<qint64, qint64> sum;
    for (const ChatTool& tool : tools) {
        const auto [added, removed] = tool.lineCounts();
        sum.first += added;
        sum.second += removed;
    }
    return sum;
}

QString duration(qint64 seconds) {
    // A negative duration reads as 0.
    seconds = std::max<qint64>(seconds, 0);
    const QLocale locale;
    // Hours are not wrapped into days: 90061 seconds give "25h 1m 1s".
    const std::pair<qint64, const char*> units[] = {
        {seconds / 3600, "h"}, {seconds / 60 % 60, "m"}, {seconds % 60, "s"}};
    QStringList parts;
    for (const auto& [value, unit] : units)
        if (value > 0) parts << locale.toString(value) + QString::fromLatin1(unit);
    // With every unit at 0 the list is empty, and "0s" stands in for it.
    return parts.isEmpty() ? locale.toString(0) + QStringLiteral("s") : parts.join(u' ');
}

}  // namespace ChatToolPresentation
