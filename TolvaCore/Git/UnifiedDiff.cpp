/*
 * Turns the text git prints for a diff into one FileDiff per changed file, in a single pass that
 * keeps only the current file and its two running line numbers. A "diff --git " line closes the
 * file before it and opens the next; the header lines that follow settle its paths, and a hunk
 * header sets the numbers that the lines below it count on from. Path helpers undo git's quoting
 * before the "a/" and "b/" prefixes are dropped. A line that fits no rule is passed over, so
 * parsing never fails as a whole.
 */
#include "TolvaCore/Git/UnifiedDiff.h"

#include <QHashFunctions>

#include <algorithm>

// Context lines and hunk headers count on neither side, so the two numbers needn't add up to the
// size of `lines`.
std::pair<int, int> FileDiff::counts() const {
    int added = 0, removed = 0;
    for (const DiffLine& line : lines) {
        if (line.kind == DiffLine::Kind::added) ++added;
        if (line.kind == DiffLine::Kind::removed) ++removed;
    }
    return {added, removed};
}

// An absent number hashes as -1, which no parsed line carries since numbering starts at 1 or
// above. The fields are the ones equality compares, so equal lines hash alike.
size_t qHash(const DiffLine& line, size_t seed) {
    return qHashMulti(seed, int(line.kind), line.oldLine.value_or(-1), line.newLine.value_or(-1), line.text);
}

