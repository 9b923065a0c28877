#pragma once

#include "Platform/Async/MainTask.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class WorkspaceHost;

// Finding and drawing a project's icon: the tracked files whose names, pages and README
// point at an icon become candidates, ranked, and the first good one is drawn as small
// square PNGs. Stateless; every search has its own candidates and visited set.
namespace ProjectArtworkFinder {

struct Rendered {
    QByteArray light;  // PNG
    QByteArray dark;   // PNG
    qint64 resolution = 0;
};

// A project icon decoded for drawing.
struct ProjectArtwork {
    QImage light;
    QImage dark;
    QString source;
};

// What a search answers: the drawing and the project-relative path it was drawn from.
struct RenderedArtwork {
    QByteArray light;
    QByteArray dark;
    QString source;
    bool operator==(const RenderedArtwork&) const = default;
    // Both PNGs decoded; none when either does not decode.
    std::optional<ProjectArtwork> artwork() const;
};

// Sources drawn from vector data count as sharp at any size.
inline constexpr qint64 vectorResolution = std::numeric_limits<qint64>::max();

// The image fitted, centred, into a square of its longer side (at most 128 pixels); the same
// picture for both appearances. None for an image without pixels.
std::optional<Rendered> renderImage(const QImage& image);
// The image fitted, centred, into a transparent square of the side; a picture that fills the
// square to its corners gets rounded ones. None when it cannot be encoded.
std::optional<QByteArray> squarePNG(const QImage& image, int side);
// The small icon handed to phones: the (already shaped) image fitted into 96 pixels.
inline constexpr int thumbnailSide = 96;
std::optional<QByteArray> thumbnailPNG(const QImage& image);

// One possible icon, relative to the project folder.
struct Candidate {
    QString path;
    std::optional<QString> darkPath;
    qint64 priority = 0;  // lower is better
    qint64 depth = 0;     // lower is better
    bool isSecondary = false;
    bool operator==(const Candidate&) const = default;
};
// The order of candidates: not secondary first, then priority, depth and path.
bool comesBefore(const Candidate& a, const Candidate& b);

const QSet<QString>& excludedFolders();
const QSet<QString>& secondaryFolders();

// Icon file names.
std::optional<Candidate> fileCandidate(const QString& path);
std::optional<qint64> namePriority(const QString& path);

// The git pathspecs of icon files, README files and index pages, in listing order.
const QStringList& listingPathspecs();
const QStringList& iconPathspecs();
// The paths of a "git ls-files -z" output.
QStringList listedPaths(const QByteArray& output);
// Whether a listed path is a README or an index page rather than an icon file.
bool isPageOrReadme(const QString& path);

// Pages and README files.
QStringList indexPages(const QStringList& files);
std::optional<QString> readmeFile(const QStringList& files);
std::optional<QString> readText(const QString& file, const QString& root, qint64 limit);
struct LinkIcon {
    QString href;
    bool isDark = false;
    bool operator==(const LinkIcon&) const = default;
};
QList<LinkIcon> htmlLinkIcons(const QString& html);
std::optional<LinkIcon> linkIcon(const QString& tag);
QHash<QString, QString> tagAttributes(const QString& tag);
QStringList publicPathAlternatives(const QString& href, const QString& pageFolder);
std::optional<QString> existingPublicPath(const QString& href, const QString& pageFolder, const QString& root);
QStringList readmeImageSources(const QString& text);
std::optional<QString> resolveReference(const QString& reference, const QString& base);
QList<Candidate> htmlIconCandidates(const QStringList& files, const QString& root);
QList<Candidate> readmeImageCandidates(const QStringList& files, const QString& root);
inline constexpr qint64 pageLimit = 262'144;
inline constexpr qint64 readmeLimit = 65'536;

// The search.
QList<Candidate> rankedCandidates(const QStringList& paths, const QList<Candidate>& html,
                                  const QList<Candidate>& readme);
struct Attempt {
    Rendered rendered;
    QString source;
};
// Draws one candidate unless its file, bundle or icon set was tried already in this search.
std::optional<Attempt> render(const Candidate& candidate, const QString& root, QSet<QString>& visited);
// The choice among the attempts of one search: the first drawn at 48 pixels or more, else
// the first drawn at all. Only the first 16 candidates are ever tried.
class ArtworkChoice {
public:
    static constexpr qsizetype maxAttempts = 16;
    // Whether the choice is made and no later candidate needs trying.
    bool offer(std::optional<Attempt> attempt);
    std::optional<RenderedArtwork> result() const;

private:
    std::optional<Attempt> chosen_;
};
// The listed paths that are neither a README nor an index page.
QStringList iconFilePaths(const QStringList& files);
// The first of the first 16 candidates drawn at 48 pixels or more, else the first drawn at all.
std::optional<RenderedArtwork> bestArtwork(const QList<Candidate>& ranked, const QString& root);
std::optional<RenderedArtwork> search(const QStringList& files, const QString& root);
// Searches a folder of this machine; `git` is the program to ask for the listing.
QFuture<std::optional<RenderedArtwork>> find(const QString& folder);

// Reading a project's files: repository files are hostile, so a file counts only when its
// real path (links followed) lies inside `folder`, and is read only when it is a plain file.
std::optional<QString> containedPath(const QString& file, const QString& folder);
// At most `limit` bytes of a contained plain file.
std::optional<QByteArray> readInside(const QString& file, const QString& folder, qint64 limit);
// A contained file of at most `limit` bytes, whole; none when it is bigger.
std::optional<QByteArray> readWholeInside(const QString& file, const QString& folder, qint64 limit);

// Drawing one file, which must lie inside `folder`.
const QSet<QString>& refusedDigests();
std::optional<Rendered> renderFile(const QString& file, const QString& folder, const QSet<QString>& refusing);
// A file the user picked: an Icon Composer bundle, an application's ".desktop" entry (its
// themed icon), an icon file, an SVG or any picture; no shape limits, at most 32 MiB.
std::optional<Rendered> renderChosenFile(const QString& file);
QByteArray svgVariant(const QByteArray& svg, bool dark);
std::optional<qsizetype> matchingBrace(const QString& text, qsizetype from);

// Asset-catalog icon sets and Icon Composer bundles.
std::optional<QString> assetCatalogIcon(const QString& folder);
std::optional<Rendered> iconBundle(const QString& folder);

// The same search for a folder on another machine, through its workspace host: the files
// it reads are copied into a private mirror folder that is gone when the search ends.
namespace RemoteFiles {
Platform::Task<std::optional<RenderedArtwork>> find(QString repository, std::shared_ptr<WorkspaceHost> host);
}

}  // namespace ProjectArtworkFinder
