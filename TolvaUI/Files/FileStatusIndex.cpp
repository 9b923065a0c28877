/*
 * Turns git's list of changes into two lookup tables, one for files and one for the folders above
 * them, and gives each kind its rank and colour. make() strips the project's prefix from each
 * path, stores the file's kind and then climbs through the parent folders, with priority()
 * deciding which kind stays where several meet. The file also holds the extension sets for images
 * and previews and the small label that shows added and removed lines.
 */
#include "TolvaUI/Files/FileStatusIndex.h"

#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Style.h"

#include <QHBoxLayout>
#include <QLabel>

using Kind = GitFileChange::Kind;

namespace {

// "a/b/c.txt" gives "a/b", then "a", then an empty string, which ends the climb in make(), so the
// project folder itself gets no entry.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Whether the table already holds the path at this priority or above.
bool outranked(const QHash<QString, Kind>& table, const QString& path, int priority) {
    const auto found = table.constFind(path);
    // An equal rank counts as outranking, so the kind stored first wins a tie.
    return found != table.cend() && FileStatusIndex::priority(*found) >= priority;
}

}  // namespace

int FileStatusIndex::priority(Kind kind) {
    switch (kind) {
    case Kind::conflicted: return 4;
    case Kind::deleted: return 3;
    case Kind::modified:
    case Kind::renamed:
    case Kind::copied:
    case Kind::typeChanged: return 2;
    case Kind::added:
    case Kind::untracked: return 1;
    }
    // Reached only by a value outside the enum; with no default label, compilers can warn when a
    // new kind is left out.
    return 1;
}

// The colours do not follow the ranks: a copied file ranks with modified ones but has the colour
// of an added one.
QColor FileStatusIndex::color(Kind kind, const InterfaceStyle& style) {
    switch (kind) {
    case Kind::modified:
    case Kind::renamed:
    case Kind::typeChanged: return AgentPresentation::color(AgentStatus::needsInput, style);
    case Kind::added:
    case Kind::copied:
    case Kind::untracked: return AgentPresentation::color(AgentStatus::done, style);
    case Kind::deleted:
    case Kind::conflicted: return AgentPresentation::color(AgentStatus::failed, style);
    }
    return AgentPresentation::color(AgentStatus::needsInput, style);
}

FileStatusIndex FileStatusIndex::make(const std::optional<GitChanges>& changes) {
    FileStatusIndex index;
    // No reading gives the same empty index as a reading without changes.
    if (!changes) return index;
    // The slash keeps sibling folders apart: prefix "app" gives "app/", which "app/src/a.cpp"
    // matches and "app2/a.cpp" does not. An empty prefix matches every path and cuts nothing off.
    const QString lead = changes->prefix.isEmpty() ? QString() : changes->prefix + u'/';
    for (const GitFileChange& change : changes->changes) {
        if (!change.path.startsWith(lead)) continue;
        const QString path = change.path.mid(lead.size());
        const int rank = priority(change.kind);
        if (outranked(index.files, path, rank)) continue;
        index.files.insert(path, change.kind);
        // A deleted file leaves nothing in its folder to mark.
        if (change.kind == Kind::deleted) continue;
        for (QString folder = parentOf(path); !folder.isEmpty(); folder = parentOf(folder)) {
            // Stopping here is enough because a folder never ranks above its parent. After a
            // modified src/ui/a.cpp marks src/ui and src, an untracked src/b.cpp stops at src,
            // while a conflict in src/ui replaces both.
            if (outranked(index.folders, folder, rank)) break;
            index.folders.insert(folder, change.kind);
        }
    }
    return index;
}

namespace FileKinds {

// Lookups are exact, so the caller passes the extension in lower case and without the dot.
const QSet<QString>& imageExtensions() {
    static const QSet<QString> extensions = {"png", "jpg", "jpeg", "gif",  "svg",  "webp", "heic",
                                             "ico", "bmp", "tif",  "tiff", "avif", "icns"};
    return extensions;
}

const QSet<QString>& previewExtensions() {
    static const QSet<QString> extensions = {"mp4",  "mov",  "m4v",  "avi",  "mkv",   "webm",    "mp3", "m4a",
                                             "aac",  "wav",  "flac", "aiff", "aif",   "ogg",     "doc", "docx",
                                             "xls",  "xlsx", "ppt",  "pptx", "pages", "numbers", "key", "rtf",
                                             "rtfd", "epub", "ttf",  "otf",  "woff",  "woff2",   "usdz"};
    return extensions;
}

}  // namespace FileKinds

LineCountLabel::LineCountLabel(const DiffStat& lines, const InterfaceStyle& style, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Style::Spacing::xSmall);
    // The static font() below hides the widget's own, so the base font has to be asked for by its
    // full name.
    const QFont digits = font(QWidget::font());
    for (const auto& [text, color] : parts(lines, style)) {
        auto* label = new QLabel(text, this);
        label->setFont(digits);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        row->addWidget(label);
    }
}

// No changes at all still give "+0", so the result is never empty; 0 added and 3 removed give only
// "−3", with a true minus sign rather than a hyphen.
QList<std::pair<QString, QColor>> LineCountLabel::parts(const DiffStat& lines, const InterfaceStyle& style) {
    QList<std::pair<QString, QColor>> shown;
    if (lines.added >= 1 || lines.removed == 0)
        shown.append({QStringLiteral("+%1").arg(lines.added), AgentPresentation::color(AgentStatus::done, style)});
    if (lines.removed > 0)
        shown.append(
            {QStringLiteral("\u2212%1").arg(lines.removed), AgentPresentation::color(AgentStatus::failed, style)});
    return shown;
}

QFont LineCountLabel::font(const QFont& base) {
    return ControlPainting::designFont(base, Style::Files::lineCountPointSize);
}
