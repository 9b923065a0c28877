/*
 * Checks the search for a project's icon from its smallest rules up to whole searches. The first
 * tests feed names, references, pages and style sheets to single functions; later ones draw real
 * pictures and search real git repositories made in temporary folders. Searches give futures, so
 * each is awaited before its result is looked at. The search of another machine's project runs
 * through a real daemon behind RecordingHost, whose record shows which files were asked for and
 * which were left alone.
 */
#include "Projects/Artwork/ProjectArtworkFinder.h"

#include "Platform/Files/TemporaryDirectory.h"
#include "Projects/tests/Artwork/ArtworkTesting.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TestSupport/HostileRepository.h"
#include "TolvaCore/Daemon/DaemonWorkspaceHost.h"
#include "TolvaCore/tests/DaemonTesting.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QBuffer>
#include <QImageWriter>

using namespace ProjectArtworkFinder;

namespace {

// Another machine's files and git through its daemon, with every read and listing written
// down; `hostile` is added to the first listing, as a machine that lies about its files would.
class RecordingHost final : public WorkspaceHost {
public:
    // Shares ownership of the wrapped host and passes every call on to it; only git() and read()
    // do anything besides.
    explicit RecordingHost(std::shared_ptr<WorkspaceHost> inner) : inner_(std::move(inner)) {}
    // One entry per read, in call order, made of the last two parts of the path and the limit.
    QStringList reads;
    int listings = 0;
    // Has to be set before the first git() call, which copies it; a later change has no effect.
    QByteArray hostile;

    QFuture<std::optional<GitRun>> git(const QStringList& arguments, const QString& directory, double timeout,
                                       const std::optional<QByteArray>& input) override {
        // The count goes up when the call is made, not when it finishes, so two listings under way
        // together cannot both be the first. gitOperation() is not counted.
        const bool first = listings++ == 0;
        return inner_->git(arguments, directory, timeout, input)
            .then([first, extra = hostile](std::optional<GitRun> run) {
                // A run that gave nothing stays empty; the extra bytes go only onto the output of
                // a run that took place.
                if (run && first) run->output += extra;
                return run;
            });
    }
    QFuture<std::optional<GitRun>> gitOperation(const QStringList& arguments, const QString& directory, double timeout,
                                                const std::optional<QByteArray>& input) override {
        return inner_->gitOperation(arguments, directory, timeout, input);
    }
    QFuture<std::optional<std::vector<DirectoryEntry>>> list(const QString& path) override {
        return inner_->list(path);
    }
    QFuture<std::optional<FileRead>> read(const QString& path, qint64 limit) override {
        // The temporary root has a random name, so only the end of the path is kept:
        // "/tmp/x/public/favicon.png" read with limit 4194304 becomes "public/favicon.png
        // 4194304".
        reads << QStringLiteral("%1 %2").arg(path.section(u'/', -2), QString::number(limit));
        return inner_->read(path, limit);
    }
    QFuture<Result<void>> write(const QString& path, const QByteArray& contents) override {
        return inner_->write(path, contents);
    }
    QFuture<QHash<QString, qint64>> lineCounts(const QStringList& paths, qint64 limit) override {
        return inner_->lineCounts(paths, limit);
    }
    QFuture<std::optional<QString>> stamp(const QString& path) override { return inner_->stamp(path); }
    QFuture<std::optional<QByteArray>> tail(const QString& path, qint64 limit) override {
        return inner_->tail(path, limit);
    }
    QFuture<Result<QStringList>> upload(const QStringList& files, const QString& directory,
                                        Progress progress) override {
        return inner_->upload(files, directory, std::move(progress));
    }
    QFuture<Result<QString>> download(const QString& path, const QString& destination, Progress progress) override {
        return inner_->download(path, destination, std::move(progress));
    }
    QFuture<Result<bool>> remove(const QString& path) override { return inner_->remove(path); }
    QFuture<Result<void>> create(const QString& path, bool directory) override {
        return inner_->create(path, directory);
    }
    QFuture<Result<void>> move(const QString& path, const QString& newPath) override {
        return inner_->move(path, newPath);
    }

private:
    std::shared_ptr<WorkspaceHost> inner_;
};

// Lists the mirror folders present now. Tests compare the list before and after a search instead
// of expecting none, so a folder left by something else does no harm.
QStringList mirrors() {
    return QDir(Platform::userTemporaryDirectory().value_or(QString())).entryList({"tolva-icon-*"}, QDir::Dirs);
}

}  // namespace

