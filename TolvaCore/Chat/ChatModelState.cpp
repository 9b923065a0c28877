/*
 * Finds which model and effort level an agent is using, and which levels a model offers. detect
 * reads the live terminal screen, recorded the transcript rows. Raw identifiers pass through
 * ChatModelName::displayName, and ClaudeEffort takes such a display name apart again with
 * familyAndVersion to choose levels, so the form "Family version" ties the two together.
 */
#include "TolvaCore/Chat/ChatModelState.h"

#include "TolvaCore/Chat/ChatInputMode.h"
#include "TolvaCore/Chat/TranscriptBatch.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Lacks xhigh; otherwise as ClaudeEffort::levels.
const QStringList reducedLevels = {"low", "medium", "high", "max"};

// A missing value and one that is not a string both come out as nothing.
std::optional<QString> stringOf(const std::optional<JSON>& value) { return value ? value->string() : std::nullopt; }

bool isNonEmptyObject(const std::optional<JSON>& value) {
    return value && value->object() && !value->object()->empty();
}

QString withoutColours(QString text) {
    static const QRegularExpression colours(QStringLiteral("\\x{1B}\\[[0-9;]*m"));
    return text.remove(colours);
}

// Strips tabs and Unicode space separators, no-break space included, but leaves line feeds.
QString horizontallyTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u'\t' || text[from].category() == QChar::Separator_Space)) ++from;
    while (to > from && (text[to - 1] == u'\t' || text[to - 1].category() == QChar::Separator_Space)) --to;
    return text.sliced(from, to - from);
}

QString capitalized(QString word) {
    if (!word.isEmpty()) word[0] = word[0].toUpper();
    return word;
}

// Takes the lowered identifier after "claude-". The first part with a letter is the family, and
// parts of one or two digits form the version, so a long date stamp is left out: "opus-4-6[1m]"
// gives "Opus 4.6 (1M)", and "3-5-sonnet-20241022" gives "Sonnet 3.5". Without a family the
// identifier comes back unchanged.
QString claudeDisplayName(const QString& identifier, QString rest) {
    QString suffix;
    if (rest.endsWith(u"[1m]")) {
        rest.chop(4);
        suffix = QStringLiteral(" (1M)");
    }
    const QStringList parts = rest.split(u'-', Qt::SkipEmptyParts);
    std::optional<QString> family;
    QStringList numbers;
    for (const QString& part : parts) {
        if (!family && std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetter(); })) family = part;
        if (part.size() <= 2 && std::all_of(part.begin(), part.end(), [](QChar c) { return c.isNumber(); }))
            numbers << part;
    }
    if (!family) return identifier;
    QString name = capitalized(*family);
    if (!numbers.isEmpty()) name += u' ' + numbers.mid(0, 2).join(u'.');
    return name + suffix;
}

}  // namespace

// Looks upwards from the bottom, through the last 4 non-blank lines for Codex and 8 for Claude, so
// the lowest match wins. Claude's line tells only the effort, which leaves the model an empty
// string.
std::optional<ChatModelState> ChatModelState::detect(const QString& screen, AgentKind agent) {
    if (agent != AgentKind::claude && agent != AgentKind::codex) return std::nullopt;
    static const QRegularExpression claude(
        QStringLiteral("(none|minimal|low|medium|high|xhigh|max|ultra) \u00B7 /effort"));
    static const QRegularExpression codex(
        QStringLiteral("^\\S+ (none|minimal|low|medium|high|xhigh|max|ultra) \u00B7 "));
    const QStringList lines = chatScreenLines(screen);
    const qsizetype kept = agent == AgentKind::codex ? 4 : 8;
    for (qsizetype i = lines.size() - 1; i >= std::max<qsizetype>(0, lines.size() - kept); --i) {
        const QRegularExpressionMatch match = (agent == AgentKind::claude ? claude : codex).match(lines[i]);
        if (!match.hasMatch()) continue;
        // The whole match is split at spaces: "gpt-5 high · " gives the model "gpt-5" and the
        // effort "high".
        const QStringList words = match.captured().split(u' ', Qt::SkipEmptyParts);
        if (agent == AgentKind::claude) return ChatModelState{QString(), words.value(0)};
        return ChatModelState{words.value(0), words.value(1)};
    }
    return std::nullopt;
}

