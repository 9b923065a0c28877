/*
 * Finds icon candidates that a project's own index pages and README point to. Pages are chosen
 * from the listing, read and searched for link tags, and their addresses are tried against several
 * folders until a file is found; the README's opening lines are searched for images instead. Both
 * routes go through resolveReference, which turns a reference into a path relative to the project
 * root or gives none. The order in which references appear becomes the candidate's depth, so
 * earlier ones win among equals.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace ProjectArtworkFinder {

namespace {

constexpr qsizetype maxPages = 3;
constexpr qsizetype maxPageFolders = 3;
constexpr qsizetype readmeLines = 60;
// Lower is better: 18 places a page's icon ahead of favicon.svg at 20 but behind an icns file at
// 13.
constexpr qint64 htmlPriority = 18;
// At 25, README images fall between favicon.svg at 20 and an apple-touch-icon at 30.
constexpr qint64 readmePriority = 25;

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

QString joined(const QString& root, const QString& relative) { return QDir(root).filePath(relative); }

bool isReadmePath(const QString& path) {
    const QString lowered = path.toLower();
    return lowered.startsWith(u"readme") || lowered.startsWith(u".github/readme");
}

bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

bool isShallower(const QString& a, const QString& b) {
    const qsizetype depthA = a.split(u'/', Qt::SkipEmptyParts).size();
    const qsizetype depthB = b.split(u'/', Qt::SkipEmptyParts).size();
    return depthA != depthB ? depthA < depthB : a < b;
}

}  // namespace

QStringList indexPages(const QStringList& files) {
    QStringList pages;
    for (const QString& file : files) {
        const QStringList parts = file.toLower().split(u'/', Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.last() != u"index.html") continue;
        const QStringList folders = parts.mid(0, parts.size() - 1);
        if (folders.size() > maxPageFolders) continue;
        const bool passedOver = std::any_of(folders.begin(), folders.end(), [](const QString& folder) {
            return excludedFolders().contains(folder) || secondaryFolders().contains(folder);
        });
        if (!passedOver) pages << file;
    }
    // Sorted before the cut, so the three shallowest pages remain whatever the listing order.
    std::stable_sort(pages.begin(), pages.end(), isShallower);
    return pages.mid(0, maxPages);
}

std::optional<QString> readmeFile(const QStringList& files) {
    std::optional<QString> best;
    for (const QString& file : files) {
        if (!isReadmePath(file)) continue;
        // A path starting with a dot wins, then the shorter one, then text order:
        // ".github/README.md" beats "README.md", which beats "README.de.md".
        const auto beats = [](const QString& a, const QString& b) {
            const bool dotA = a.startsWith(u'.');
            if (dotA != b.startsWith(u'.')) return dotA;
            if (a.size() != b.size()) return a.size() < b.size();
            return a < b;
        };
        if (!best || beats(file, *best)) best = file;
    }
    return best;
}

std::optional<QString> readText(const QString& file, const QString& root, qint64 limit) {
    // A longer file is cut at the limit, not refused; a character split by the cut is decoded as a
    // replacement character.
    const auto bytes = readInside(file, root, limit);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

QHash<QString, QString> tagAttributes(const QString& tag) {
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    QHash<QString, QString> attributes;
    for (auto match = attribute.globalMatch(tag); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        QString value;
        // The value is in group 2, 3 or 4 for double, single or no quotes. The start is tested,
        // not the text, so that an empty value such as alt="" counts as found.
        for (int group = 2; group <= 4; ++group)
            if (found.capturedStart(group) >= 0) {
                value = found.captured(group);
                break;
            }
        attributes.insert(found.captured(1).toLower(), value);
    }
    return attributes;
}

std::optional<LinkIcon> linkIcon(const QString& tag) {
    const QHash<QString, QString> attributes = tagAttributes(tag);
    const QStringList rel = attributes.value(QStringLiteral("rel")).toLower().split(u' ', Qt::SkipEmptyParts);
    // rel is compared word by word: "shortcut icon" passes, "mask-icon" does not.
    if (!rel.contains(u"icon") && !rel.contains(u"apple-touch-icon")) return std::nullopt;
    const auto href = attributes.constFind(QStringLiteral("href"));
    if (href == attributes.cend()) return std::nullopt;
    const QString media = attributes.value(QStringLiteral("media")).toLower();
    return LinkIcon{*href, media.contains(u"prefers-color-scheme") && media.contains(u"dark")};
}

QList<LinkIcon> htmlLinkIcons(const QString& html) {
    static const QRegularExpression link(QStringLiteral(R"(<link\b[^>]*>)"), QRegularExpression::CaseInsensitiveOption);
    QList<LinkIcon> icons;
    for (auto match = link.globalMatch(html); match.hasNext();)
        if (const auto icon = linkIcon(match.next().captured())) icons << *icon;
    return icons;
}

// For the page folder "web", "%PUBLIC_URL%/icon.png" gives web/public/icon.png, web/icon.png,
// public/icon.png and icon.png, in that order; plain "icon.png" gives web/icon.png, then
// web/public/icon.png.
QStringList publicPathAlternatives(const QString& href, const QString& pageFolder) {
    QString value = href;
    value.remove(QStringLiteral("%PUBLIC_URL%"));
    // Noted before the slashes are stripped. They must go because resolveReference drops the base
    // for a value that starts with one.
    const bool isRootRelative = value.startsWith(u'/');
    while (value.startsWith(u'/')) value.remove(0, 1);
    const QString publicFolder =
        pageFolder.isEmpty() ? QStringLiteral("public") : pageFolder + QStringLiteral("/public");
    const QStringList bases = isRootRelative
                                  ? QStringList{publicFolder, pageFolder, QStringLiteral("public"), QString()}
                                  : QStringList{pageFolder, publicFolder};
    QStringList alternatives;
    for (const QString& base : bases)
        if (const auto path = resolveReference(value, base)) alternatives << *path;
    return alternatives;
}

std::optional<QString> existingPublicPath(const QString& href, const QString& pageFolder, const QString& root) {
    // containedPath gives none for a missing file, so it tests existence as well as containment.
    for (const QString& path : publicPathAlternatives(href, pageFolder))
        if (containedPath(joined(root, path), root)) return path;
    return std::nullopt;
}

QList<Candidate> htmlIconCandidates(const QStringList& files, const QString& root) {
    QList<Candidate> candidates;
    for (const QString& page : indexPages(files)) {
        const auto text = readText(joined(root, page), root, pageLimit);
        if (!text) continue;
        const QString folder = folderOf(page);
        const QList<LinkIcon> icons = htmlLinkIcons(*text);
        // The first dark icon serves as the dark version of all the page's light ones. If its file
        // isn't found, dark stays empty and later dark icons are not tried.
        std::optional<QString> dark;
        for (const LinkIcon& icon : icons)
            if (icon.isDark) {
                dark = existingPublicPath(icon.href, folder, root);
                break;
            }
        // The list size serves as depth and runs on across pages: two icons on the first page get
        // 0 and 1, and the next page starts at 2.
        for (const LinkIcon& icon : icons) {
            if (icon.isDark) continue;
            if (const auto path = existingPublicPath(icon.href, folder, root))
                candidates << Candidate{*path, dark, htmlPriority, candidates.size(), false};
        }
    }
    return candidates;
}

QStringList readmeImageSources(const QString& text) {
    const QStringList lines = text.split(u'\n');
    QStringList head;
    for (const QString& line : lines.mid(0, readmeLines)) {
        if (line.startsWith(u"## ") || line.toLower().startsWith(u"<h2")) break;
        head << line;
    }
    static const QRegularExpression image(
        QStringLiteral(R"(<img\b[^>]*>|!\[[^\]]*\]\(\s*<?([^)\s>]+)|\.\. (?:image|figure)::\s*(\S+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList sources;
    for (auto match = image.globalMatch(head.join(u'\n')); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        std::optional<QString> source;
        if (found.captured().startsWith(u'<')) {
            const QHash<QString, QString> attributes = tagAttributes(found.captured());
            if (attributes.contains(QStringLiteral("src"))) source = attributes.value(QStringLiteral("src"));
        } else if (found.capturedStart(1) >= 0) {
            source = found.captured(1);
        } else if (found.capturedStart(2) >= 0) {
            source = found.captured(2);
        }
        // Tested here because resolveReference cuts off everything from the # on.
        if (source && !source->toLower().endsWith(u"#gh-dark-mode-only")) sources << *source;
    }
    return sources;
}

std::optional<QString> resolveReference(const QString& reference, const QString& base) {
    QString value = reference;
    while (!value.isEmpty() && isHorizontalSpace(value.front())) value.remove(0, 1);
    while (!value.isEmpty() && isHorizontalSpace(value.back())) value.chop(1);
    // Cut before decoding, so "logo.png?raw=true" becomes "logo.png" while an escaped %23 remains
    // part of the name.
    value.truncate(std::find_if(value.begin(), value.end(), [](QChar c) { return c == u'?' || c == u'#'; }) -
                   value.begin());
    QString folder = base;
    if (value.startsWith(u"http://") || value.startsWith(u"https://")) {
        // With empty pieces skipped, index 0 is the scheme and 1 the host. A github.com address
        // goes on with owner, repository, blob or raw, and branch, so the path starts at 6; the
        // raw host has no such extra piece, so it starts at 5.
        const QStringList pieces = value.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() > 6 && pieces[1] == u"github.com" && (pieces[4] == u"blob" || pieces[4] == u"raw"))
            value = pieces.mid(6).join(u'/');
        else if (pieces.size() >= 6 && pieces[1] == u"raw.githubusercontent.com")
            value = pieces.mid(5).join(u'/');
        else
            return std::nullopt;
        folder.clear();
    } else if (value.contains(u':')) {
        // Other schemes, such as data:, name no project file.
        return std::nullopt;
    }
    if (value.startsWith(u'/')) folder.clear();
    QStringList stack = folder.split(u'/', Qt::SkipEmptyParts);
    // A reference with a malformed escape is taken as written.
    static const QRegularExpression malformedEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    const QString path = value.contains(malformedEscape) ? value : QUrl::fromPercentEncoding(value.toUtf8());
    for (const QString& piece : path.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u".") continue;
        if (piece == u"..") {
            // Climbing above the root gives none: from "docs", "../a.png" is a.png, but
            // "../../a.png" is refused.
            if (stack.isEmpty()) return std::nullopt;
            stack.removeLast();
            continue;
        }
        stack << piece;
    }
    if (stack.isEmpty()) return std::nullopt;
    return stack.join(u'/');
}

QList<Candidate> readmeImageCandidates(const QStringList& files, const QString& root) {
    const auto readme = readmeFile(files);
    if (!readme) return {};
    const auto text = readText(joined(root, *readme), root, readmeLimit);
    if (!text) return {};
    QList<Candidate> candidates;
    const QStringList sources = readmeImageSources(*text);
    // The depth is the place in the source list, so skipped entries leave gaps. Empty sources are
    // skipped because, with a README in .github, one would resolve to that folder itself. Unlike
    // page icons, these paths are not checked for existence here.
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (!sources[i].isEmpty())
            if (const auto path = resolveReference(sources[i], folderOf(*readme)))
                candidates << Candidate{*path, std::nullopt, readmePriority, i, false};
    return candidates;
}

}  // namespace ProjectArtworkFinder
