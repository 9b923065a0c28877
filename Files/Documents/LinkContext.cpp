/*
 * Turns a path as written in a link into an existing file or folder on the link's host.
 * candidates() lists the absolute paths it could mean, and firstListed() asks the host for each
 * one's parent folder until a name matches.
 */
#include "Files/Documents/LinkContext.h"

#include "Platform/Async/MainTask.h"

namespace {

// Both arguments are taken by value: the coroutine keeps its own copies across each wait, so the
// LinkContext may go meanwhile.
Platform::Task<std::optional<LinkContext::Resolved>> firstListed(std::shared_ptr<WorkspaceHost> host,
                                                                 QStringList candidates) {
    for (const QString& candidate : candidates) {
        // The root has no parent to list, so it is accepted as a folder without asking the host.
        if (candidate == u"/") co_return LinkContext::Resolved{candidate, true};
        const qsizetype slash = candidate.lastIndexOf(u'/');
        // "/etc" has its slash at 0 and is looked up in "/"; "/srv/a.txt" is looked up in "/srv".
        const QString parent = slash == 0 ? QStringLiteral("/") : candidate.left(slash);
        const QString name = candidate.mid(slash + 1);
        if (!host) continue;
        const std::optional<std::vector<DirectoryEntry>> entries =
            co_await Platform::awaitedOrDropped(host->list(parent));
        // A folder that can't be listed rules out only this candidate.
        if (!entries) continue;
        // Names match as Unicode text, letter case counting, whatever the file system does.
        const QString wanted = name.normalized(QString::NormalizationForm_C);
        // An "é" stored as one code point matches one stored as "e" plus an accent. The path
        // returned keeps the candidate's spelling.
        for (const DirectoryEntry& entry : *entries)
            if (entry.name.normalized(QString::NormalizationForm_C) == wanted)
                co_return LinkContext::Resolved{candidate, entry.isDirectory};
    }
    co_return std::nullopt;
}

}  // namespace

QString LinkContext::normalizedPath(const QString& path) {
    QStringList kept;
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".") continue;
        if (component == u"..") {
            // At the root ".." has nothing to remove: "/a/./b/../c" becomes "/a/c" and "/../x"
            // becomes "/x".
            if (!kept.isEmpty()) kept.removeLast();
            continue;
        }
        kept << component;
    }
    return u'/' + kept.join(u'/');
}

QStringList LinkContext::candidates(const QString& path) const {
    QStringList written;
    if (path.startsWith(u'/')) {
        written << path;
    } else if (path == u"~" || path.startsWith(u"~/")) {
        if (!home) return {};
        // With home "/home/u", "~/x" becomes "/home/u/x". A form such as "~bob/x" is treated as
        // relative.
        written << *home + path.mid(1);
    } else {
        for (const QString& folder : directories) written << folder + u'/' + path;
        written << root + u'/' + path;
    }
    QStringList unique;
    for (const QString& candidate : written) {
        const QString normal = normalizedPath(candidate);
        if (!unique.contains(normal)) unique << normal;
    }
    return unique;
}

Platform::Task<std::optional<LinkContext::Resolved>> LinkContext::resolve(const QString& path) const {
    return firstListed(host, candidates(path));
}