// Walks from the newest row to the oldest and stops once both model and effort are decided; for
// each the newest source wins. Without a model the result is nothing, even if an effort was found.
std::optional<ChatModelState> ChatModelState::recorded(const std::vector<TranscriptRow>& rows) {
    std::optional<QString> model;
    bool settled = false;
    std::optional<QString> effort;
    // Settled is not the same as known: a newest reply that names no effort settles it as unknown,
    // and older rows can no longer fill in a stale level.
    const auto settle = [&](std::optional<QString> value) {
        if (settled) return;
        settled = true;
        effort = std::move(value);
    };
    for (auto row = rows.rbegin(); row != rows.rend() && !(model && settled); ++row) {
        const JSON& value = row->row;
        if (!value.object() || value.object()->empty()) continue;
        const auto type = stringOf(value[u"type"]);
        if (!type) continue;
        if (*type == u"assistant") {
            const auto message = value[u"message"];
            if (!isNonEmptyObject(message)) continue;
            const auto name = stringOf((*message)[u"model"]);
            // A name in angle brackets is no model identifier, so the row decides neither model
            // nor effort.
            if (!name || name->startsWith(u'<')) continue;
            if (!model) model = ChatModelName::displayName(*name);
            settle(stringOf(value[u"effort"]));
        } else if (*type == u"user" || *type == u"system") {
            const auto output = ChatModelName::localCommandOutput(value);
            if (!output) continue;
            if (const auto set = ChatModelName::modelCommandResult(*output)) {
                if (!model) model = set->first;
                // A model command that mentions no effort leaves it open for older rows to decide.
                if (set->second) settle(set->second);
            } else if (!settled) {
                if (const auto word = ChatModelName::effortCommandResult(*output)) settle(word);
            }
        } else if (*type == u"event_msg") {
            const auto payload = value[u"payload"];
            if (!isNonEmptyObject(payload) || stringOf((*payload)[u"type"]) != u"thread_settings_applied") continue;
            const auto settings = (*payload)[u"thread_settings"];
            if (!isNonEmptyObject(settings)) continue;
            const auto name = stringOf((*settings)[u"model"]);
            if (!name) continue;
            if (!model) model = ChatModelName::displayName(*name);
            settle(stringOf((*settings)[u"reasoning_effort"]));
        }
    }
    if (!model) return std::nullopt;
    // Resolved only after the walk, because the default depends on the model and the effort
    // command may be met before the row that names it.
    if (effort == u"auto") effort = ClaudeEffort::defaultLevel(*model);
    return ChatModelState{*model, effort};
}

const QStringList& ClaudeEffort::levels() {
    // In ascending order, which closest relies on.
    static const QStringList levels = {"low", "medium", "high", "xhigh", "max"};
    return levels;
}

// Steps down from the wanted level to the first one offered: "xhigh" against low, medium, high and
// max gives "high". A word outside the levels, or one with nothing offered at or below it, gives
// nothing.
std::optional<QString> ClaudeEffort::closest(const std::optional<QString>& word, const QStringList& offered) {
    if (!word) return std::nullopt;
    for (qsizetype i = levels().indexOf(*word); i >= 0; --i)
        if (offered.contains(levels()[i])) return levels()[i];
    return std::nullopt;
}

QStringList ClaudeEffort::available(const QString& model) {
    const auto parsed = ChatModelName::familyAndVersion(model);
    // A name that cannot be taken apart gets every level, as does an unfamiliar family below.
    if (!parsed) return levels();
    const auto& [family, version] = *parsed;
    // Every level from the full version on, the reduced list from the reduced version on, none
    // below. Opus 4.7 thus gets all five, 4.6 gets four without xhigh, and 4.5 an empty list.
    const auto tiered = [&](double full, std::optional<double> reduced) {
        if (version >= full) return levels();
        if (reduced && version >= *reduced) return reducedLevels;
        return QStringList();
    };
    if (family == u"opus") return tiered(4.7, 4.6);
    if (family == u"sonnet") return tiered(5, 4.6);
    if (family == u"haiku") return tiered(5.5, std::nullopt);
    return levels();
}

std::optional<QString> ClaudeEffort::defaultLevel(const QString& model) {
    // A model that offers no levels has no default either.
    if (available(model).isEmpty()) return std::nullopt;
    const auto parsed = ChatModelName::familyAndVersion(model);
    if (!parsed) return QStringLiteral("high");
    const auto& [family, version] = *parsed;
    // Exact comparison works here: the version was parsed from text such as "5.5" and gives the
    // same double as the literal.
    if (version == 5.5 && (family == u"opus" || family == u"sonnet" || family == u"haiku"))
        return QStringLiteral("medium");
    if (family == u"opus" && version == 4.7) return QStringLiteral("xhigh");
    return QStringLiteral("high");
}