TEST(ProjectArtwork, IconFileNamesScoreByTheFirstRuleThatApplies) {
    // A lower score ranks earlier, and an empty one means the name is no icon at all. Marks of a
    // development build cost 5: "AppIcon.icns" has 13 and "AppIcon-Dev.icns" 18, "icon.png" has 40
    // and "debug/icon.png" 45. The mark has to be a whole word of its own, since
    // "testing/icon.png" stays at 40.
    const struct {
        const char* path;
        std::optional<qint64> score;
    } cases[] = {
        {"assets/AppIcon.appiconset/icon_512x512.png", 11},
        {"Icon.icon/icon.json", 10},
        {"src-tauri/icons/icon.png", 12},
        {"icons/icon.png", 40},
        {"AppIcon.icns", 13},
        {"icon.icns", 13},
        {"favicon.svg", 20},
        {"favicon.ico", 40},
        {"favicon-32x32.png", 40},
        {"favicon_16.png", 40},
        {"favicon-dark.svg", std::nullopt},
        {"apple-touch-icon-precomposed.png", 30},
        {"apple-icon2.png", 30},
        {"apple-icon-180x180.png", std::nullopt},
        {"android-chrome-512x512.png", 35},
        {"android-chrome-512.png", std::nullopt},
        {"icon_64x64.png", 40},
        {"app_icon.svg", 40},
        {"icon-small.png", std::nullopt},
        {"logomark.png", 50},
        {"logo-2.svg", 60},
        {"logo-dark.png", std::nullopt},
        {"debug/icon.png", 45},
        {"AppIcon-Dev.icns", 18},
        {"apple-touch-icon-beta.png", 35},
        {"staging.appiconset/icon.png", 16},
        {"icon-dev.png", std::nullopt},
        {"testing/icon.png", 40},
        {".idea/icon.svg", 0},
    };
    for (const auto& entry : cases) EXPECT_EQ(namePriority(entry.path), entry.score) << entry.path;

    // Some folders rule a file out however good its name is, and their names match in any case.
    EXPECT_EQ(fileCandidate("tests/icon.png"), std::nullopt);
    EXPECT_EQ(fileCandidate("packages/Node_Modules/x/icon.png"), std::nullopt);
    // The depth also carries the pixel density: at the same folder level xxxhdpi gets 70 and hdpi
    // 73, so the sharper launcher icon ranks first.
    EXPECT_EQ(fileCandidate("android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png")->depth, 70);
    EXPECT_EQ(fileCandidate("android/app/src/main/res/mipmap-hdpi/ic_launcher.png")->depth, 73);
    // The folder name has to match whole; "docs-site" merely begins like "docs".
    EXPECT_TRUE(fileCandidate("docs/logo.png")->isSecondary);
    EXPECT_FALSE(fileCandidate("docs-site/logo.png")->isSecondary);
}

TEST(ProjectArtwork, CandidatesRankSecondaryLastThenByPriorityDepthAndPath) {
    const QList<Candidate> ranked =
        rankedCandidates({"docs/logo.png", "Icons/App.icns", "docs/AppIcon.icns", "public/favicon.ico", "logo.png",
                          "assets/icon.png", "icon.png", "android-chrome-512x512.png", "android-chrome-192x192.png"},
                         {}, {});
    QStringList order;
    for (const Candidate& candidate : ranked) order << candidate.path;
    // Each tie falls to the next rule. The two android files share score 35 and go by path.
    // "icon.png" beats "assets/icon.png" by depth, and that one beats "public/favicon.ico" by
    // path, all three at 40. "docs/AppIcon.icns" has a better name than "logo.png", yet comes
    // after it because docs is secondary.
    EXPECT_EQ(order,
              (QStringList{"Icons/App.icns", "android-chrome-192x192.png", "android-chrome-512x512.png", "icon.png",
                           "assets/icon.png", "public/favicon.ico", "logo.png", "docs/AppIcon.icns", "docs/logo.png"}));
}

