/*
 * Recognises the agent's input mode from the banner it prints near the bottom of the terminal, and
 * lists the modes to offer. detect rests on banner, which rests on chatScreenLines for the
 * non-blank lines.
 */
#include "TolvaCore/Chat/ChatInputMode.h"

namespace {

// Phrases are lower case with a straight apostrophe, the form banner brings the screen to. The
// first match in table order wins, not the lowest on screen.
const std::pair<const char*, ChatInputMode> phrases[] = {
    {"plan mode on", ChatInputMode::plan},           {"bypass permissions on", ChatInputMode::bypassPermissions},
    {"accept edits on", ChatInputMode::acceptEdits}, {"auto mode on", ChatInputMode::auto_},
    {"don't ask on", ChatInputMode::dontAsk},        {"manual mode on", ChatInputMode::manual},
};

}  // namespace

QString rawValue(ChatInputMode mode) {
    // Indexed by the enum's value, so the order must follow the declaration of ChatInputMode.
    static const char* const words[] = {"manual", "acceptEdits", "plan", "auto", "dontAsk", "bypassPermissions"};
    return QString::fromLatin1(words[int(mode)]);
}

std::vector<ChatInputMode> ChatInputModes::choices(std::optional<ChatInputMode> current,
                                                   const QSet<ChatInputMode>& seen) {
    std::vector<ChatInputMode> modes{ChatInputMode::manual, ChatInputMode::acceptEdits, ChatInputMode::plan,
                                     ChatInputMode::auto_};
    // bypassPermissions is offered once it is current or has been seen; dontAsk only while it is
    // current.
    if (current == ChatInputMode::bypassPermissions || seen.contains(ChatInputMode::bypassPermissions))
        modes.push_back(ChatInputMode::bypassPermissions);
    if (current == ChatInputMode::dontAsk) modes.push_back(ChatInputMode::dontAsk);
    return modes;
}

std::optional<std::pair<QString, ChatInputMode>> ChatInputModes::banner(const QString& screen) {
    const QStringList lines = chatScreenLines(screen);
    // Only the last four non-blank lines count, so the same words higher up in the conversation
    // are not taken for the banner.
    const QString bottom =
        lines.sliced(std::max<qsizetype>(0, lines.size() - 4)).join(u'\n').toLower().replace(u'\u2019', u'\'');
    for (const auto& [phrase, mode] : phrases)
        if (bottom.contains(QLatin1String(phrase))) return std::pair(QString::fromLatin1(phrase), mode);
    return std::nullopt;
}

std::optional<ChatInputMode> ChatInputModes::detect(const QString& screen) {
    const auto found = banner(screen);
    return found ? std::optional(found->second) : std::nullopt;
}

QStringList chatScreenLines(const QString& screen) {
    QStringList lines;
    qsizetype from = 0;
    const auto take = [&](qsizetype to) {
        qsizetype start = from, end = to;
        while (start < end && (screen[start] == u' ' || screen[start] == u'\t')) ++start;
        while (end > start && (screen[end - 1] == u' ' || screen[end - 1] == u'\t')) --end;
        if (end > start) lines << screen.sliced(start, end - start);
    };
    for (qsizetype i = 0; i < screen.size(); ++i) {
        // "a\r\nb" therefore stays one line, while "a\nb" gives two.
        if (screen[i] != u'\n' || (i > 0 && screen[i - 1] == u'\r')) continue;
        take(i);
        from = i + 1;
    }
    take(screen.size());
    return lines;
}