// Uses the first two words and ignores the rest, so "Opus 4.6 (1M)" gives "opus" and 4.6. A lone
// word, or a second word that is not a finite number, gives nothing.
std::optional<std::pair<QString, double>> ChatModelName::familyAndVersion(const QString& name) {
    const QStringList pieces = name.toLower().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return std::nullopt;
    bool ok = false;
    const double version = pieces[1].toDouble(&ok);
    if (!ok || !std::isfinite(version)) return std::nullopt;
    return std::pair(pieces[0], version);
}

QString ChatModelName::displayName(const QString& identifier) {
    const QString lowered = identifier.toLower();
    if (lowered.startsWith(u"claude-")) return claudeDisplayName(identifier, lowered.sliced(7));
    if (lowered.startsWith(u"gpt-")) {
        // "gpt-5-codex" becomes "GPT-5 Codex"; a bare "gpt-" is returned as it is.
        const QStringList parts = lowered.sliced(4).split(u'-', Qt::SkipEmptyParts);
        if (parts.isEmpty()) return identifier;
        QStringList words{QStringLiteral("GPT-") + parts[0]};
        for (const QString& part : parts.sliced(1)) words << capitalized(part);
        return words.join(u' ');
    }
    return identifier;
}

// Gives the text of a row that carries a local command's output, marker tag included. System rows
// hold it in content directly, other rows in the message's content, either as a string or as an
// array whose text parts are joined by line feeds.
std::optional<QString> ChatModelName::localCommandOutput(const JSON& row) {
    static const QString marker = QStringLiteral("<local-command-stdout>");
    if (!row.object() || row.object()->empty()) return std::nullopt;
    if (stringOf(row[u"type"]) == u"system") {
        const auto content = stringOf(row[u"content"]);
        if (stringOf(row[u"subtype"]) == u"local_command" && content && content->contains(marker)) return content;
        return std::nullopt;
    }
    const auto message = row[u"message"];
    const auto content = message ? (*message)[u"content"] : std::nullopt;
    if (!content) return std::nullopt;
    std::optional<QString> text = content->string();
    if (const JSON::Array* elements = content->array()) {
        QStringList texts;
        for (const JSON& element : *elements)
            if (const auto part = element.object() ? stringOf(element[u"text"]) : std::nullopt) texts << *part;
        text = texts.join(u'\n');
    }
    return text && text->contains(marker) ? text : std::nullopt;
}

std::optional<std::pair<QString, std::optional<QString>>> ChatModelName::modelCommandResult(const QString& output) {
    // An escape character may also be spelled out as text, which the colour pattern does not
    // match. Removing that spelling leaves a bare [1m or [22m, which is taken off the name below.
    const QString cleaned = withoutColours(output).remove(QStringLiteral("\\u{1B}"));
    static const QString lead = QStringLiteral("Set model to ");
    const qsizetype at = cleaned.indexOf(lead);
    if (at < 0) return std::nullopt;
    const QString rest = cleaned.sliced(at + lead.size());
    QString name;
    // A name in backquotes is taken as it stands. Without a closing backquote the plain form below
    // applies.
    if (const qsizetype close = rest.indexOf(u'`', 1); rest.startsWith(u'`') && close > 0) {
        name = rest.sliced(1, close - 1);
    } else {
        // The name ends at the line's end or at the "<" of the closing tag. "Opus 4.6 and saved"
        // is then cut to "Opus 4.6".
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != u'\n' && rest[end] != u'<') ++end;
        QString line = rest.first(end);
        if (const qsizetype saved = line.indexOf(QStringLiteral(" and saved")); saved >= 0) line.truncate(saved);
        name = horizontallyTrimmed(line.remove(QStringLiteral("[1m")).remove(QStringLiteral("[22m")));
    }
    if (name.isEmpty()) return std::nullopt;
    static const QRegularExpression effortWord(QStringLiteral("`(low|medium|high|xhigh|max)` effort"));
    const QRegularExpressionMatch match = effortWord.match(cleaned);
    // The effort may stand anywhere in the output and is often absent, which the caller must tell
    // apart from a level.
    return std::pair(name, match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt);
}

std::optional<QString> ChatModelName::effortCommandResult(const QString& output) {
    static const QRegularExpression set(QStringLiteral("Set effort level to (low|medium|high|xhigh|max|auto)\\b"));
    const QRegularExpressionMatch match = set.match(withoutColours(output));
    if (!match.hasMatch()) return std::nullopt;
    // The level is the last word of the match. It can be "auto", which recorded turns into the
    // model's default.
    return match.captured().split(u' ').last();
}