TEST(ProjectArtwork, ReferencesResolveInsideTheProjectOnly) {
    // The base applies only to relative references: "logo.png" under "docs" becomes
    // "docs/logo.png", while a leading slash starts at the project root. Going up is fine as long
    // as the path stays inside, so "img/../logo.png" passes and "../logo.png" does not. A broken
    // escape such as "%zz" is kept as written, and queries and fragments are cut off.
    const struct {
        const char* reference;
        const char* base;
        std::optional<QString> path;
    } cases[] = {
        {"./assets/logo.png", "", "assets/logo.png"},
        {"../logo.png", "", std::nullopt},
        {"img/../logo.png", "", "logo.png"},
        {"my%20logo.png", "", "my logo.png"},
        {"bad%zzname.png", "", "bad%zzname.png"},
        {"logo.png#gh-light-mode-only", "docs", "docs/logo.png"},
        {"/logo.png?v=2", "docs", "logo.png"},
        {"https://github.com/o/r/blob/main/assets/icon.png", "docs", "assets/icon.png"},
        {"https://github.com/o/r/tree/main/assets/icon.png", "", std::nullopt},
        {"https://raw.githubusercontent.com/o/r/main/art/logo.svg", "", "art/logo.svg"},
        {"https://img.shields.io/badge/x.svg", "", std::nullopt},
        {"data:image/png;base64,AAAA", "", std::nullopt},
        {" \tlogo.png\t", "", "logo.png"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(resolveReference(entry.reference, entry.base), entry.path) << entry.reference;

    // The order is the order of trying, and a path may come twice: "public/favicon.ico" is reached
    // both from the base and from the fixed public folder. Callers have to bear such repeats.
    EXPECT_EQ(publicPathAlternatives("%PUBLIC_URL%/favicon.ico", "public"),
              (QStringList{"public/public/favicon.ico", "public/favicon.ico", "public/favicon.ico", "favicon.ico"}));
    // The winner is not simply the first name given: the one in .github goes before the root, and
    // a bare "README" before "README.md". "readme-assets/logo.png" is no README although it begins
    // like one.
    EXPECT_EQ(readmeFile({"README.md", ".github/README.md", "readme-assets/logo.png"}), ".github/README.md");
    EXPECT_EQ(readmeFile({"README.md", "README"}), "README");
    // Seven pages go in and three come out. The root page leads and the others follow by path, so
    // "app" precedes "web" although it was given later.
    EXPECT_EQ(indexPages({"index.html", "web/index.html", "app/index.html", "site/www/index.html", "docs/index.html",
                          "examples/site/index.html", "a/b/c/d/index.html"}),
              (QStringList{"index.html", "app/index.html", "web/index.html"}));
}

TEST(ProjectArtwork, PagesAndReadmesGiveTheirIconsInDocumentOrder) {
    // Tag and attribute names match in any case, and values may be quoted either way or not at
    // all. A mask icon and a style sheet are not taken. The flag beside the address is true for an
    // icon meant for the dark scheme.
    EXPECT_EQ(
        htmlLinkIcons(
            R"(<LINK REL="Shortcut Icon" href="/a.ico"><link rel=mask-icon href="/m.svg">)"
            R"html(<link rel="stylesheet" href="s.css"><link rel='icon' media="(prefers-color-scheme: dark)" href='/d.png'>)html"),
        (QList<LinkIcon>{{"/a.ico", false}, {"/d.png", true}}));
    // Collects the cases in one text: two outside badges, a picture with a title, an image
    // directive, a picture for dark mode only, and one after a second-level heading. The last two
    // are left out.
    const QString readme = "<img src=\"https://img.shields.io/a.svg\"> ![b](https://x.org/b.png)\n"
                           "![logo](docs/logo.svg \"Logo\")\n"
                           ".. image:: _static/logo.png\n"
                           "![dark](logo-dark.png#gh-dark-mode-only)\n"
                           "## Installation\n![late](late.png)";
    EXPECT_EQ(readmeImageSources(readme), (QStringList{"https://img.shields.io/a.svg", "https://x.org/b.png",
                                                       "docs/logo.svg", "_static/logo.png"}));
    // The second-level heading ends the search even when no picture came before it.
    EXPECT_TRUE(readmeImageSources("## Logo\n![a](a.png)").isEmpty());

    // Nothing is committed here: the functions get their file list as an argument and read the
    // pages straight from the folder.
    Repository repository;
    repository.add("README.md", readme.toUtf8());
    repository.add("public/light.png", pngBytes({64, 64}));
    repository.add("public/dark.png", pngBytes({64, 64}, Qt::black));
    repository.add(
        "index.html",
        R"html(<link rel="icon" href="/light.png"><link rel="icon" href="/dark.png" media="(prefers-color-scheme: dark)">)html");
    const QStringList files{"README.md", "index.html"};
    // The light and dark links become one candidate with two paths. Both addresses start at the
    // site root, yet the files are found under "public".
    EXPECT_EQ(htmlIconCandidates(files, repository.root()),
              (QList<Candidate>{{"public/light.png", QString("public/dark.png"), 18, 0, false}}));
    // Only two of the four sources lie in the project. The first has depth 2 because it is third
    // in the document, after the badges at 0 and 1. Neither picture is on disk, so a candidate is
    // no promise that its file exists.
    const QList<Candidate> fromReadme = readmeImageCandidates(files, repository.root());
    ASSERT_EQ(fromReadme.size(), 2);
    EXPECT_EQ(fromReadme[0], (Candidate{"docs/logo.svg", std::nullopt, 25, 2, false})) << "the badges still count";
    EXPECT_EQ(fromReadme[1].path, "_static/logo.png");
}

TEST(ProjectArtwork, FilesAreDrawnWithinTheirLimitsAndShapes) {
    QTemporaryDir dir;
    // Each limit is tried from both sides: 31 pixels fail and 32 pass; at a width of 100, a height
    // of 60 passes and 59 fails. An upright 60 by 100 is refused although its sides are the same.
    // "huge.png" starts with a good picture and fails only because of the bytes added after it.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<qint64> resolution;
    } cases[] = {
        {"small.png", pngBytes({31, 31}), std::nullopt},
        {"least.png", pngBytes({32, 32}), 32},
        {"big.png", pngBytes({2048, 2048}), 2048},
        {"wide.png", pngBytes({100, 60}), 100},
        {"tall.png", pngBytes({60, 100}), std::nullopt},
        {"flat.png", pngBytes({100, 59}), std::nullopt},
        {"huge.png", pngBytes({64, 64}) + QByteArray(1'048'577, '\0'), std::nullopt},
        {"broken.png", "not a picture", std::nullopt},
    };
    for (const auto& entry : cases) {
        ASSERT_TRUE(put(dir.filePath(entry.name), entry.bytes));
        const auto rendered = renderFile(dir.filePath(entry.name), dir.path(), refusedDigests());
        // Comparing optionals lets one line check both outcomes: a refused file has no resolution,
        // a drawn one reports the longer side of its source.
        EXPECT_EQ(rendered ? std::optional(rendered->resolution) : std::nullopt, entry.resolution) << entry.name;
    }
    // The resolution speaks of the source and not of the result: the file of 2048 pixels is drawn
    // at 128.
    const QImage drawn = QImage::fromData(renderFile(dir.filePath("big.png"), dir.path(), {})->light);
    EXPECT_EQ(drawn.size(), QSize(128, 128));

    // A refused picture is refused by its bytes, whatever its name.
    const QByteArray refused = pngBytes({40, 40}, Qt::blue);
    // Digests are compared as lower-case hex of the SHA-256 over the whole file, so the same
    // picture saved with other bytes would have another digest.
    const QString digest = QCryptographicHash::hash(refused, QCryptographicHash::Sha256).toHex();
    ASSERT_TRUE(put(dir.filePath("any.png"), refused));
    EXPECT_EQ(renderFile(dir.filePath("any.png"), dir.path(), {digest}), std::nullopt);
    // The same file passes with the built-in list, which shows that the digest above was the
    // reason for the refusal.
    EXPECT_TRUE(renderFile(dir.filePath("any.png"), dir.path(), refusedDigests()));
}

TEST(ProjectArtwork, FullBleedPicturesGetRoundedCornersAndThumbnailsKeepTheirShape) {
    // Draws at side 64 and reads the PNG back, so the checks see the pixels as they are stored. An
    // empty result must not reach this dereference.
    const auto drawn = [](const QImage& image) { return QImage::fromData(*squarePNG(image, 64), "PNG"); };
    QImage photo(64, 64, QImage::Format_ARGB32);
    photo.fill(Qt::blue);
    const QImage rounded = drawn(photo);
    EXPECT_EQ(qAlpha(rounded.pixel(0, 0)), 0) << "an opaque square is rounded";
    // With side 64 the radius is 14.4. The middle of pixel (2, 2) lies about 16.8 from the arc's
    // centre at (14.4, 14.4), so it is outside the curve and clear.
    EXPECT_EQ(qAlpha(rounded.pixel(2, 2)), 0) << "the corner radius is 0.225 of the side";
    EXPECT_EQ(rounded.pixelColor(0, 32), QColor(Qt::blue)) << "the edges stay";
    QImage almost = photo;
    // An alpha of 250 at one corner is enough to count as a shape of its own. The check looks at
    // the opposite corner, which would be clear if rounding had still taken place.
    almost.setPixelColor(0, 0, QColor(0, 0, 255, 250));
    EXPECT_EQ(qAlpha(drawn(almost).pixel(63, 63)), 255) << "one corner below 251 keeps the picture square";

    QImage wide(300, 100, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    const QImage thumbnail = QImage::fromData(*thumbnailPNG(wide), "PNG");
    ASSERT_EQ(thumbnail.size(), QSize(96, 96));
    const struct {
        int row;
        int alpha;
    } rows[] = {{31, 0}, {32, 255}, {63, 255}, {64, 0}};
    for (const auto& row : rows) EXPECT_EQ(qAlpha(thumbnail.pixel(0, row.row)), row.alpha) << row.row;
    EXPECT_EQ(qAlpha(QImage::fromData(*thumbnailPNG(photo), "PNG").pixel(0, 0)), 255) << "thumbnails are not clipped";
    EXPECT_EQ(thumbnailPNG(QImage()), std::nullopt);
}

TEST(ProjectArtwork, SvgStyleSheetsKeepOnlyTheWantedScheme) {
    // The braces inside "b{x:{y}}" make sure the block is closed by its own brace and not by the
    // first one that comes.
    const QByteArray svg =
        "<style>a{fill:red}@media (prefers-color-scheme: dark) { a { fill: white } b{x:{y}} }</style>";
    // For the wanted scheme the wrapper goes and its content stays, spaces included; for the other
    // scheme the whole block goes.
    EXPECT_EQ(svgVariant(svg, true), "<style>a{fill:red} a { fill: white } b{x:{y}} </style>");
    EXPECT_EQ(svgVariant(svg, false), "<style>a{fill:red}</style>");
    EXPECT_EQ(svgVariant("<svg/>", true), "<svg/>");
    // The rule is matched by exact case, so this sheet comes back unchanged.
    EXPECT_EQ(svgVariant("@MEDIA (prefers-color-scheme: dark) {a{}}", true),
              "@MEDIA (prefers-color-scheme: dark) {a{}}");
    // Two cases in one: the light block is dropped while dark is wanted, and a rule without an
    // opening brace is left as it stands, with no search past the end.
    EXPECT_EQ(svgVariant("@media (prefers-color-scheme: light) {x}@media (prefers-color-scheme: dark) no brace", true),
              "@media (prefers-color-scheme: dark) no brace");
    // The depth goes to 1 at index 0, to 2 at index 2, back to 1 at index 4 and to 0 at index 6,
    // which is the answer. The next text ends at depth 1 and so has no match.
    EXPECT_EQ(matchingBrace("{a{b}c}", 0), 6);
    EXPECT_EQ(matchingBrace("{a{b}", 0), std::nullopt);
}

TEST(ProjectArtwork, AnAssetCatalogSetGivesItsLargestPlainImage) {
    QTemporaryDir dir;
    const QString set = dir.filePath("AppIcon.appiconset");
    // The pixel size is the size times the scale: "a.png" has 512, "b.png" and "c.png" both 1024.
    // "dark.png" would have 4096, but an entry with appearances is not plain and does not count.
    // None of the pictures exist on disk, so the choice rests on the list alone.
    ASSERT_TRUE(put(set + "/Contents.json", R"({"images":[
        {"filename":"a.png","size":"512x512","scale":"1x"},
        {"filename":"b.png","size":"512x512","scale":"2x"},
        {"filename":"c.png","size":"1024x1024","scale":"1x"},
        {"filename":"dark.png","size":"1024x1024","scale":"4x","appearances":[{}]}]})"));
    EXPECT_EQ(assetCatalogIcon(set), set + "/b.png") << "a later entry wins only when strictly larger";
    // Without a Contents.json the picture files themselves are compared, here 32 against 64
    // pixels.
    ASSERT_TRUE(put(dir.filePath("Plain.appiconset/one.png"), pngBytes({32, 32})));
    ASSERT_TRUE(put(dir.filePath("Plain.appiconset/two.png"), pngBytes({64, 64})));
    EXPECT_EQ(assetCatalogIcon(dir.filePath("Plain.appiconset")), dir.filePath("Plain.appiconset/two.png"));
    EXPECT_EQ(assetCatalogIcon(dir.filePath("Missing.appiconset")), std::nullopt);
}

TEST(ProjectArtwork, TheSearchTakesTheFirstSharpIconOfTheTrackedFiles) {
    Repository repository;
    // This one is secondary and ranks last, but it is the only file here that is sharp enough, so
    // the search has to go through all the others to reach it.
    repository.add("docs/logo.png", pngBytes({512, 512}));
    repository.add("icon.png", pngBytes({32, 32}));
    repository.add("logo.png", pngBytes({40, 40}));
    repository.add("public/favicon.ico", "not an icon");
    repository.commit();
    // Added after the commit, so git does not track it. Its name would rank first, and it must not
    // even be tried.
    repository.add("AppIcon.icns", "untracked");
    auto found = waitFor(find(repository.root()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "docs/logo.png") << "the small ones only stand in";

    // Only the working copy is removed; git's index still lists the path. The search has to pass
    // over a listed file that is gone.
    QFile::remove(repository.dir.filePath("docs/logo.png"));
    found = waitFor(find(repository.root()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "icon.png") << "the first small drawing wins, not the larger one";

    QTemporaryDir plain;
    // At 64 pixels the icon would be sharp enough, so only the lack of a repository can explain
    // the empty result.
    ASSERT_TRUE(put(plain.filePath("icon.png"), pngBytes({64, 64})));
    EXPECT_EQ(waitFor(find(plain.path())), std::nullopt) << "nothing without git";
}

// The search's listing is a read like any other: a repository's monitor, filters and hooks stay still.
TEST(ProjectArtwork, TheSearchRunsNoProgramTheRepositoryNames) {
    QTemporaryDir dir;
    const QString repo = dir.filePath("repo");
    const QString marker = dir.filePath("ran");
    const auto made = hostileRepository(repo, marker);
    // The setup has to have worked, or the missing marker at the end would prove nothing.
    ASSERT_TRUE(made && made->status == 0);
    ASSERT_TRUE(put(repo + "/icon.png", pngBytes({64, 64})));
    plainGit({"-C", repo, "-c", "core.hooksPath=/dev/null", "add", "icon.png"});
    // Building the repository or adding the icon may have set off one of its programs. The marker
    // is removed just before the search, so that only the search can bring it back.
    QFile::remove(marker);
    const auto found = waitFor(find(repo));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "icon.png");
    // The text after the check is made only on failure; it shows what the program that ran wrote
    // into the marker.
    EXPECT_FALSE(QFile::exists(marker)) << [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }();
}

TEST(ProjectArtwork, EachKindOfIconIsFoundOnceItIsTrackedAndNotBefore) {
    QByteArray icns;
    {
        // The inner block closes the buffer before its bytes are used in the table below.
        QBuffer buffer(&icns);
        buffer.open(QIODevice::WriteOnly);
        QImage art(256, 256, QImage::Format_ARGB32);
        art.fill(Qt::darkGreen);
        ASSERT_TRUE(QImageWriter(&buffer, "icns").write(art));
    }
    const struct {
        const char* kind;
        QList<std::pair<const char*, QByteArray>> files;
        const char* source;
        // The side of the drawn picture: a source of 64 pixels stays at 64, larger ones come down
        // to 128.
        int side;
    } kinds[] = {
        {"picture", {{"assets/icon.png", pngBytes({64, 64})}}, "assets/icon.png", 64},
        {"icon file", {{"macos/AppIcon.icns", icns}}, "macos/AppIcon.icns", 128},
        {"Icon Composer bundle",
         {{"App.icon/icon.json",
           R"({"fill":{"solid":"srgb:0.1,0.4,0.9,1"},"groups":[{"layers":[{"image-name":"glyph.png"}]}]})"},
          {"App.icon/Assets/glyph.png", pngBytes({512, 512}, Qt::white)}},
         "App.icon",
         128},
        {"README logo",
         {{"README.md", "# App\n\n![The app](media/header.png)\n"}, {"media/header.png", pngBytes({64, 64})}},
         "media/header.png",
         64},
    };
    for (const auto& kind : kinds) {
        Repository repository;
        // The first commit makes this a real repository with a listing, so the empty result below
        // is due to the icon being untracked and not to missing git.
        repository.add("main.c", "int main() {}\n");
        repository.commit();
        for (const auto& [path, bytes] : kind.files) repository.add(path, bytes);
        EXPECT_EQ(waitFor(find(repository.root())), std::nullopt) << kind.kind << " untracked";
        // Staging is enough to count as tracked; no second commit is made.
        git(repository.root(), {"add", "-A"});
        const auto found = waitFor(find(repository.root()));
        ASSERT_TRUE(found) << kind.kind;
        EXPECT_EQ(found->source, kind.source) << kind.kind;
        EXPECT_EQ(QImage::fromData(found->light, "PNG").size(), QSize(kind.side, kind.side)) << kind.kind;
    }
}

TEST(ProjectArtwork, AnotherMachinesIconIsSearchedInAMirrorThatIsGoneAfterwards) {
    // Declared before the host because the connecting function refers to it; locals are destroyed
    // in reverse order, so the daemon goes after it.
    DaemonTesting::RealDaemon daemon;
    auto daemonHost = std::make_shared<DaemonWorkspaceHost>([&daemon]() -> std::shared_ptr<DaemonStream> {
        auto stream = daemon.connect();
        return stream->isConnected() ? stream : nullptr;
    });
    Repository repository;
    // At over 70,000 bytes the text is longer than the 65,536 asked for, and the picture link
    // stands after the cut.
    repository.add("README.md", QByteArray(70'000, 'x') + "![logo](art/readme-logo.png)");
    repository.add("art/readme-logo.png", pngBytes({256, 256}));
    // One address lies inside the project and one climbs out of it; only the first may ever be
    // read.
    repository.add("index.html", R"(<link rel="icon" href="/favicon.png"><link rel="icon" href="../../secret.png">)");
    // At 20 pixels it is below the least size of 32, so it takes up a try without ending the
    // search.
    repository.add("public/favicon.png", pngBytes({20, 20}));
    // a10 and a11 draw small, a15 and later are sharp but come too late, the others are too small to draw.
    for (int i = 0; i < 20; ++i) {
        const int side = i == 10 ? 40 : i == 11 ? 44 : i >= 15 ? 64 : 20;
        // The number is padded to two digits so that order by path is order by number; otherwise
        // "a10" would come before "a2" and other files would be among those tried.
        repository.add(QStringLiteral("a%1/icon.png").arg(i, 2, 10, QChar('0')), pngBytes({side, side}));
    }
    repository.commit();
    // Taken before the search starts, as the state that has to be there again afterwards.
    const QStringList before = mirrors();

    auto host = std::make_shared<RecordingHost>(daemonHost);
    // The path has 11 characters; length 12 takes in the closing zero byte as well, so the added
    // entry is ended like a whole one.
    host->hostile = QByteArray("../icon.png", 12);
    const auto found = waitFor(RemoteFiles::find(repository.root(), host));
    // Nothing drew at 48 pixels or more; the first candidate that drew at all stands in.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "a10/icon.png") << "the first small drawing, not the larger one after it";
    EXPECT_EQ(host->listings, 2) << "the first listing and the page's referenced files";
    const QString reads = host->reads.join(", ");
    // The limits differ by kind of file: 262,144 bytes for a page, 65,536 for the README and
    // 4,194,304 for a picture.
    EXPECT_TRUE(host->reads.contains(QFileInfo(repository.root()).fileName() + "/index.html 262144"))
        << reads.toStdString();
    EXPECT_TRUE(reads.contains("/README.md 65536")) << "read, but too big to copy";
    EXPECT_FALSE(reads.contains("readme-logo")) << "so its pictures are never asked for";
    EXPECT_TRUE(host->reads.contains("public/favicon.png 4194304"));
    EXPECT_FALSE(reads.contains("secret")) << reads.toStdString();
    // The page's favicon, the lying "../icon.png" (never asked for) and a00 to a13 are the 16 tried.
    EXPECT_FALSE(reads.contains("..")) << reads.toStdString();
    // The places are counted as 1 + 1 + 14 = 16, which makes a13 the last file read. The path that
    // climbs out uses up a place although it is never read.
    EXPECT_TRUE(host->reads.contains("a13/icon.png 4194304")) << reads.toStdString();
    EXPECT_FALSE(reads.contains("a14/")) << reads.toStdString();
    EXPECT_FALSE(QFile::exists(QFileInfo(repository.root()).path() + "/icon.png"))
        << "nothing lands outside the mirror";
    EXPECT_EQ(mirrors(), before);

    // A failed search has to clean up as well. The host has answered its first listing by now, so
    // the false entry is not added again.
    const auto none = waitFor(RemoteFiles::find(QDir(repository.root()).filePath("missing"), host));
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(mirrors(), before);
}

TEST(ProjectArtwork, HostileRepositoryFilesAreNeverDrawnNorReadOutsideTheProject) {
    QTemporaryDir outside;
    ASSERT_TRUE(put(outside.filePath("secret.png"), pngBytes({64, 64})));
    // The picture inside this drawing is named by a file address outside the repository. The
    // target is real, so an empty result means it was refused and not merely missing.
    const QByteArray externalSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
        width="64" height="64"><image width="64" height="64" xlink:href="file://)" +
                                   outside.filePath("secret.png").toUtf8() + R"("/></svg>)";
    Repository repository;
    // The first link goes up one folder and down into the other temporary folder beside this one;
    // the second looks like an inside path but passes through the linked folder made below.
    repository.add("README.md", "# App\n![logo](../" + QFileInfo(outside.path()).fileName().toUtf8() +
                                    "/secret.png)\n![linked](art/secret.png)\n");
    repository.add("icon.svg", externalSvg);
    // The content is SVG under a PNG name, so the name alone must not decide that it can be drawn.
    repository.add("logo.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"/>");
    repository.add("Icon.icon/icon.json", R"({"groups":[{"layers":[{"image-name":"../../)" +
                                              QFileInfo(outside.path()).fileName().toUtf8() +
                                              R"(/secret.png"},{"image-name":"link.png"}]}]})");
    repository.add("keep", "");
    ASSERT_TRUE(QDir().mkpath(repository.dir.filePath("Icon.icon/Assets")));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), repository.dir.filePath("Icon.icon/Assets/link.png")));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), repository.dir.filePath("favicon.png")));
    // This device never ends, so a read up to the end of the file would never return.
    ASSERT_TRUE(QFile::link("/dev/zero", repository.dir.filePath("app-icon.png")));
    // A linked folder makes "art/secret.png" look as if it lay inside; only resolving the link
    // shows where the file really is.
    ASSERT_TRUE(QFile::link(outside.path(), repository.dir.filePath("art")));
    repository.commit();
    EXPECT_EQ(waitFor(find(repository.root())), std::nullopt);

    // An empty file and a refused one have to stay apart: "keep" gives empty bytes, the others
    // give no value.
    const struct {
        const char* name;
        std::optional<QByteArray> text;
    } reads[] = {
        {"favicon.png", std::nullopt},   {"app-icon.png", std::nullopt}, {"art/secret.png", std::nullopt},
        {"../secret.png", std::nullopt}, {"keep", QByteArray()},
    };
    for (const auto& read : reads)
        EXPECT_EQ(readWholeInside(repository.dir.filePath(read.name), repository.root(), 1024), read.text) << read.name;
    // The two readers treat a long file differently: this one gives the first 5 bytes, while the
    // one below gives nothing when the whole file does not fit the limit.
    EXPECT_EQ(readInside(repository.dir.filePath("README.md"), repository.root(), 5), "# App") << "a long file is cut";
    EXPECT_EQ(readWholeInside(repository.dir.filePath("README.md"), repository.root(), 5), std::nullopt);

    // The same pictures carried inside the files are drawn.
    const QByteArray inlineSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><use href="#a"/>
        <image width="64" height="64" href="data:image/png;base64,)" +
                                 pngBytes({8, 8}).toBase64() + R"("/></svg>)";
    // References within the document, such as "#a", and data carried in the address are both
    // allowed; only names that lead out are refused.
    ASSERT_TRUE(put(repository.dir.filePath("inline.svg"), inlineSvg));
    EXPECT_TRUE(renderFile(repository.dir.filePath("inline.svg"), repository.root(), {}));
    EXPECT_EQ(renderFile(repository.dir.filePath("icon.svg"), repository.root(), {}), std::nullopt);
    EXPECT_EQ(iconBundle(repository.dir.filePath("Icon.icon")), std::nullopt);
}

