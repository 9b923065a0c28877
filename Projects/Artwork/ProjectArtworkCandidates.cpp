/*
 * Judges icon candidates by their path alone, without touching the disk. A path is lowercased,
 * turned away if it runs through an excluded folder, and scored by its name and parent folder;
 * lower scores are better, and a name without a score is no candidate. Folder depth and screen
 * density then form a second number, and comesBefore orders finished candidates by these values.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include <QRegularExpression>

namespace ProjectArtworkFinder {

namespace {

// Anchoring makes the pattern cover the whole stem, so "icon" matches but "silicon" and
// "iconography" do not.
QRegularExpression whole(const char* pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
}

QStringList components(const QString& lowered) { return lowered.split(u'/', Qt::SkipEmptyParts); }

const QStringList densities = {"xxxhdpi", "xxhdpi", "xhdpi", "hdpi", "mdpi", "ldpi"};
const QStringList logoNames = {"logo-mark", "logo-symbol", "logo-icon", "logo-square", "logomark"};
const QSet<QString> buildWords = {"dev", "debug", "beta", "staging", "canary", "nightly", "test"};

// Expects lowercased input. The first rule that matches decides, so narrow rules stand before wide
// ones: favicon.svg gets 20 here, while the favicon pattern further down would give 40. A score of
// 0 is the best, not a miss.
std::optional<qint64> baseScore(const QString& path, const QString& name, const QString& parent,
                                const QString& extension, const QString& stem) {
    if (path.startsWith(u".idea/")) return 0;
    if (name == u"icon.json" && parent.endsWith(u".icon")) return 10;
    if (parent.endsWith(u".appiconset")) return 11;
    if (path.endsWith(u"src-tauri/icons/icon.png")) return 12;
    if (extension == u"icns") return 13;
    if (stem == u"ic_launcher" && parent.startsWith(u"mipmap-")) return 14;
    if (stem == u"favicon" && extension == u"svg") return 20;
    if (stem.startsWith(u"apple-touch-icon")) return 30;
    static const QRegularExpression appleIcon = whole(R"(apple-icon\d*)");
    static const QRegularExpression androidChrome = whole(R"(android-chrome-\d+x\d+)");
    static const QRegularExpression favicon = whole(R"(favicon([-_]?\d+(x\d+)?)?)");
    static const QRegularExpression icon = whole(R"((app[-_]?)?icon([-_]?\d+(x\d+)?)?)");
    static const QRegularExpression logo = whole(R"(logo([-_]?\d+)?)");
    if (appleIcon.match(stem).hasMatch()) return 30;
    if (androidChrome.match(stem).hasMatch()) return 35;
    if (favicon.match(stem).hasMatch()) return 40;
    if (icon.match(stem).hasMatch()) return 40;
    if (logoNames.contains(stem)) return 50;
    if (logo.match(stem).hasMatch()) return 60;
    return std::nullopt;
}

}  // namespace

bool comesBefore(const Candidate& a, const Candidate& b) {
    if (a.isSecondary != b.isSecondary) return !a.isSecondary;
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.depth != b.depth) return a.depth < b.depth;
    // Normalizing lets composed and decomposed spellings of an accented name compare as the same
    // text.
    return a.path.normalized(QString::NormalizationForm_C) < b.path.normalized(QString::NormalizationForm_C);
}

// The names are lowercase and stand for a whole folder name, so callers lowercase the path first.
const QSet<QString>& excludedFolders() {
    static const QSet<QString> folders = {"node_modules", "vendor",      "pods",     "carthage",   "bower_components",
                                          "third_party",  "third-party", "test",     "tests",      "__tests__",
                                          "fixtures",     "example",     "examples", "sample",     "samples",
                                          "template",     "templates",   ".build",   "deriveddata"};
    return folders;
}

// fileCandidate merely ranks files in these folders lower, while indexPages leaves out pages in
// them.
const QSet<QString>& secondaryFolders() {
    static const QSet<QString> folders = {"docs",       "doc",        "documentation", "website", "storybook",
                                          ".storybook", "playground", "playgrounds",   "demo",    "demos",
                                          "e2e"};
    return folders;
}

std::optional<qint64> namePriority(const QString& path) {
    const QString lowered = path.toLower();
    const QStringList parts = components(lowered);
    if (parts.isEmpty()) return std::nullopt;
    const QString name = parts.last();
    const QString parent = parts.size() > 1 ? parts[parts.size() - 2] : QString();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    auto score = baseScore(lowered, name, parent, extension, stem);
    if (!score) return std::nullopt;
    // Whole words are compared, so "latest" is not "test". In "AppIcon-Beta.appiconset/icon.png"
    // the parent holds the word beta, and 11 becomes 16; the 5 is added once however many words
    // match.
    static const QRegularExpression separators(QStringLiteral(R"([^\p{L}\p{N}]+)"));
    for (const QString& word : (parent + u'/' + stem).split(separators, Qt::SkipEmptyParts))
        if (buildWords.contains(word)) return *score + 5;
    return score;
}

std::optional<Candidate> fileCandidate(const QString& path) {
    const QStringList parts = components(path.toLower());
    if (parts.isEmpty()) return std::nullopt;
    const QStringList folders = parts.mid(0, parts.size() - 1);
    for (const QString& folder : folders)
        if (excludedFolders().contains(folder)) return std::nullopt;
    const auto priority = namePriority(path);
    if (!priority) return std::nullopt;
    // A folder without a density suffix keeps 0, the same as xxxhdpi. The hyphen in the test keeps
    // "mipmap-xxhdpi" from matching "xhdpi" or "hdpi".
    qint64 density = 0;
    if (!folders.isEmpty())
        for (qsizetype i = 0; i < densities.size(); ++i)
            if (folders.last().endsWith(u'-' + densities[i])) {
                density = i;
                break;
            }
    bool isSecondary = false;
    for (const QString& folder : folders) isSecondary = isSecondary || secondaryFolders().contains(folder);
    // Density is at most 5, so it never outweighs a folder level worth 10.
    // "app/src/main/res/mipmap-xhdpi/ic_launcher.png" has 6 parts and density 2, giving 62,
    // against 60 for xxxhdpi. The path keeps its original case.
    return Candidate{path, std::nullopt, *priority, 10 * parts.size() + density, isSecondary};
}

}  // namespace ProjectArtworkFinder