namespace UnifiedDiff {
namespace {

// A path as git writes it in a header: C-quoted ("a/x\ty") when it holds a control
// character, a quote or a backslash, else as it is.
QString unquoted(QStringView path) {
    if (path.size() < 2 || !path.startsWith(u'"') || !path.endsWith(u'"')) return path.toString();
    // The escapes stand for bytes, not characters, so the path is rebuilt as UTF-8 and decoded
    // once at the end: "\303\251" becomes the two bytes C3 A9 and only then one "é".
    const QByteArray raw = path.mid(1, path.size() - 2).toUtf8();
    QByteArray bytes;
    for (qsizetype at = 0; at < raw.size(); ++at) {
        // A lone backslash at the very end has nothing to escape and is kept as a character.
        if (raw[at] != '\\' || at + 1 == raw.size()) {
            bytes += raw[at];
            continue;
        }
        const char escaped = raw[++at];
        switch (escaped) {
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 't': bytes += '\t'; break;
        case 'n': bytes += '\n'; break;
        case 'v': bytes += '\v'; break;
        case 'f': bytes += '\f'; break;
        case 'r': bytes += '\r'; break;
        default:
            // Three octal digits make one byte. The first may be 3 at most, as \377 is already
            // 255, the largest value a byte holds.
            if (escaped >= '0' && escaped <= '3' && at + 2 < raw.size() && raw[at + 1] >= '0' && raw[at + 1] <= '7' &&
                raw[at + 2] >= '0' && raw[at + 2] <= '7') {
                bytes += char(((escaped - '0') << 6) | ((raw[at + 1] - '0') << 3) | (raw[at + 2] - '0'));
                at += 2;
            } else {
                bytes += escaped;  // '"' and '\\' stand for themselves
            }
        }
    }
    return QString::fromUtf8(bytes);
}

// The index just after the closing quote of the quoted path the text starts with.
qsizetype quotedEnd(QStringView text) {
    // Starts after the opening quote and steps over the character behind each backslash, so an
    // escaped quote doesn't end the path. Gives -1 when the quote is never closed.
    for (qsizetype at = 1; at < text.size(); ++at) {
        if (text[at] == u'\\')
            ++at;
        else if (text[at] == u'"')
            return at + 1;
    }
    return -1;
}

// The old and new paths of a "diff --git " line. Unquoted paths split at the first " b/";
// the "--- " and "+++ " lines correct a wrong split.
std::optional<std::pair<QString, QString>> gitLinePaths(QStringView rest) {
    // `split` is the index of the space between the two paths: for "a/x b/x" it is 3, so the left
    // part is "a/x" and the right part starts at 4. When only the new path is quoted, its opening
    // quote stands between the space and "b/", hence the second pattern.
    qsizetype split = -1;
    if (rest.startsWith(u'"'))
        split = quotedEnd(rest);
    else
        split = rest.indexOf(rest.endsWith(u'"') ? QStringView(u" \"b/") : QStringView(u" b/"));
    if (split < 0 || split >= rest.size()) return std::nullopt;
    const QString oldPath = unquoted(rest.left(split)), newPath = unquoted(rest.mid(split + 1));
    if (!oldPath.startsWith(u"a/") || !newPath.startsWith(u"b/")) return std::nullopt;
    return std::pair(oldPath.mid(2), newPath.mid(2));
}

// The path of a "--- " or "+++ " line: one final tab dropped, /dev/null for none.
std::optional<QString> headerPath(QStringView rest, QStringView prefix) {
    // Git ends the name with a tab when the path holds a space; the tab isn't part of the path. It
    // goes first, so that the test for a closing quote sees the quote last.
    if (rest.endsWith(u'\t')) rest.chop(1);
    if (rest == u"/dev/null") return std::nullopt;
    QString path = unquoted(rest);
    if (path.startsWith(prefix)) path.remove(0, prefix.size());
    return path;
}

// Reads the start from a piece such as "-12,3": the sign goes, then the part before the comma
// gives 12. A piece without a count, such as "-12", works the same way.
std::optional<int> startNumber(QStringView piece) {
    piece = piece.mid(1);
    while (piece.startsWith(u',')) piece = piece.mid(1);
    const qsizetype comma = piece.indexOf(u',');
    if (comma >= 0) piece = piece.left(comma);
    bool ok = false;
    const int value = piece.toInt(&ok);
    if (!ok || piece.isEmpty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::pair<int, int>> hunkHeader(QStringView line) {
    // Only the first three space-separated pieces matter; the closing "@@" and any text git adds
    // behind it are not looked at. A combined diff's "@@@ -1,2 -1,2 +1,3 @@@" is refused, because
    // its third piece starts with a minus.
    QStringView pieces[3];
    int found = 0;
    for (qsizetype at = 0; at < line.size() && found < 3;) {
        if (line[at] == u' ') {
            ++at;
            continue;
        }
        qsizetype end = line.indexOf(u' ', at);
        if (end < 0) end = line.size();
        pieces[found++] = line.mid(at, end - at);
        at = end;
    }
    if (found < 3 || !pieces[1].startsWith(u'-') || !pieces[2].startsWith(u'+')) return std::nullopt;
    const std::optional<int> oldStart = startNumber(pieces[1]), newStart = startNumber(pieces[2]);
    if (!oldStart || !newStart) return std::nullopt;
    // Git prints a start of 0 for a side without lines, as in "@@ -0,0 +1,3 @@", which gives 1 and
    // 1 here.
    return std::pair(std::max(*oldStart, 1), std::max(*newStart, 1));
}

std::vector<FileDiff> parse(QStringView text) {
    std::vector<FileDiff> files;
    std::optional<FileDiff> current;
    bool inHunk = false;
    int oldLine = 0, newLine = 0;

    // Numbers the lines of a hunk. After "@@ -3,2 +3,3 @@" the lines " a", "-b", "+c", "+d" get 3
    // and 3, old 4, new 4 and new 5. It dereferences `current`, so it may run only once a file is
    // open.
    const auto body = [&](QStringView line) {
        if (line.startsWith(u"@@")) {
            if (const auto starts = hunkHeader(line)) {
                current->lines.push_back({DiffLine::Kind::hunk, std::nullopt, std::nullopt, line.toString()});
                inHunk = true;
                oldLine = starts->first;
                newLine = starts->second;
                return;
            }
        }
        if (!inHunk || line.isEmpty()) return;
        switch (line.front().unicode()) {
        case u'+':
            current->lines.push_back({DiffLine::Kind::added, std::nullopt, newLine++, line.mid(1).toString()});
            break;
        case u'-':
            current->lines.push_back({DiffLine::Kind::removed, oldLine++, std::nullopt, line.mid(1).toString()});
            break;
        case u' ':
            current->lines.push_back({DiffLine::Kind::context, oldLine++, newLine++, line.mid(1).toString()});
            break;
        default: break;
        }
    };

    // The bound includes the end of the text, so a text ending in a line feed yields one last
    // empty line, which adds nothing.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        const QStringView line = text.mid(start, end - start);
        start = end + 1;

        if (line.startsWith(u"diff --git ")) {
            if (current) files.push_back(std::move(*current));
            current = FileDiff{};
            // Without this the next file's "--- " line would be taken for a removed line of the
            // previous file's last hunk.
            inHunk = false;
            if (const auto paths = gitLinePaths(line.mid(11))) {
                current->oldPath = paths->first;
                current->newPath = paths->second;
            }
            continue;
        }
        // Anything before the first "diff --git " line, such as a commit id, belongs to no file.
        if (!current) continue;
        // Must come before the header tests: inside a hunk, a removed line with the text "-- x" is
        // printed as "--- x" and would otherwise overwrite the old path.
        if (inHunk && (line.isEmpty() || line.startsWith(u' ') || line.startsWith(u'+') || line.startsWith(u'-') ||
                       line.startsWith(u'\\'))) {
            body(line);
        } else if (line.startsWith(u"--- ")) {
            current->oldPath = headerPath(line.mid(4), u"a/");
        } else if (line.startsWith(u"+++ ")) {
            current->newPath = headerPath(line.mid(4), u"b/");
        } else if (line.startsWith(u"new file mode")) {
            // The "diff --git " line names both paths even when one side doesn't exist. An empty
            // new or deleted file has no "--- " and "+++ " lines, so the mode line alone tells.
            current->oldPath.reset();
        } else if (line.startsWith(u"deleted file mode")) {
            current->newPath.reset();
        } else if (line.startsWith(u"Binary files ") || line == u"GIT binary patch") {
            current->isBinary = true;
        } else {
            body(line);
        }
    }
    // No later "diff --git " line closes the last file, so it is added here.
    if (current) files.push_back(std::move(*current));
    return files;
}

}  // namespace UnifiedDiff
