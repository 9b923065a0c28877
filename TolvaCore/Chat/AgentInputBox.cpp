/*
 * Finds the text still sitting in an agent's input box by parsing the rows of its screen. The
 * screen is split into rows, then a parser chosen by agent locates the box by its rules or its
 * prompt glyph and strips glyph and indent. The unsent text is found by comparing that box with
 * the recent sends, ignoring white space because the box may break lines where the sends did not.
 */
#include "TolvaCore/Chat/AgentInputBox.h"

#include <QStringView>

#include <algorithm>

namespace {

// White space that is no line break: the space separators and the tab.
bool isHorizontal(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString horizontallyTrimmed(QStringView text) {
    qsizetype from = 0, to = text.size();
    while (from < to && isHorizontal(text[from])) ++from;
    while (to > from && isHorizontal(text[to - 1])) --to;
    return text.sliced(from, to - from).toString();
}

// The text after the glyph when the line, past its leading spaces, begins with it.
std::optional<QString> promptText(QStringView line, QChar glyph) {
    while (line.startsWith(u' ')) line = line.sliced(1);
    if (!line.startsWith(glyph)) return std::nullopt;
    return horizontallyTrimmed(line.sliced(1));
}

QString boxLine(QStringView line) { return horizontallyTrimmed(line.startsWith(u"  ") ? line.sliced(2) : line); }

bool isRule(QStringView line) {
    const QString trimmed = horizontallyTrimmed(line);
    // The minimum length keeps a short dash run in ordinary text from counting as a box edge.
    return trimmed.size() >= 10 && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c == u'\u2500'; });
}

std::optional<QStringList> claudeBox(const QList<QStringView>& lines) {
    std::vector<qsizetype> rules;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isRule(lines[i])) rules.push_back(i);
    if (rules.size() < 2) return std::nullopt;
    // The lowest two rules bound the box: with rules at rows 3, 10 and 14, rows 11 to 13 are read.
    // Adjacent rules leave no row and give none.
    const qsizetype from = rules[rules.size() - 2] + 1, to = rules.back();
    if (from >= to) return std::nullopt;
    const auto first = promptText(lines[from], u'\u276F');
    if (!first) return std::nullopt;
    QStringList box{*first};
    for (qsizetype i = from + 1; i < to; ++i) box << boxLine(lines[i]);
    return box;
}

std::optional<QStringList> codexBox(const QList<QStringView>& lines) {
    // Searched from the bottom, so the lowest prompt wins over earlier ones further up the screen.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const auto first = promptText(lines[i], u'\u203A');
        if (!first) continue;
        QStringList box{*first};
        for (qsizetype below = i + 1; below < lines.size(); ++below) {
            // A continuation row is indented by two spaces; a blank or unindented row ends the
            // box.
            if (!lines[below].startsWith(u"  ") || horizontallyTrimmed(lines[below]).isEmpty()) break;
            box << boxLine(lines[below]);
        }
        return box;
    }
    return std::nullopt;
}

QString withoutSpaces(QString text) {
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

}  // namespace

std::optional<QStringList> AgentInputBox::lines(const QString& screen, AgentKind agent) {
    const QList<QStringView> lines = QStringView(screen).split(u'\n');
    if (agent == AgentKind::claude) return claudeBox(lines);
    if (agent == AgentKind::codex) return codexBox(lines);
    return std::nullopt;
}

std::optional<QString> AgentInputBox::unsentText(const QString& screen, AgentKind agent, const QStringList& recent) {
    const auto box = lines(screen, agent);
    if (!box || recent.isEmpty()) return std::nullopt;
    const QString shown = withoutSpaces(box->join(QString()));
    if (shown.isEmpty()) return std::nullopt;
    // Longest run first: with sends "a" and "b c" and a box showing "bc", the run of two gives
    // "abc" and fails, then the last send alone matches and returns with its space intact.
    for (qsizetype n = recent.size(); n >= 1; --n) {
        const QStringList run = recent.sliced(recent.size() - n);
        if (withoutSpaces(run.join(QString())) == shown) return run.join(u'\n');
    }
    if (std::any_of(box->begin(), box->end(), [](const QString& line) { return line.contains(u"[Pasted text #"); }))
        return recent.back();
    return std::nullopt;
}
