/*
 * Drives completion of slash commands and file paths at the end of a chat draft. word() decides
 * whether the last word can be completed and as which kind, ranked() filters and orders candidates
 * by its query, and applied() writes the chosen one back into the draft. word() and applied()
 * share one definition of where the last word starts, so the text replaced is the text that was
 * queried.
 */
#include "TolvaCore/Chat/ChatCompletion.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString text(const char* english) { return QCoreApplication::translate("ChatCompletion", english); }

ChatCompletion command(const char* name, const char* detail, bool opensPanel) {
    return {ChatCompletion::Kind::command, QString::fromLatin1(name), text(detail), opensPanel};
}

// Gives the draft's size when it ends in white space, and 0 when it holds a single word.
qsizetype lastWordStart(const QString& draft) {
    qsizetype start = draft.size();
    while (start > 0 && !draft[start - 1].isSpace()) --start;
    return start;
}

// 0 for a prefix, 1 for a substring, 2 for the characters in order; none otherwise.
std::optional<int> rank(const QString& name, const QString& query) {
    if (name.startsWith(query)) return 0;
    if (name.contains(query)) return 1;
    qsizetype from = 0;
    for (QChar c : query) {
        const qsizetype found = name.indexOf(c, from);
        if (found < 0) return std::nullopt;
        // Moving past the match makes repeated characters need repeated matches: "srv" fits
        // "security-review" at 0, 4 and 11, but "cc" does not fit "clear".
        from = found + 1;
    }
    return 2;
}

// Strips the outer slashes so that "/clear" is matched as "clear" and "src/" as "src"; inner
// slashes stay. The lower case pairs with the lowered query in ranked().
QString nameOf(const ChatCompletion& completion) {
    qsizetype from = 0, to = completion.text.size();
    while (from < to && completion.text[from] == u'/') ++from;
    while (to > from && completion.text[to - 1] == u'/') --to;
    return completion.text.sliced(from, to - from).toLower();
}

}  // namespace

std::vector<ChatCompletion> ChatCompletion::commands(AgentKind agent) {
    if (agent == AgentKind::claude)
        return {
            command("/clear", "Start a new conversation", false),
            command("/compact", "Summarize the conversation to free up context", false),
            command("/context", "Show what's using the context window", false),
            command("/cost", "Show this session's cost", false),
            command("/init", "Write a CLAUDE.md for this project", false),
            command("/review", "Review a pull request", false),
            command("/security-review", "Check pending changes for security issues", false),
            command("/model", "Choose the model", true),
            command("/resume", "Resume an earlier conversation", true),
            command("/rewind", "Go back to an earlier point", true),
            command("/memory", "Edit memory files", true),
            command("/permissions", "Manage permissions", true),
            command("/mcp", "Manage MCP servers", true),
            command("/agents", "Manage subagents", true),
            command("/config", "Open settings", true),
            command("/status", "Show status", true),
            command("/usage", "Show plan usage", true),
        };
    if (agent == AgentKind::codex)
        return {
            // The panel flag belongs to the agent's entry, not the command name: "/review" opens
            // one here but not in the Claude list.
            command("/new", "Start a new conversation", false),
            command("/compact", "Summarize the conversation to free up context", false),
            command("/init", "Write an AGENTS.md for this project", false),
            command("/review", "Review changes", true),
            command("/diff", "Show the diff", true),
            command("/model", "Choose the model", true),
            command("/approvals", "Choose what needs approval", true),
            command("/status", "Show status", true),
            command("/mcp", "Show MCP servers", true),
        };
    return {};
}

std::optional<ChatCompletion::Word> ChatCompletion::word(const QString& draft) {
    if (draft.isEmpty() || draft.back().isSpace()) return std::nullopt;
    const qsizetype start = lastWordStart(draft);
    const QString word = draft.sliced(start);
    // "fix @src/ma" gives the file query "src/ma"; a lone "@" gives an empty query, for which
    // ranked() keeps the whole list.
    if (word.startsWith(u'@')) return Word{Kind::file, word.sliced(1)};
    // A command must be the whole draft so far, and a second slash rules it out, so "/usr/bin" is
    // not taken for one.
    if (word.startsWith(u'/') && start == 0 && !word.sliced(1).contains(u'/'))
        return Word{Kind::command, word.sliced(1)};
    return std::nullopt;
}

std::vector<ChatCompletion> ChatCompletion::ranked(const std::vector<ChatCompletion>& completions,
                                                   const QString& query) {
    const QString lowered = query.toLower();
    if (lowered.isEmpty()) return completions;
    struct Ranked {
        int rank;
        qsizetype length;
        // Points into the caller's list, which stays unchanged during the call, so completions are
        // copied just once, into the result.
        const ChatCompletion* completion;
    };
    std::vector<Ranked> kept;
    for (const ChatCompletion& completion : completions) {
        const QString name = nameOf(completion);
        if (const auto found = rank(name, lowered)) kept.push_back({*found, name.size(), &completion});
    }
    // Stability keeps the given order on ties: "co" on the Claude commands gives cost, config,
    // compact, context, the last two both seven long.
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) {
        return std::pair(a.rank, a.length) < std::pair(b.rank, b.length);
    });
    std::vector<ChatCompletion> result;
    for (const Ranked& each : kept) result.push_back(*each.completion);
    return result;
}

QString ChatCompletion::applied(const QString& draft) const {
    QString result = draft.first(lastWordStart(draft));
    // A command's text carries its own "/", while a path lacks the "@" that was typed.
    if (kind == Kind::file) result += u'@';
    result += text;
    // No space after a folder, so the draft still ends in a word that can be completed further:
    // "see @sr" becomes "see @src/".
    if (!isFolder()) result += u' ';
    return result;
}
