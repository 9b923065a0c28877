/*
 * Turns a set of history filters into the arguments of a git log. The full list is built in one
 * place, and the paged form inserts its limits into that list, so both narrow the history alike. A
 * separate check tells whether the search text could also be a commit hash.
 */
#include "TolvaCore/Git/GitLogFilter.h"

#include "TolvaCore/Git/GitHistoryReader.h"

#include <algorithm>

QString GitLogFilter::rawValue(Since since) {
    switch (since) {
    case Since::day: return QStringLiteral("day");
    case Since::week: return QStringLiteral("week");
    case Since::month: return QStringLiteral("month");
    }
    Q_UNREACHABLE();
    return {};
}

// These are rolling windows counted back from now, not calendar units: a day is the last 24 hours
// and a month is 30 days.
QString GitLogFilter::argument(Since since) {
    switch (since) {
    case Since::day: return QStringLiteral("--since=24.hours");
    case Since::week: return QStringLiteral("--since=7.days");
    case Since::month: return QStringLiteral("--since=30.days");
    }
    Q_UNREACHABLE();
    return {};
}

namespace {
// Equals the number of entries the full list starts with, up to and including the format; adding
// or removing one there means changing this.
constexpr qsizetype pageArgumentsAt = 5;  // after the format
}

// A limit of 50 and a skip of 100 insert "-n 50 --skip 100" after the format. Appended at the end
// instead, they would follow "--" and be read as paths.
QStringList GitLogFilter::arguments(int skip, int limit) const {
    QStringList paged = arguments();
    paged.insert(pageArgumentsAt, QStringLiteral("-n"));
    paged.insert(pageArgumentsAt + 1, QString::number(limit));
    paged.insert(pageArgumentsAt + 2, QStringLiteral("--skip"));
    paged.insert(pageArgumentsAt + 3, QString::number(skip));
    return paged;
}

QStringList GitLogFilter::arguments() const {
    QStringList arguments = {QStringLiteral("log"), QStringLiteral("--no-color"), QStringLiteral("--no-show-signature"),
                             QStringLiteral("--decorate=full"), GitHistoryReader::logFormat};
    // Git follows renames for exactly one path, so this needs a non-empty path. With a path and no
    // following, --parents rewrites each commit's parents to ones that are listed, which keeps the
    // graph connected.
    if (follows)
        arguments << QStringLiteral("--follow");
    else
        arguments << QStringLiteral("--topo-order") << QStringLiteral("--parents");
    const QString trimmed = text.trimmed();
    // Both options apply to the text and the author alike: case is ignored, and "fix(ui)." is
    // searched as written, not as a pattern. When both are given, a commit has to match both.
    if (!trimmed.isEmpty() || author) arguments << QStringLiteral("-i") << QStringLiteral("-F");
    if (!trimmed.isEmpty()) arguments << QStringLiteral("--grep=") + trimmed;
    if (author) arguments << QStringLiteral("--author=") + *author;
    if (since) arguments << argument(*since);
    if (const auto* ref = std::get_if<Ref>(&branch))
        arguments << ref->revision;
    else if (std::holds_alternative<All>(branch))
        arguments << QStringLiteral("--branches") << QStringLiteral("--remotes") << QStringLiteral("--tags")
                  << QStringLiteral("HEAD");
    else
        arguments << QStringLiteral("HEAD");
    arguments << QStringLiteral("--");
    if (!path.isEmpty()) arguments << QStringLiteral(":(literal)") + path;
    return arguments;
}

std::optional<QString> GitLogFilter::trimmedText() const {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 4 || trimmed.size() > 64) return std::nullopt;
    // Full-width forms sit 0xFEE0 above ASCII, so U+FF11 becomes "1". The test then rejects other
    // letters: "beef" passes and "bean" doesn't.
    const auto isHexDigit = [](QChar c) {
        // Full-width digits and letters count as their ASCII forms.
        const char16_t unit = c.unicode() >= 0xFF10 && c.unicode() <= 0xFF5A ? c.unicode() - 0xFEE0 : c.unicode();
        return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
    };
    if (!std::all_of(trimmed.begin(), trimmed.end(), isHexDigit)) return std::nullopt;
    return trimmed;
}
