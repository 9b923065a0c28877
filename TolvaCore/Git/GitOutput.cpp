/*
 * Turns the bytes of git's status, numstat, log, ref list and name-status output into records.
 * Most readers first cut the output into views with pieces(); those that meet renames walk the
 * views by index, because a rename spreads over several of them. Headers and commit fields are
 * decoded as UTF-8 through text(), while file paths go through pathText(). No state is kept
 * between calls, and the views point into the caller's bytes, which must stay alive until the
 * reader returns.
 */
#include "TolvaCore/Git/GitOutput.h"

#include "Platform/Files/FileNameBytes.h"
#include "TolvaCore/Git/GitText.h"

#include <QStringList>
#include <QTimeZone>

#include <cmath>

namespace GitOutput {
namespace {

using Area = GitFileChange::Area;
using Kind = GitFileChange::Kind;

// The pieces between separators, empty ones kept.
std::vector<QByteArrayView> pieces(QByteArrayView bytes, char separator) {
    // There is one piece more than there are separators, so output that ends in a separator gives
    // a last empty piece, and empty input gives a single empty piece. Callers have to skip these.
    std::vector<QByteArrayView> found;
    qsizetype start = 0;
    for (qsizetype at = bytes.indexOf(separator); at >= 0; at = bytes.indexOf(separator, start)) {
        found.push_back(bytes.sliced(start, at - start));
        start = at + 1;
    }
    found.push_back(bytes.sliced(start));
    return found;
}

QString text(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

// A path by its bytes, as the local host lists it, so that a name that is not UTF-8 keeps its mark.
QString pathText(QByteArrayView bytes) { return Platform::decodedFileName(bytes.toByteArray()); }

// M and letters not listed here both come out as modified, so an unfamiliar status still yields an
// entry.
Kind kindOfLetter(QChar letter) {
    switch (letter.unicode()) {
    case u'A': return Kind::added;
    case u'D': return Kind::deleted;
    case u'R': return Kind::renamed;
    case u'C': return Kind::copied;
    case u'T': return Kind::typeChanged;
    default: return Kind::modified;
    }
}

// The text after the `count`-th single space, and the field between the first and second.
std::optional<std::pair<QString, QString>> fieldsAndPath(const QString& record, int count) {
    // Counting spaces instead of splitting keeps a path with spaces whole: with count 8, "1 M.
    // N... 100644 100644 100644 h1 h2 my file" gives "M." and "my file". The count must be at
    // least 2, or the second field has no end.
    qsizetype at = -1;
    qsizetype secondStart = -1, secondEnd = -1;
    for (int space = 1; space <= count; ++space) {
        at = record.indexOf(u' ', at + 1);
        if (at < 0) return std::nullopt;
        if (space == 1) secondStart = at + 1;
        if (space == 2) secondEnd = at;
    }
    return std::pair(record.mid(secondStart, secondEnd - secondStart), record.mid(at + 1));
}

void addChanges(const QString& xy, const QString& path, const std::optional<QString>& original,
                std::vector<GitFileChange>& changes) {
    // The first letter compares HEAD with the index, the second the index with the working tree,
    // and a dot means no change. So "MM" adds two entries for one path, and "RM" adds a staged
    // rename with its original path and an unstaged modification without one.
    if (xy.size() != 2) return;
    const auto add = [&](Area area, QChar letter) {
        const Kind kind = kindOfLetter(letter);
        const bool keepsOriginal = kind == Kind::renamed || kind == Kind::copied;
        changes.push_back({area, kind, path, keepsOriginal ? original : std::nullopt, std::nullopt});
    };
    if (xy[0] != u'.') add(Area::staged, xy[0]);
    if (xy[1] != u'.') add(Area::unstaged, xy[1]);
}

// A decimal count; none when empty or not a number.
std::optional<qint64> count(QStringView field) {
    // Binary files have "-" in place of a count, which ends up as none. The digit check also turns
    // away a signed number or one with leading whitespace, which toLongLong would accept; a number
    // too large for qint64 fails through ok.
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    if (!ok || field.isEmpty() || !field.front().isDigit()) return std::nullopt;
    return value;
}

qint64 countOrZero(QStringView field) { return count(field).value_or(0); }

// status() tests the raw bytes against its own copy of this text and then cuts by this length, so
// the two must stay identical, trailing space included.
const QString branchHead = QStringLiteral("# branch.head ");

std::optional<QString> branchName(const QString& rest) {
    if (rest == QStringLiteral("(detached)")) return std::nullopt;
    return rest;
}

}  // namespace

Status status(QByteArrayView output) {
    Status result;
    const std::vector<QByteArrayView> records = pieces(output, '\0');
    for (std::size_t index = 0; index < records.size(); ++index) {
        // Skips the piece after the last NUL, and guarantees that record[0] below exists.
        if (records[index].isEmpty()) continue;
        if (records[index].startsWith("# branch.head ")) {
            result.branch = branchName(text(records[index]).mid(branchHead.size()));
            continue;
        }
        // The whole record is decoded as a path; the fields before the path are plain ASCII, so
        // they come through unchanged.
        const QString record = pathText(records[index]);
        switch (record[0].unicode()) {
        case u'1':
            // Eight spaces precede the path of an ordinary entry. A rename or copy has one more
            // field, its score, hence 9, and an unmerged entry has three stages of modes and
            // hashes, hence 10.
            if (const auto fields = fieldsAndPath(record, 8))
                addChanges(fields->first, fields->second, std::nullopt, result.changes);
            break;
        case u'2': {
            const auto fields = fieldsAndPath(record, 9);
            std::optional<QString> original;
            // With NUL separators the original path is a record of its own. It is consumed even
            // when the fields can't be read, otherwise a path such as "1 notes" would be taken for
            // the next entry.
            if (index + 1 < records.size()) original = pathText(records[++index]);
            if (fields) addChanges(fields->first, fields->second, original, result.changes);
            break;
        }
        case u'u':
            if (const auto fields = fieldsAndPath(record, 10))
                result.changes.push_back(
                    {Area::conflicted, Kind::conflicted, fields->second, std::nullopt, std::nullopt});
            break;
        case u'?':
            result.changes.push_back({Area::untracked, Kind::untracked, record.mid(2), std::nullopt, std::nullopt});
            break;
        default: break;
        }
    }
    return result;
}

GitBranchStatus branchStatus(QByteArrayView output) {
    GitBranchStatus result;
    for (const QByteArrayView bytes : pieces(output, '\0')) {
        if (!bytes.startsWith("# branch.")) continue;
        const QString record = text(bytes);
        const auto rest = [&](const QString& header) -> std::optional<QString> {
            if (!record.startsWith(header)) return std::nullopt;
            return record.mid(header.size());
        };
        if (const auto oid = rest(QStringLiteral("# branch.oid "))) {
            // A repository without commits reports "(initial)" instead of a hash, so head stays
            // none there.
            result.hasCommits = *oid != QStringLiteral("(initial)");
            result.head = result.hasCommits ? oid : std::nullopt;
        } else if (const auto head = rest(branchHead)) {
            result.branch = branchName(*head);
        } else if (const auto upstream = rest(QStringLiteral("# branch.upstream "))) {
            result.upstream = upstream;
        } else if (const auto ab = rest(QStringLiteral("# branch.ab "))) {
            const QStringList parts = ab->split(u' ', Qt::SkipEmptyParts);
            if (parts.size() == 2) {
                // The header reads like "+2 -3": dropping the first character leaves 2 ahead and 3
                // behind, and is needed because count() refuses signs.
                result.ahead = countOrZero(QStringView(parts[0]).mid(1));
                result.behind = countOrZero(QStringView(parts[1]).mid(1));
            }
        }
    }
    return result;
}

Numstat numstat(QByteArrayView output) {
    Numstat table;
    const std::vector<QByteArrayView> records = pieces(output, '\0');
    for (std::size_t index = 0; index < records.size(); ++index) {
        // A line feed left before the first count would make count() fail, and the file would pass
        // for binary.
        QByteArrayView record = records[index];
        while (record.startsWith('\n')) record = record.sliced(1);
        // Only the first two tabs separate fields; a later one belongs to the path.
        const qsizetype firstTab = record.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : record.indexOf('\t', firstTab + 1);
        if (secondTab < 0) continue;
        const std::optional<qint64> added = count(text(record.first(firstTab)));
        const std::optional<qint64> removed = count(text(record.sliced(firstTab + 1, secondTab - firstTab - 1)));
        std::optional<DiffStat> value;
        if (added && removed) value = DiffStat{*added, *removed};
        const QByteArrayView path = record.sliced(secondTab + 1);
        if (!path.isEmpty()) {
            table.insert(pathText(path), value);
            continue;
        }
        // A rename has an empty path here, followed by the old and the new path as separate
        // pieces. The counts are stored under the new one, and the loop then steps over both. If
        // the pieces run out, reading stops.
        if (index + 2 >= records.size()) break;
        table.insert(pathText(records[index + 2]), value);
        index += 2;
    }
    return table;
}

std::vector<GitCommit> commits(QByteArrayView output) {
    std::vector<GitCommit> found;
    for (const QByteArrayView record : pieces(output, '\x1e')) {
        if (record.isEmpty()) continue;
        if (std::optional<GitCommit> commit = commitRecord(record)) found.push_back(std::move(*commit));
    }
    return found;
}

std::optional<GitCommit> commitRecord(QByteArrayView record) {
    const std::vector<QByteArrayView> fields = pieces(record, '\x1f');
    // The order is hash, parents, author, email, seconds, decorations, subject; further fields are
    // ignored. A line break after the last record is a piece with one field and is dropped here.
    if (fields.size() < 7) return std::nullopt;
    GitCommit commit;
    // Trimming removes the line break that may stand between two records.
    commit.hash = text(fields[0]).trimmed();
    if (commit.hash.isEmpty()) return std::nullopt;
    commit.parents = text(fields[1]).split(u' ', Qt::SkipEmptyParts);
    commit.author = text(fields[2]);
    commit.email = text(fields[3]);
    bool ok = false;
    const double seconds = text(fields[4]).toDouble(&ok);
    // An unreadable or infinite time becomes 0, the start of 1970, so the commit is still listed.
    // The clamp keeps the milliseconds within the range of qint64, since converting a larger
    // double would be undefined.
    const double usable = ok && std::isfinite(seconds) ? seconds : 0;
    commit.date =
        QDateTime::fromMSecsSinceEpoch(qint64(std::clamp(usable * 1000, -8.64e18, 8.64e18)), QTimeZone::utc());
    for (const QString& part : text(fields[5]).split(u',', Qt::SkipEmptyParts)) {
        const QString trimmed = GitText::trimmedOfSpacesAndTabs(part);
        if (!trimmed.isEmpty()) commit.refs << trimmed;
    }
    commit.subject = text(fields[6]);
    return commit;
}

GitBranchList branchList(QByteArrayView output) {
    GitBranchList list;
    const QString heads = QStringLiteral("refs/heads/"), remotes = QStringLiteral("refs/remotes/"),
                  tags = QStringLiteral("refs/tags/");
    for (const QString& line : GitText::nonEmptyLines(text(output))) {
        const QStringList fields = line.split(QChar(0x1f));
        // The four fields follow the format in GitBranchList::arguments(): refname, hash,
        // upstream, and "*" for the checked-out branch. A change there has to be made here too.
        if (fields.size() < 4) continue;
        const QString& refname = fields[0];
        const QString& hash = fields[1];
        if (refname.startsWith(heads)) {
            const std::optional<QString> upstream = fields[2].isEmpty() ? std::nullopt : std::optional(fields[2]);
            list.local.push_back({refname.mid(heads.size()), refname, hash, upstream, fields[3] == u"*"});
        } else if (refname.startsWith(remotes)) {
            // A remote's HEAD is a pointer to one of its branches, not a branch of its own.
            if (!refname.endsWith(QStringLiteral("/HEAD")))
                list.remote.push_back({refname.mid(remotes.size()), refname, hash, std::nullopt, false});
        } else if (refname.startsWith(tags)) {
            list.tags.push_back({refname.mid(tags.size()), refname, hash, std::nullopt, false});
        }
    }
    return list;
}

std::vector<GitFileChange> nameStatus(QByteArrayView output) {
    std::vector<GitFileChange> changes;
    const std::vector<QByteArrayView> records = pieces(output, '\0');
    for (std::size_t index = 0; index < records.size();) {
        // The status may carry a similarity score, as in "R100"; kindOfLetter() gets its first
        // letter alone.
        const QString status = text(records[index]).trimmed();
        if (status.isEmpty()) {
            ++index;
            continue;
        }
        // The empty piece after the last NUL is no path either.
        if (index + 1 >= records.size() || records[index + 1].isEmpty()) break;
        const Kind kind = kindOfLetter(status[0]);
        // A rename or copy takes three pieces: status, old path, new path. The new path becomes
        // the entry's path and the old one its original. Other entries take two, and so does a
        // rename whose second path is missing, which keeps its kind but has no original.
        if ((kind == Kind::renamed || kind == Kind::copied) && index + 2 < records.size() &&
            !records[index + 2].isEmpty()) {
            changes.push_back(
                {Area::staged, kind, pathText(records[index + 2]), pathText(records[index + 1]), std::nullopt});
            index += 3;
        } else {
            changes.push_back({Area::staged, kind, pathText(records[index + 1]), std::nullopt, std::nullopt});
            index += 2;
        }
    }
    return changes;
}

}  // namespace GitOutput
