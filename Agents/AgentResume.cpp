/*
 * Builds the shell text typed into a terminal to resume a stored conversation or to start an
 * agent. command() first refuses ids that would be misread, then lets resumeWords() pick the
 * agent's own arguments, quotes them word by word and may put a cd in front. launchCommand() works
 * apart from that and takes the prompt by variable name, so no prompt text passes through the
 * quoting here.
 */
#include "Agents/AgentResume.h"

#include "TolvaCore/ProjectLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace AgentResume {
namespace {

// Counted in UTF-8 bytes, not characters; an id of exactly 512 bytes still passes.
constexpr qsizetype maxIDBytes = 512;

std::optional<QStringList> resumeWords(AgentKind agent, const QString& id) {
    switch (agent) {
    case AgentKind::claude: return QStringList{"claude", "--resume", id};
    case AgentKind::codex: return QStringList{"codex", "resume", id};
    case AgentKind::gemini: return std::nullopt;
    case AgentKind::cursor: return QStringList{"cursor-agent", "--resume", id};
    case AgentKind::copilot: return QStringList{"copilot", "--resume", id};
    case AgentKind::opencode: return QStringList{"opencode", "--session", id};
    case AgentKind::amp: return QStringList{"amp", "threads", "continue", id};
    case AgentKind::qwen: return QStringList{"qwen", "--resume", id};
    case AgentKind::kimi: return QStringList{"kimi", "--session", id};
    case AgentKind::droid: return QStringList{"droid", "--resume", id};
    case AgentKind::grok: return QStringList{"grok", "--resume", id};
    case AgentKind::qoder: return QStringList{"qodercli", "--resume", id};
    case AgentKind::codebuddy: return QStringList{"codebuddy", "--resume", id};
    }
    return std::nullopt;
}

// The same folder can be spelled with composed or decomposed accents, as macOS paths show;
// normalizing to form C makes both compare equal.
QString canonicalFolder(const QString& path) {
    return FolderPath::canonical(QUrl::fromLocalFile(path)).normalized(QString::NormalizationForm_C);
}

}  // namespace

std::optional<QString> command(const AgentConversation& conversation, const QString& sessionDirectory) {
    const QString& id = conversation.id;
    // Quoting cannot help against a leading dash: the shell strips the quotes and the agent would
    // still read the id as an option.
    if (id.isEmpty() || id.toUtf8().size() > maxIDBytes || id.startsWith(u'-') || hasControlCharacters(id))
        return std::nullopt;
    const auto words = resumeWords(conversation.agent, id);
    if (!words) return std::nullopt;
    QStringList quoted;
    for (const QString& word : *words) quoted << shellWord(word);
    const QString joined = quoted.join(u' ');
    // Only an absolute folder: a relative one would be taken from wherever the shell starts.
    const auto& directory = conversation.directory;
    // A missing, relative or vanished folder doesn't fail the resume; the command is then given
    // without cd. So is one that equals the session's own folder.
    if (!directory || !QDir::isAbsolutePath(*directory) || !QFileInfo(*directory).isDir() ||
        canonicalFolder(*directory) == canonicalFolder(sessionDirectory))
        return joined;
    return QStringLiteral("cd ") + shellWord(*directory) + QStringLiteral(" && ") + joined;
}

std::optional<QString> launchCommand(AgentKind agent, const std::optional<QString>& promptVariable) {
    QString command;
    if (agent == AgentKind::claude)
        command = QStringLiteral("claude");
    else if (agent == AgentKind::codex)
        command = QStringLiteral("codex --no-daemon");
    else
        return std::nullopt;
    // The double quotes keep the expanded prompt one word, blanks and quotes included. The name
    // itself goes in unquoted, so it must be a plain variable name.
    if (promptVariable) command += QStringLiteral(" \"$") + *promptVariable + u'"';
    return command;
}

QString shellWord(const QString& word) {
    if (word.isEmpty()) return QStringLiteral("''");
    if (!needsQuoting(word)) return word;
    QString escaped = word;
    // A single quote cannot be escaped inside single quotes, so it closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    return u'\'' + escaped.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

bool needsQuoting(const QString& word) {
    const QByteArray bytes = word.toUtf8();
    // Works on UTF-8 bytes, so any character outside ASCII gets quotes, as do a tilde, blanks and
    // the shell's special characters.
    return std::ranges::any_of(bytes, [](char c) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        return !plain && !QByteArrayView("-._/:@%+=").contains(c);
    });
}

bool hasControlCharacters(const QString& text) {
    for (const char32_t scalar : text.toUcs4())
        if (QChar::category(scalar) == QChar::Other_Control) return true;
    return false;
}

}  // namespace AgentResume
