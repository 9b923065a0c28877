/*
 * Turns typed folder text into paths, list rows, completions and a status. Text goes through
 * query, which leans on split and resolve, to become a parent folder, a partial name and the
 * prefix to write back. folderNames reads that parent, and its names feed either completion or,
 * once sorted by inFileManagerOrder, suggestions. The home folder is passed in at each step, so
 * the text can be read without asking the system for it.
 */
#include "Projects/Creation/FolderInput.h"

#include "TolvaCore/LocalizedText.h"
#include "TolvaCore/Project.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace FolderInput {

namespace {

// An empty partial starts every name, so it offers all that are not hidden; case is ignored.
bool offered(const QString& name, const QString& partial) {
    return (partial.startsWith(u'.') || !name.startsWith(u'.')) && name.toLower().startsWith(partial.toLower());
}

QStringList kept(const QStringList& names, const QString& partial) {
    QStringList result;
    for (const QString& name : names)
        if (offered(name, partial)) result.append(name);
    return result;
}

}  // namespace

std::optional<QString> resolve(const QString& text, const QString& home) {
    QString trimmed = text.trimmed();
    // The length test keeps a lone quote mark from being taken as its own pair. One matching pair
    // is removed.
    if (trimmed.size() > 1 && (trimmed.front() == u'\'' || trimmed.front() == u'"') &&
        trimmed.back() == trimmed.front())
        trimmed = trimmed.mid(1, trimmed.size() - 2);
    // Tested after unquoting, so quotes around nothing count as empty too.
    if (trimmed.isEmpty()) return std::nullopt;
    if (trimmed.startsWith(QStringLiteral("file://"))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
        return url.toLocalFile();
    }
    if (trimmed == u'~') return home;
    // mid(1) keeps the slash: "~/src" with home "/home/u" gives "/home/u/src".
    if (trimmed.startsWith(QStringLiteral("~/"))) return home + trimmed.mid(1);
    if (!trimmed.startsWith(u'/')) return home.endsWith(u'/') ? home + trimmed : home + u'/' + trimmed;
    return trimmed;
}

std::optional<FolderQuery> split(const QString& text, const QString& home) {
    const QString trimmed = text.trimmed();
    if (trimmed == u'~') return std::nullopt;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0) return FolderQuery{home, trimmed, QString()};
    // For "~/src/to" and home "/home/u", prefix is "~/src/", parent "/home/u/src/" and partial
    // "to".
    const QString prefix = trimmed.left(slash + 1);
    const auto parent = resolve(prefix, home);
    if (!parent) return std::nullopt;
    return FolderQuery{*parent, trimmed.mid(slash + 1), prefix};
}

std::optional<FolderQuery> query(const QString& text, const QString& home) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == u'~') return FolderQuery{home, QString(), QStringLiteral("~/")};
    auto found = split(text, home);
    if (found && found->prefix.isEmpty()) found->prefix = QStringLiteral("~/");
    return found;
}

QStringList inFileManagerOrder(QStringList names) {
    std::sort(names.begin(), names.end(), LocalizedText::standardLess);
    return names;
}

QList<FolderSuggestion> suggestions(const QStringList& ordered, const QString& parent, const QString& partial) {
    QList<FolderSuggestion> rows;
    if (partial.isEmpty() && parent != u'/') rows.append(FolderSuggestion::parent());
    for (const QString& name : ordered)
        if (offered(name, partial)) rows.append(FolderSuggestion::folder(name));
    return rows;
}

std::optional<QString> completion(const QString& partial, const QString& prefix, const QStringList& names) {
    QStringList matches = kept(names, partial);
    // Sorting makes the result independent of the order in which the system lists names, since the
    // first match supplies the letter case of the shared start.
    std::sort(matches.begin(), matches.end());
    if (matches.isEmpty()) return std::nullopt;
    if (matches.size() == 1) return prefix + matches.first() + u'/';
    QString common = matches.first();
    // The shared start can only shrink: "Docs" and "documents" leave "Doc".
    for (const QString& name : matches.mid(1)) {
        qsizetype same = 0;
        while (same < common.size() && same < name.size() && common[same].toLower() == name[same].toLower()) ++same;
        common.truncate(same);
    }
    // Lengths are enough here because both texts already agree apart from case; a shared start no
    // longer than the partial adds nothing.
    if (partial.size() >= common.size()) return std::nullopt;
    return prefix + common;
}

std::expected<QStringList, QString> folderNames(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    DIR* directory = ::opendir(encoded.constData());
    if (!directory) return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    // Belongs to the directory stream and is released by closedir, so it must not be closed on its
    // own.
    const int descriptor = ::dirfd(directory);
    QStringList names;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems report no entry type, so those entries need a stat as links do; flag 0
        // makes fstatat follow links.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links count as what they lead to; a broken one is left out.
            struct stat status;
            isFolder = ::fstatat(descriptor, entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (isFolder) names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(directory);
    return names;
}

std::optional<QString> complete(const QString& text, const QString& home) {
    if (text.trimmed() == u'~') return QStringLiteral("~/");
    // Read like the list under the field, so a bare name completes to "~/<name>/".
    const auto found = query(text, home);
    if (!found) return std::nullopt;
    // An unreadable folder counts as having no names, so Tab then offers nothing.
    return completion(found->partial, found->prefix, folderNames(found->parent).value_or(QStringList()));
}

QString displayPath(const QString& path, const QString& home) {
    QString trimmed = path;
    if (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    if (trimmed == home) return QStringLiteral("~/");
    // The added slash stops a sibling from matching: with home "/home/u", "/home/u/src" becomes
    // "~/src/" while "/home/ubuntu" stays absolute.
    if (trimmed.startsWith(home + u'/')) return u'~' + trimmed.mid(home.size()) + u'/';
    if (trimmed == u'/') return QStringLiteral("/");
    return trimmed + u'/';
}

Status status(const QString& text, const QString& home) {
    const auto path = resolve(text, home);
    if (!path) return Status::of(Status::Kind::empty);
    // QFileInfo follows links, so a broken link is reported as missing.
    const QFileInfo info(*path);
    if (!info.exists()) return Status::of(Status::Kind::missing);
    if (!info.isDir()) return Status::of(Status::Kind::notFolder);
    return Status::folder(folderURL(*path));
}

}  // namespace FolderInput