TEST(ProjectArtwork, OnlyTheFirstSixteenCandidatesAreTriedAndTheFirstSharpOneWins) {
    // Makes one square picture per side and ranks them in the order given, then returns the name
    // of the winner, or an empty string if none was drawn.
    const auto best = [](const QList<int>& sides) {
        QTemporaryDir dir;
        QList<Candidate> ranked;
        for (qsizetype i = 0; i < sides.size(); ++i) {
            const QString name = QStringLiteral("icon%1.png").arg(i, 2, 10, QChar(u'0'));
            // A check that ends the function needs one that returns nothing, so this lambda can
            // only use the kind that goes on.
            EXPECT_TRUE(put(dir.filePath(name), pngBytes({sides[i], sides[i]})));
            ranked << Candidate{name, std::nullopt, i, 0, false};
        }
        const auto found = bestArtwork(ranked, dir.path());
        return found ? found->source : QString();
    };
    QList<int> small(16, 40);
    EXPECT_EQ(best(small + QList<int>{512}), "icon00.png") << "the 17th, sharp as it is, is never tried";
    // Both reach 48 and the earlier one wins, even over icon00, which at 40 pixels can only stand
    // in.
    small[5] = small[9] = 48;
    EXPECT_EQ(best(small), "icon05.png") << "the first reaching 48 pixels";
}

