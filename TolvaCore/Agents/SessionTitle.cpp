/*
 * Picks the text to show for a session and judges whether a terminal title says enough to be used.
 * resolve tries its sources in a fixed order and takes the first that holds text; the terminal
 * title must also pass isInformative once clean has removed its leading symbols. isInformative
 * compares by way of comparable, so case, bracketed parts and separators do not count.
 */
#include "TolvaCore/Agents/SessionTitle.h"

#include "TolvaCore/Agents/AgentText.h"
#include "TolvaCore/Agents/ClaudeHookEvent.h"
#include "TolvaCore/VisibleName.h"

#include <QDir>

namespace SessionTitle {

namespace {

using namespace Qt::Literals::StringLiterals;

// Variation selectors are matched by range because Unicode classes them as marks, not symbols.
// Without that, the U+FE0F that often follows an emoji would end the stripping early.
bool isSkippedAtStart(char32_t scalar) {
    const bool variationSelector = (scalar >= 0xFE00 && scalar <= 0xFE0F) || (scalar >= 0xE0100 && scalar <= 0xE01EF);
    return variationSelector || QChar::category(scalar) == QChar::Symbol_Other || QChar::isSpace(scalar);
}

bool isWordSeparator(QChar c) {
    return AgentText::isWhitespace(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u':' || c == u'\u00B7' ||
           c == u'|' || c == u'\u2026';
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString trimmed = AgentText::trimmed(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString withTilde(const QString& directory) {
    const QString home = QDir::homePath();
    if (directory == home) return u"~"_s;
    // The added slash keeps a sibling from matching: with home "/home/ab", "/home/ab/x" becomes
    // "~/x" but "/home/ab2" stays as it is.
    if (directory.startsWith(home + u'/')) return u'~' + directory.sliced(home.size());
    return directory;
}

// True for a program name followed by nothing but options, such as "--resume"; one plain word
// makes it false. The list must not be empty, since first() is called on it.
bool isBareCommandLine(const QStringList& words, AgentKind agent) {
    if (!programNames(agent).contains(words.first())) return false;
    return std::all_of(words.begin() + 1, words.end(), [](const QString& word) { return word.startsWith(u'-'); });
}

}  // namespace

const QSet<QString>& statusWords() {
    static const QSet<QString> words = {u"ready"_s,    u"idle"_s,    u"done"_s,           u"working"_s,
                                        u"thinking"_s, u"running"_s, u"action required"_s};
    return words;
}

QString clean(QStringView title) {
    qsizetype start = 0;
    while (start < title.size()) {
        // A symbol above U+FFFF takes two QChars, which must be joined to find its category and
        // skipped together. A lone surrogate is not a symbol, so it ends the loop.
        const bool pair =
            title[start].isHighSurrogate() && start + 1 < title.size() && title[start + 1].isLowSurrogate();
        const char32_t scalar = pair ? QChar::surrogateToUcs4(title[start], title[start + 1]) : title[start].unicode();
        if (!isSkippedAtStart(scalar)) break;
        start += pair ? 2 : 1;
    }
    return AgentText::trimmedBlanks(title.sliced(start));
}

std::optional<QString> resolve(const std::optional<QString>& name, const std::optional<QString>& agentTitle,
                               const std::optional<QString>& terminalTitle, const std::optional<QString>& prompt,
                               std::optional<AgentKind> agent, const std::optional<QString>& program,
                               const QString& directory) {
    // Blank text counts as missing here and below, so a name made of spaces falls through to the
    // next source.
    if (auto text = nonEmptyTrimmed(name)) return text;
    // Titles from agents and programs, and prompts, may hold marks that turn what follows
    // around: they show as what they are.
    if (auto text = nonEmptyTrimmed(agentTitle)) return visibleName(*text);
    if (terminalTitle) {
        const QString cleaned = AgentText::trimmed(clean(*terminalTitle));
        if (!cleaned.isEmpty() && isInformative(cleaned, agent, directory)) return visibleName(cleaned);
    }
    if (auto text = nonEmptyTrimmed(prompt)) return visibleName(*text);
    // The program is reached only when there is no agent.
    if (agent) return displayName(*agent);
    return nonEmptyTrimmed(program);
}

bool isInformative(const QString& title, std::optional<AgentKind> agent, const QString& directory) {
    if (title.isEmpty()) return false;
    // Matching at the end also catches a directory with something before it: in "/srv/app", the
    // title "zsh /srv/app" is rejected.
    if (!directory.isEmpty() && (title.endsWith(directory) || title.endsWith(withTilde(directory)))) return false;
    if (isLocation(title)) return false;
    // The remaining tests compare against the agent's names and states, so without an agent a
    // title like "ready" passes.
    if (!agent) return true;

    const QStringList words = ClaudeHookEvent::words(title.toLower());
    // A single word with a slash, such as "src/main", reads as a path.
    if (words.size() == 1 && title.contains(u'/')) return false;
    if (!words.isEmpty() && isBareCommandLine(words, *agent)) return false;

    const QString n = comparable(title);
    if (statusWords().contains(n)) return false;
    QStringList names = programNames(*agent);
    names << rawValue(*agent) << displayName(*agent);
    const QString d = comparable(directory == u"/" ? directory : AgentText::lastPathComponent(directory));
    for (const QString& name : names) {
        const QString m = comparable(name);
        if (n == m) return false;
        // The space makes the name match as a whole word. For the name "codex", "Codex:ready"
        // compares as "codex ready" and is rejected for the status word, as is "codex app" in
        // "/srv/app", while "codex fix login" is kept.
        if (!n.startsWith(m + u' ')) continue;
        const QString rest = n.sliced(m.size() + 1);
        if (statusWords().contains(rest) || (!d.isEmpty() && rest == d)) return false;
    }
    return true;
}

bool isLocation(QStringView text) {
    const QString trimmed = AgentText::trimmedBlanks(text);
    if (trimmed.startsWith(u'~') || trimmed.startsWith(u'/')) return true;
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon < 0) return false;
    const QStringView user = QStringView(trimmed).first(colon);
    // Only a prompt such as "user@host:~/src" should match, so the part before the colon needs an
    // @ and no blanks. "note: /tmp" fails for lack of the @.
    if (!user.contains(u'@') || std::any_of(user.begin(), user.end(), AgentText::isBlank)) return false;
    const QString path = AgentText::trimmedBlanks(QStringView(trimmed).sliced(colon + 1));
    return path.startsWith(u'~') || path.startsWith(u'/');
}

QString comparable(QStringView text) {
    const QString lowered = text.toString().toLower();
    QString outside;
    int depth = 0;
    for (QChar c : lowered) {
        if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            // Clamping at zero lets text after a stray closing bracket through; a negative depth
            // would drop it. An opening bracket that is never closed drops the rest, and both
            // bracket kinds share one count.
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            outside.append(c);
        }
    }
    return titleWords(outside).join(u' ');
}

QStringList titleWords(QStringView text) { return AgentText::split(text, isWordSeparator); }

}  // namespace SessionTitle
