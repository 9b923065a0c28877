/*
 * Searches a local project folder for artwork and holds the listing, ranking and choosing steps
 * that the remote search uses too, so a change to them affects both. find lists tracked files with
 * git in the background, search gathers candidates from file names, pages and the readme, and
 * bestArtwork draws them in ranked order until ArtworkChoice is satisfied.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/Async/Background.h"
#include "Projects/LocalGit.h"

namespace ProjectArtworkFinder {

namespace {

// The resolution, as the longer side in pixels, from which a drawing ends the search.
constexpr qint64 goodResolution = 48;
constexpr double listingTimeout = 10;

}  // namespace

const QStringList& iconPathspecs() {
    static const QStringList pathspecs = [] {
        const QStringList patterns = {"**/*.icon/icon.json",
                                      "**/*.appiconset/*.png",
                                      "**/mipmap-*/ic_launcher.png",
                                      "**/mipmap-*/ic_launcher.webp",
                                      "**/icon*.icns",
                                      "**/appicon*.icns",
                                      "**/app-icon*.icns",
                                      "**/icon*.ico",
                                      "**/icon*.jpg",
                                      "**/apple-icon*.jpg",
                                      "**/favicon*.svg",
                                      "**/favicon*.png",
                                      "**/favicon*.ico",
                                      "**/apple-touch-icon*.png",
                                      "**/apple-icon*.png",
                                      "**/android-chrome-*.png",
                                      "**/icon*.svg",
                                      "**/icon*.png",
                                      "**/app-icon*.png",
                                      "**/appicon*.png",
                                      "**/logo*.svg",
                                      "**/logo*.png",
                                      ".idea/icon.svg",
                                      ".idea/icon.png"};
        QStringList specs;
        for (const QString& pattern : patterns) specs << QStringLiteral(":(glob,icase)") + pattern;
        return specs;
    }();
    return pathspecs;
}

const QStringList& listingPathspecs() {
    static const QStringList pathspecs = iconPathspecs() + QStringList{QStringLiteral(":(glob,icase)README*"),
                                                                       QStringLiteral(":(glob,icase).github/README*"),
                                                                       QStringLiteral(":(glob,icase)**/index.html")};
    return pathspecs;
}

// With -z git ends each name with a NUL and does not quote unusual characters. The empty piece
// after the last NUL is skipped.
QStringList listedPaths(const QByteArray& output) {
    return QString::fromUtf8(output).split(QChar(u'\0'), Qt::SkipEmptyParts);
}

// The readme tests look at the start of the whole path: "README-banner.png" at the top counts as a
// readme, "docs/readme.md" does not.
bool isPageOrReadme(const QString& path) {
    const QString lowered = path.toLower();
    return lowered.startsWith(u"readme") || lowered.startsWith(u".github/readme") ||
           lowered.section(u'/', -1) == u"index.html";
}

QList<Candidate> rankedCandidates(const QStringList& paths, const QList<Candidate>& html,
                                  const QList<Candidate>& readme) {
    QList<Candidate> candidates;
    for (const QString& path : paths)
        if (const auto candidate = fileCandidate(path)) candidates << *candidate;
    candidates << html << readme;
    // Stability decides ties: candidates that compare equal stay in the order files, pages,
    // readme.
    std::stable_sort(candidates.begin(), candidates.end(), comesBefore);
    return candidates;
}

// Returns true when the search can stop. With resolutions 32, 40 and 64 in turn, 32 is kept, 40 is
// ignored, and 64 replaces it and ends the search.
bool ArtworkChoice::offer(std::optional<Attempt> attempt) {
    if (!attempt) return false;
    const bool isGood = attempt->rendered.resolution >= goodResolution;
    // A good drawing wins; of the small ones only the first is kept.
    if (isGood || !chosen_) chosen_ = std::move(attempt);
    return isGood;
}

std::optional<RenderedArtwork> ArtworkChoice::result() const {
    if (!chosen_) return std::nullopt;
    return RenderedArtwork{chosen_->rendered.light, chosen_->rendered.dark, chosen_->source};
}

QStringList iconFilePaths(const QStringList& files) {
    QStringList paths;
    for (const QString& file : files)
        if (!isPageOrReadme(file)) paths << file;
    return paths;
}

std::optional<RenderedArtwork> bestArtwork(const QList<Candidate>& ranked, const QString& root) {
    QSet<QString> visited;
    ArtworkChoice choice;
    // An attempt that yields nothing, such as an icon set already visited, still uses up one of
    // the allowed attempts.
    for (const Candidate& candidate : ranked.mid(0, ArtworkChoice::maxAttempts))
        if (choice.offer(render(candidate, root, visited))) break;
    return choice.result();
}

std::optional<RenderedArtwork> search(const QStringList& files, const QString& root) {
    return bestArtwork(
        rankedCandidates(iconFilePaths(files), htmlIconCandidates(files, root), readmeImageCandidates(files, root)),
        root);
}

QFuture<std::optional<RenderedArtwork>> find(const QString& folder) {
    return Platform::inBackground([folder]() -> std::optional<RenderedArtwork> {
        const QStringList arguments = QStringList{"ls-files", "-z", "--"} + listingPathspecs();
        // result() blocks until git has answered, which is why the whole search runs in the
        // background.
        const LocalGit::Outcome listing = LocalGit::git(arguments, folder, listingTimeout).result();
        if (!listing) return std::nullopt;
        return search(listedPaths(listing->toUtf8()), folder);
    });
}

}  // namespace ProjectArtworkFinder