TEST(ProjectArtwork, OutsideReferencesAreFoundInCompressedAndWideDocumentsToo) {
    QTemporaryDir outside;
    ASSERT_TRUE(put(outside.filePath("secret.png"), pngBytes({64, 64})));
    const auto svgNaming = [](const QByteArray& target) {
        return R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><image width="64" height="64" href=")" +
               target + R"("/></svg>)";
    };
    const QByteArray secret = outside.filePath("secret.png").toUtf8();
    const QByteArray carried = "data:image/png;base64," + pngBytes({8, 8}).toBase64();
    // Runs the system's gzip, which has to be installed. Closing the write channel tells it that
    // the input is complete; without that it would go on waiting until the time runs out.
    const auto gzip = [](const QByteArray& bytes) {
        QProcess process;
        process.start("gzip", {"-c"});
        process.write(bytes);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.readAllStandardOutput();
    };
    const auto wide = [](const QByteArray& bytes) {
        const QString text = QString::fromUtf8(bytes);
        // The two leading bytes mark the text as little-endian UTF-16. The units are copied in the
        // machine's own order, so the machine has to be little-endian too. The size counts units
        // of two bytes, hence the doubling.
        return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    const auto throughEntity = [](const QByteArray& target) {
        // The address stands only in the entity's declaration, and the image merely says
        // "&where;". A look at the raw attribute would not find it; the entity has to be expanded
        // first.
        return R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY where ")" + target +
               R"(">]><svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><image width="64" height="64" href="&where;"/></svg>)";
    };
    // Each form comes twice, once naming the outside file and once carrying its picture. The
    // second has to be drawn, which shows that the first is refused for its reference and not for
    // its encoding.
    const struct {
        const char* name;
        QByteArray naming;
        QByteArray carrying;
    } forms[] = {
        {"plain", svgNaming(secret), svgNaming(carried)},
        {"compressed", gzip(svgNaming(secret)), gzip(svgNaming(carried))},
        {"UTF-16", wide(svgNaming(secret)), wide(svgNaming(carried))},
        {"an entity", throughEntity(secret), throughEntity(carried)},
    };
    for (const auto& form : forms) {
        Repository repository;
        repository.add("icon.svg", form.naming);
        repository.add("inline.svg", form.carrying);
        repository.add("Icon.icon/icon.json", R"({"groups":[{"layers":[{"image-name":"layer.svg"}]}]})");
        repository.add("Icon.icon/Assets/layer.svg", form.naming);
        repository.add("Carried.icon/icon.json", R"({"groups":[{"layers":[{"image-name":"layer.svg"}]}]})");
        repository.add("Carried.icon/Assets/layer.svg", form.carrying);
        EXPECT_EQ(renderFile(repository.dir.filePath("icon.svg"), repository.root(), {}), std::nullopt) << form.name;
        // A file chosen by hand comes without a project folder, yet a reference leading out of it
        // is refused all the same.
        EXPECT_EQ(renderChosenFile(repository.dir.filePath("icon.svg")), std::nullopt) << form.name;
        EXPECT_TRUE(renderFile(repository.dir.filePath("inline.svg"), repository.root(), {})) << form.name;
        // The bytes 1f 8b begin a gzip stream. The UTF-16 form begins with its byte mark and the
        // entity form with "<?xml", so both skip the bundle checks.
        if (form.naming.startsWith("\x1f\x8b") || form.naming.startsWith("<svg")) {
            // Picture readers take plain and compressed documents as SVG; a bundle's layers are read so.
            EXPECT_EQ(iconBundle(repository.dir.filePath("Icon.icon")), std::nullopt) << form.name;
            EXPECT_TRUE(iconBundle(repository.dir.filePath("Carried.icon"))) << form.name;
        }
    }
}
