/*
 * Turns a project search into the argument list of one `git grep` run and reads that run's output
 * back into matches. The comma-separated path fields pass through patterns, globs and pathspecs
 * before arguments appends them, while the output bytes go to parse. The flags set in arguments
 * fix the record layout that parse splits on, so the two have to change together. No state is kept
 * between calls.
 */
#include "TolvaCore/Search/GitGrep.h"

#include <utility>

namespace GitGrep {
namespace {

bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// Line breaks at the ends stay, unlike with QString::trimmed.
QString trimmedHorizontally(QStringView text) {
    while (!text.isEmpty() && isHorizontalSpace(text.front())) text = text.mid(1);
    while (!text.isEmpty() && isHorizontalSpace(text.back())) text.chop(1);
    return text.toString();
}

// An optional sign and at least one digit, within 64 bits.
std::optional<qint64> lineNumber(QByteArrayView digits) {
    const qsizetype from = digits.startsWith('+') || digits.startsWith('-') ? 1 : 0;
    if (digits.size() == from) return std::nullopt;
    for (qsizetype i = from; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    // The characters are already checked, so the conversion fails only for a value beyond 64 bits,
    // such as 9223372036854775808.
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

QStringList arguments(const Options& options, bool untracked) {
    // With -n and -z each match comes out as path, NUL, line number, NUL, text, line feed, and the
    // path is printed verbatim; parse relies on both. -I leaves out binary files.
    QStringList arguments{QStringLiteral("grep"),       QStringLiteral("-n"),
                          QStringLiteral("-z"),         QStringLiteral("-I"),
                          QStringLiteral("--no-color"), QStringLiteral("--max-count=%1").arg(maxCountPerFile)};
    // --no-index lets git search a folder that is no repository; there --exclude-standard is
    // needed to honour the ignore files, which --untracked does by default.
    if (untracked)
        arguments << QStringLiteral("--untracked");
    else
        arguments << QStringLiteral("--no-index") << QStringLiteral("--exclude-standard");
    if (!options.matchCase) arguments << QStringLiteral("-i");
    if (options.wholeWord) arguments << QStringLiteral("-w");
    arguments << (options.regex ? QStringLiteral("-E") : QStringLiteral("-F"));
    // -e keeps a query that begins with a dash from being read as an option, and -- marks what
    // follows as paths.
    arguments << QStringLiteral("-e") << options.query << QStringLiteral("--");
    return arguments + pathspecs(options.include, options.exclude);
}

Parsed parse(QByteArrayView output, int limit) {
    Parsed parsed;
    // A path may hold line feeds: a line without a NUL starts the next record's path.
    QByteArray pathStart;
    for (qsizetype start = 0; start < output.size();) {
        qsizetype end = output.indexOf('\n', start);
        if (end < 0) end = output.size();
        const QByteArrayView record = output.sliced(start, end - start);
        start = end + 1;
        const qsizetype pathEnd = record.indexOf('\0');
        if (pathEnd < 0) {
            // Puts back the line feed the split removed: "a", then "b.txt" NUL "3" NUL "x", gives
            // the path "a\nb.txt".
            pathStart += record.toByteArray() + '\n';
            continue;
        }
        // The exchange empties pathStart even if this record is skipped below, so its pieces
        // cannot leak into the next path.
        const QByteArray path = std::exchange(pathStart, QByteArray()) + record.first(pathEnd).toByteArray();
        const qsizetype numberEnd = record.indexOf('\0', pathEnd + 1);
        if (numberEnd < 0) continue;
        const std::optional<qint64> line = lineNumber(record.sliced(pathEnd + 1, numberEnd - pathEnd - 1));
        if (!line) continue;
        // Checked only once a record has proved readable, so exactly limit matches leave truncated
        // false. A negative limit counts as 0.
        if (parsed.matches.size() >= std::size_t(std::max(limit, 0))) {
            parsed.truncated = true;
            return parsed;
        }
        QString text = QString::fromUtf8(record.sliced(numberEnd + 1));
        // Files with CRLF line ends leave a carriage return before the line feed.
        if (text.endsWith(u'\r')) text.chop(1);
        parsed.matches.push_back({QString::fromUtf8(path), *line, std::move(text)});
    }
    return parsed;
}

QStringList patterns(const QString& text) {
    QStringList found;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        QString trimmed = trimmedHorizontally(piece);
        if (!trimmed.isEmpty()) found << std::move(trimmed);
    }
    return found;
}

QStringList globs(const QString& given) {
    QString pattern = given;
    bool anchored = true;
    if (pattern.startsWith(QStringLiteral("./")))
        pattern.remove(0, 2);
    else if (pattern.startsWith(u'/'))
        pattern.remove(0, 1);
    else
        anchored = false;
    if (pattern.endsWith(u'/')) pattern += QStringLiteral("**");
    if (pattern.isEmpty()) return {};
    const QString base =
        anchored || pattern.startsWith(QStringLiteral("**")) ? pattern : QStringLiteral("**/") + pattern;
    // A plain name may be a file or a folder, so it needs a second glob for the folder's contents.
    if (pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[')) return {base};
    return {base, base + QStringLiteral("/**")};
}

// With excludes alone, git starts from all files and takes the excluded ones away.
QStringList pathspecs(const QString& include, const QString& exclude) {
    QStringList specs;
    for (const QString& pattern : patterns(include))
        for (const QString& glob : globs(pattern)) specs << QStringLiteral(":(glob)") + glob;
    for (const QString& pattern : patterns(exclude))
        for (const QString& glob : globs(pattern)) specs << QStringLiteral(":(exclude,glob)") + glob;
    return specs;
}

}  // namespace GitGrep

size_t qHash(const GitGrep::Options& options, size_t seed) {
    return qHashMulti(seed, options.query, options.matchCase, options.wholeWord, options.regex, options.include,
                      options.exclude);
}

size_t qHash(const GitGrep::Match& match, size_t seed) { return qHashMulti(seed, match.path, match.line, match.text); }
