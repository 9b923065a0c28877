/*
 * Checks which picture, source name or shared PNG a project ends up with, using a fake avatar
 * lookup together with real temporary repositories and icon files. Searches and avatar lookups are
 * started by `load`, `enqueue`, `sharedIcon` or a paint and finish later, so a test waits with
 * `Testing::eventually` until the stored result is there before reading it. `configure` supplies
 * the icon folder, the avatar folder and the way to reach a machine, and comes before the calls
 * that need them. The fake keeps a record of the paths it was asked for, which is how the tests
 * tell a lookup that ran from one that was skipped, parked or answered from the store.
 */
#include "Projects/Artwork/ProjectArtworks.h"

#include "FileIcons/FileIcons.h"
#include "Files/LocalWorkspaceHost.h"
#include "Platform/UserDefaults.h"
#include "Projects/Artwork/ProjectAvatar.h"
#include "Projects/tests/Artwork/ArtworkTesting.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TestSupport/WatchedFifo.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using Kind = ProjectArtworks::Lookup::Kind;
using Need = ProjectArtworks::AvatarNeed;

// Commits a README, and an icon when given one.
void fill(Repository& repository, const std::optional<QByteArray>& icon) {
    // Without an icon the commit holds just the README, and a search of that repository ends in
    // `Kind::missing`.
    if (icon) repository.add("icon.png", *icon);
    repository.add("README.md", "# app\n");
    repository.commit();
}

// The avatar lookups asked for, each answered with `answer`.
struct FakeAvatars {
    // Holds one entry per call in the order of the calls, so a lookup that ran twice would show up
    // as a second entry.
    QStringList asked;
    // Runs parallel to `asked`: an entry is true when that call was handed a host and false when
    // the pointer was null.
    QList<bool> withHost;
    // Read when a lookup runs, not when `lookup` is called, so a test may set it after the
    // ProjectArtworks has been built.
    ProjectArtworks::Lookup answer{Kind::missing, std::nullopt};
    // The returned function points back at this object, so the fake must not move and must outlive
    // the ProjectArtworks that holds the function.
    ProjectArtworks::AvatarLookup lookup() {
        return [this](const QString& path, std::shared_ptr<WorkspaceHost> host, const QString&) {
            asked << path;
            withHost << bool(host);
            // The future is finished before it is returned, so a test that waits is waiting for
            // ProjectArtworks to store the result, never for the fake.
            return QtFuture::makeReadyFuture(std::optional(answer));
        };
    }
};

// Light and dark start as copies of one QImage, which share their pixels and compare equal until
// one of them is painted over.
ProjectArtwork picture(QColor color) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    return {image, image, QStringLiteral("github.com/owner")};
}

// A repository on GitHub whose owner's avatar is green in light and magenta in dark.
struct TwoToneAvatar {
    QTemporaryDir avatarFolder;
    ProjectArtwork twoTone = picture(Qt::green);
    FakeAvatars avatars;
    // Has to stay below `avatars`: members are built in the order they are declared and destroyed
    // in reverse, so the fake exists before this takes its lookup and is still there when this
    // goes away.
    ProjectArtworks artworks{avatars.lookup()};
    Repository repository;
    Project project;
    TwoToneAvatar() {
        // Filling detaches the dark image from the pixels it shares with the light one, so light
        // stays green.
        twoTone.dark.fill(Qt::magenta);
        avatars.answer = {Kind::found, twoTone};
        artworks.configure({}, avatarFolder.path(), {});
        fill(repository, std::nullopt);
        project = makeProject("app", repository.root());
        // An explicit choice shows the avatar whatever the two setting flags say, so tests built
        // on this fixture do not hinge on them.
        project.icon = ProjectIconChoice::gitHubAvatar;
    }
};

}  // namespace

// The single wait is for the plain project's avatar, the result that needs the most steps: its
// search must come back missing first. The icon project was loaded ahead of it, and the assertions
// after the wait count on its search being stored by then.
TEST(ProjectArtworks, TheWorkerSearchesThenLooksUpTheAvatarOnlyWhenAsked) {
    Repository withIcon;
    fill(withIcon, pngBytes({64, 64}, Qt::blue));
    Repository without;
    fill(without, std::nullopt);
    QTemporaryDir avatarFolder;
    FakeAvatars avatars;
    avatars.answer = {Kind::found, picture(Qt::green)};
    ProjectArtworks artworks(avatars.lookup());
    artworks.configure({}, avatarFolder.path(), {});
    const Project iconProject = makeProject("icon", withIcon.root());
    const Project plainProject = makeProject("plain", without.root());

    artworks.load(iconProject, true, true);
    artworks.load(plainProject, true, true);
    Testing::eventually([&] { return artworks.avatarLookup(plainProject).has_value(); });
    ASSERT_EQ(artworks.projectIconLookup(iconProject)->kind, Kind::found);
    EXPECT_EQ(artworks.projectIconLookup(iconProject)->artwork->source, "icon.png");
    EXPECT_EQ(artworks.avatarLookup(iconProject), std::nullopt) << "the project's own icon is enough";
    EXPECT_EQ(artworks.projectIconLookup(plainProject)->kind, Kind::missing);
    EXPECT_EQ(avatars.asked, QStringList{without.root()});

    // What each choice shows, whatever the settings for the explicit ones.
    Project chosen = plainProject;
    EXPECT_EQ(artworks.artwork(chosen, true, true)->source, "github.com/owner");
    // The avatar is still stored at this point. Turning the last flag off only hides it, as the
    // explicit avatar choice shows with both flags off.
    EXPECT_EQ(artworks.artwork(chosen, true, false), std::nullopt);
    chosen.icon = ProjectIconChoice::gitHubAvatar;
    EXPECT_EQ(artworks.artwork(chosen, false, false)->source, "github.com/owner");
    chosen.icon = ProjectIconChoice::folder;
    // The folder choice wins over both flags and over the stored avatar.
    EXPECT_EQ(artworks.artwork(chosen, true, true), std::nullopt);
    Project icon = iconProject;
    icon.icon = ProjectIconChoice::projectIcon;
    EXPECT_EQ(artworks.artwork(icon, false, false)->source, "icon.png");

    // A second ask finds the results stored and runs nothing again.
    artworks.enqueue(plainProject, true, Need::always);
    // This project has a stored search but no avatar result, so `Need::always` adds that one
    // lookup. The record then reads plain, icon: two entries, where a repeat for the plain
    // project, queued just before, would make it three.
    artworks.enqueue(iconProject, true, Need::always);
    Testing::eventually([&] { return artworks.avatarLookup(iconProject).has_value(); });
    EXPECT_EQ(avatars.asked, (QStringList{without.root(), withIcon.root()}));
}

// A job that does not run gives nothing to wait for, so the local project is queued last as a
// marker. Once its search is stored, the folder and the remote project ahead of it have had their
// turn, and the counters can be read.
TEST(ProjectArtworks, FoldersQueueNothingAndRemoteJobsWaitForTheirMachine) {
    Repository sentinel;
    fill(sentinel, std::nullopt);
    QTemporaryDir avatarFolder;
    FakeAvatars avatars;
    ProjectArtworks artworks(avatars.lookup());
    // Captured by reference below, so changing it later changes what the configured function
    // answers without another `configure`.
    bool connected = false;
    const QUuid machine = QUuid::createUuid();
    // A null host is what keeps the remote job parked. Once `connected` is true, a
    // LocalWorkspaceHost plays the remote machine, which is enough for the lookup to receive a
    // host that is not null.
    artworks.configure({}, avatarFolder.path(), [&](const QUuid& id) -> std::shared_ptr<WorkspaceHost> {
        if (!connected || id != machine) return nullptr;
        return std::make_shared<LocalWorkspaceHost>();
    });
    const Project folder = makeProject("folder", sentinel.root(), Project::Kind::folder);
    const Project remote = makeProject("remote", "/srv/app", Project::Kind::git, machine);
    const Project local = makeProject("local", sentinel.root());
    int changes = 0;
    QObject::connect(&artworks, &ProjectArtworks::changed, [&] { ++changes; });

    artworks.enqueue(folder, true, Need::always);
    artworks.enqueue(remote, false, Need::always);
    // `Need::never` limits this job to the search, so the marker itself adds nothing to `asked`
    // and accounts for exactly one change.
    artworks.enqueue(local, true, Need::never);
    Testing::eventually([&] { return artworks.projectIconLookup(local).has_value(); });
    EXPECT_EQ(changes, 1) << "only the sentinel's search was stored";
    EXPECT_TRUE(avatars.asked.isEmpty()) << "the folder asked for nothing and the remote job is parked";
    // The key joins the machine's id, in upper case and without braces, to the path with a colon,
    // so the same path on two machines gives two different keys.
    EXPECT_EQ(ProjectArtworks::cacheKey(remote), machine.toString(QUuid::WithoutBraces).toUpper() + ":/srv/app");

    // News of some other machine, while the host is still refused, must not use up the parked job:
    // the announcement after it has to find the job waiting.
    artworks.machineConnected(QUuid::createUuid());
    connected = true;
    artworks.machineConnected(machine);
    Testing::eventually([&] { return artworks.avatarLookup(remote).has_value(); });
    EXPECT_EQ(avatars.asked, QStringList{"/srv/app"});
    EXPECT_EQ(avatars.withHost, QList<bool>{true});
    EXPECT_EQ(artworks.avatarLookup(remote)->kind, Kind::missing);
    EXPECT_EQ(artworks.avatarLookup(local), std::nullopt);

    // Without an avatar folder every avatar lookup fails without asking.
    artworks.configure({}, {}, {});
    artworks.enqueue(local, false, Need::always);
    Testing::eventually([&] { return artworks.avatarLookup(local).has_value(); });
    // The fake would have answered `missing`, so `failed` by itself shows it was not consulted.
    // The record still holds the one path from the remote job.
    EXPECT_EQ(artworks.avatarLookup(local)->kind, Kind::failed);
    EXPECT_EQ(avatars.asked.size(), 1);
}

TEST(ProjectArtworks, ACustomIconIsReadOnceAndTheDarkFileIsOptional) {
    QTemporaryDir icons;
    FakeAvatars avatars;
    ProjectArtworks artworks(avatars.lookup());
    artworks.configure(icons.path(), {}, {});
    // The path need not exist, because the custom icon files are found from the project's id
    // alone.
    Project project = makeProject("mine", "/nowhere", Project::Kind::folder);
    project.icon = ProjectIconChoice::image;
    const auto files = artworks.customIconFiles(project.id);
    ASSERT_TRUE(files);
    // `first` is the light file and `second` the dark one. The name is the id in the same
    // upper-case form without braces that the cache key uses.
    EXPECT_EQ(QFileInfo(files->first).fileName(), project.id.toString(QUuid::WithoutBraces).toUpper() + ".png");

    Project missing = project;
    // A separate id keeps this miss apart from `project`, whose file is written next and must
    // still be read.
    missing.id = QUuid::createUuid();
    artworks.load(missing, true, true);
    EXPECT_FALSE(artworks.hasCustomIcon(missing.id));

    QFile light(files->first);
    ASSERT_TRUE(light.open(QIODevice::WriteOnly));
    light.write(pngBytes({16, 16}, Qt::red));
    light.close();
    artworks.load(project, true, true);
    ASSERT_TRUE(artworks.hasCustomIcon(project.id));
    // Both flags are off, yet the chosen image shows. Only the light file was written, so its
    // picture also serves as the dark one.
    const auto artwork = artworks.artwork(project, false, false);
    ASSERT_TRUE(artwork);
    EXPECT_EQ(artwork->dark, artwork->light);

    QFile::remove(files->first);
    artworks.load(project, true, true);
    EXPECT_TRUE(artworks.hasCustomIcon(project.id)) << "the files are read once per run";
}

// A FIFO or a file past the bound in a custom icon's place is no icon, and holds nothing up.
TEST(ProjectArtworks, ACustomIconThatIsNoRegularFileWithinTheBoundIsNone) {
    QTemporaryDir icons;
    FakeAvatars avatars;
    ProjectArtworks artworks(avatars.lookup());
    artworks.configure(icons.path(), {}, {});
    Project fifo = makeProject("fifo", "/nowhere", Project::Kind::folder);
    fifo.icon = ProjectIconChoice::image;
    // The FIFO is made at the exact path of the light icon, so `load` comes upon it as if it were
    // the picture.
    Testing::WatchedFifo watched(artworks.customIconFiles(fifo.id)->first);
    ASSERT_TRUE(watched.isMade());
    artworks.load(fifo, true, true);
    watched.passed();
    EXPECT_EQ(watched.rescues(), 0) << "the load waited on the FIFO";
    EXPECT_FALSE(artworks.hasCustomIcon(fifo.id));

    Project large = makeProject("large", "/nowhere", Project::Kind::folder);
    large.icon = ProjectIconChoice::image;
    QFile light(artworks.customIconFiles(large.id)->first);
    ASSERT_TRUE(light.open(QIODevice::WriteOnly));
    light.write(pngBytes({16, 16}, Qt::red));
    // The file begins as a valid 16 by 16 PNG and is then stretched to 64 << 20 = 67,108,864
    // bytes, so its size and not its content is what rules it out.
    ASSERT_TRUE(light.resize(64 << 20));
    light.close();
    artworks.load(large, true, true);
    EXPECT_FALSE(artworks.hasCustomIcon(large.id));
}

// Painting never waits for a lookup: it draws what is stored at that moment and falls back to the
// folder picture until the avatar has arrived.
TEST(ProjectArtworks, TheAvatarDrawsTheArtworkForTheSchemeElseTheFallbacks) {
    TwoToneAvatar fixture;
    FakeAvatars& avatars = fixture.avatars;
    ProjectArtworks& artworks = fixture.artworks;
    Project& project = fixture.project;
    QTemporaryDir settings;
    Platform::UserDefaults defaults(settings.filePath("defaults.json"));

    const auto draw = [&](const Project& shown, bool dark) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ProjectAvatar::paint(painter, QRectF(0, 0, 40, 40), shown, {dark, 1}, artworks, defaults);
        painter.end();
        return image;
    };
    // This paint also starts the avatar lookup. The test calls neither `load` nor `enqueue`, yet
    // the wait further down ends with a result.
    const QImage waiting = draw(project, false);
    EXPECT_NE(waiting.pixelColor(20, 20), QColor(Qt::green)) << "the fallback shows while the lookup runs";
    // The expected picture is painted onto an equally transparent image of the same size, so the
    // two can be compared whole and not just at one pixel.
    QImage plainFolder(40, 40, QImage::Format_ARGB32);
    plainFolder.fill(Qt::transparent);
    QPainter folderPainter(&plainFolder);
    FileIcons::defaultFolderImage().paint(&folderPainter, QRect(0, 0, 40, 40));
    folderPainter.end();
    EXPECT_EQ(waiting, plainFolder) << "the icon theme's plain folder";
    Testing::eventually([&] { return artworks.avatarLookup(project).has_value(); });
    EXPECT_EQ(draw(project, false).pixelColor(20, 20), QColor(Qt::green));
    // The stored artwork holds both pictures, so changing the scheme needs no second lookup.
    EXPECT_EQ(draw(project, true).pixelColor(20, 20), QColor(Qt::magenta));
    EXPECT_EQ(avatars.asked.size(), 1) << "drawing again asks for nothing new";

    Project home =
        makeProject("Terminals", FolderPath::canonical(QUrl::fromLocalFile(QDir::homePath())), Project::Kind::folder);
    EXPECT_TRUE(ProjectArtworks::isHomeFolder(home));
    // The path is unchanged. A machine id alone makes the answer false, since this user's home
    // path means nothing special on another machine.
    home.machine = QUuid::createUuid();
    EXPECT_FALSE(ProjectArtworks::isHomeFolder(home));
}

// One project goes through a chain of saves, and the steps lean on each other. The SVG leaves a
// dark file behind so that its removal by the next save can be seen, and the refused files are
// checked against the last accepted picture, wide.png.
TEST(ProjectArtworks, AChosenFileBecomesTheIconFilesWithADarkFileOnlyWhenItDiffers) {
    QTemporaryDir dir;
    // Only named here, not created, so the first save has to make the folder itself.
    const QString icons = dir.filePath("project-icons");
    FakeAvatars avatars;
    ProjectArtworks artworks(avatars.lookup());
    artworks.configure(icons, {}, {});
    const QUuid project = QUuid::createUuid();
    const auto files = artworks.customIconFiles(project);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        // The ASSERT macros of gtest return without a value, which a lambda returning a QString
        // cannot do, so a failed write is reported with EXPECT. The file is closed as the lambda
        // ends, so its bytes are written before a caller uses the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return dir.filePath(name);
    };
    const QString svg = put("Logo.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="40">
        <style>rect{fill:black}@media (prefers-color-scheme: dark){rect{fill:white}}</style>
        <rect width="10" height="40"/></svg>)");
    ASSERT_TRUE(artworks.saveCustomIcon(svg, project));
    EXPECT_TRUE(QFileInfo::exists(files->second)) << "the dark rendering differs";
    // The drawing is 10 by 40, but the stored picture is a square of 128 on each side.
    EXPECT_EQ(QImage(files->first).size(), QSize(128, 128));
    EXPECT_EQ(artworks.customIconFiles(project)->first, files->first);
    Project shown = makeProject("p", "/nowhere", Project::Kind::folder);
    // The icons were saved under `project`, so the id from `makeProject` is replaced to let
    // `shown` find them.
    shown.id = project;
    shown.icon = ProjectIconChoice::image;
    // No `load` is needed in between: the save itself makes the picture available, with the chosen
    // file's name as its source.
    EXPECT_EQ(artworks.artwork(shown, true, true)->source, "Logo.svg");

    const QString wide = put("wide.png", pngBytes({100, 20}));
    ASSERT_TRUE(artworks.saveCustomIcon(wide, project));
    EXPECT_FALSE(QFileInfo::exists(files->second)) << "the same picture serves dark";
    // A 100 by 20 picture becomes a 100 by 100 square: the longer side sets the size, and it is
    // not enlarged to the 128 that the SVG was drawn at.
    EXPECT_EQ(QImage(files->first).size(), QSize(100, 100)) << "chosen pictures have no shape limits";

    // The refusals cover bytes that are no picture, an SVG that refers to another file, and SVG
    // text in a file named as a PNG.
    const struct {
        const char* name;
        QByteArray bytes;
    } refused[] = {
        {"broken.png", "not a picture"},
        {"outside.svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><image href="/etc/x.png"/></svg>)"},
        {"svg.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"/>)"},
    };
    for (const auto& file : refused)
        EXPECT_FALSE(artworks.saveCustomIcon(put(file.name, file.bytes), project)) << file.name;
    EXPECT_EQ(artworks.artwork(shown, true, true)->source, "wide.png") << "a refused file changes nothing";

    // An Icon Composer bundle and an application's desktop entry are drawn as icons too.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("App.icon/Assets")));
    // `put` creates files but no folders, so the bundle's directories have to be there before
    // this.
    put("App.icon/icon.json",
        R"({"fill":{"solid":"srgb:0.1,0.4,0.9,1"},"groups":[{"layers":[{"image-name":"g.png"}]}]})");
    put("App.icon/Assets/g.png", pngBytes({512, 512}, Qt::white));
    const QString glyph = put("glyph.png", pngBytes({48, 48}, Qt::darkGreen));
    for (const QString& chosen :
         {dir.filePath("App.icon"), put("tool.desktop", "[Desktop Entry]\nName=Tool\nIcon=" + glyph.toUtf8() + "\n")}) {
        ASSERT_TRUE(artworks.saveCustomIcon(chosen, project)) << chosen.toStdString();
        // Both are drawn at 128, even the desktop entry whose picture is only 48 by 48, whereas
        // wide.png kept its own 100.
        EXPECT_EQ(QImage(files->first).size(), QSize(128, 128)) << chosen.toStdString();
        EXPECT_FALSE(QFileInfo::exists(files->second)) << chosen.toStdString();
        // The source names what was chosen, so it reads tool.desktop and not the glyph.png that
        // the entry points to.
        EXPECT_EQ(artworks.artwork(shown, true, true)->source, QFileInfo(chosen).fileName());
    }

    // The icon folder cannot be made: the save fails and says so in the log.
    put("blocked", "a file where the folder should be");
    artworks.configure(dir.filePath("blocked/icons"), {}, {});
    EXPECT_FALSE(artworks.saveCustomIcon(wide, project));
    // With no icon folder configured there is nowhere to save, so a picture that was accepted
    // earlier is now refused.
    artworks.configure({}, {}, {});
    EXPECT_FALSE(artworks.saveCustomIcon(wide, project));
}

// A desktop entry may name any file as its icon: only a regular file's picture is drawn, read
// without waiting on a FIFO, and an SVG there draws no other file.
TEST(ProjectArtworks, ADesktopEntryNamesItsIconOnlyThroughARegularPictureFile) {
    QTemporaryDir dir;
    Testing::WatchedFifo pipe(dir.filePath("pipe.png"));
    ASSERT_TRUE(pipe.isMade());
    // The link leads to the FIFO, so looking at the link alone is not enough: what it points to
    // has to be a regular file.
    ASSERT_TRUE(QFile::link(dir.filePath("pipe.png"), dir.filePath("link.png")));
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return dir.filePath(name);
    };
    put("red.png", pngBytes({48, 48}, Qt::red));
    // The raw string is split to insert the path. That path leads to a real, readable picture, so
    // the refusal comes from the reference itself and not from a file that is absent.
    put("outside.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><image href=")" +
                           dir.filePath("red.png").toUtf8() + R"(" width="9" height="9"/></svg>)");
    FakeAvatars avatars;
    ProjectArtworks artworks(avatars.lookup());
    artworks.configure(dir.filePath("project-icons"), {}, {});
    const QUuid project = QUuid::createUuid();
    // Opening a FIFO can block and `/dev/zero` never runs out of bytes, so the two test different
    // ways of getting stuck. The plain red.png must succeed, which shows that the entry's format
    // is not what fails the others.
    const struct {
        QString icon;
        bool drawn;
    } cases[] = {
        {dir.filePath("pipe.png"), false},    {dir.filePath("link.png"), false}, {QStringLiteral("/dev/zero"), false},
        {dir.filePath("outside.svg"), false}, {dir.filePath("red.png"), true},
    };
    for (const auto& c : cases) {
        // Opening for writing empties the file, so each round replaces the entry of the round
        // before under the same name.
        const QString entry = put("tool.desktop", "[Desktop Entry]\nName=Tool\nIcon=" + c.icon.toUtf8() + "\n");
        EXPECT_EQ(artworks.saveCustomIcon(entry, project), c.drawn) << c.icon.toStdString();
    }
    // Checked once after the loop, since pipe.png and link.png both lead to this one FIFO.
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the icon was read from a FIFO";
}

TEST(ProjectArtworks, SharedIconsAreSmallPNGsWithHashesMadeAgainOnlyForNewPictures) {
    TwoToneAvatar fixture;
    FakeAvatars& avatars = fixture.avatars;
    ProjectArtworks& artworks = fixture.artworks;
    Project& project = fixture.project;
    const ProjectArtwork& twoTone = fixture.twoTone;

    // Returns at once with what is known and starts the lookup as a side effect, so the same call
    // gives an icon after the wait.
    EXPECT_EQ(artworks.sharedIcon(project, true, true), std::nullopt) << "nothing is known yet";
    Testing::eventually([&] { return artworks.avatarLookup(project).has_value(); });
    const auto icon = artworks.sharedIcon(project, true, true);
    ASSERT_TRUE(icon && icon->dark);
    // The avatar is only 8 by 8, so the shared picture is scaled up to the fixed 96 by 96.
    EXPECT_EQ(QImage::fromData(icon->light.png, "PNG").size(), QSize(96, 96));
    // The hash is taken over the encoded PNG bytes, so it can be worked out again from the PNG
    // alone.
    EXPECT_EQ(icon->light.hash, ProjectIconImage::digest(icon->light.png));
    EXPECT_NE(icon->dark->hash, icon->light.hash);
    EXPECT_EQ(artworks.sharedIcon(project, true, true), icon) << "the same pictures give the same icon";
    EXPECT_EQ(avatars.asked.size(), 1) << "asking again queues nothing";

    // One picture for both appearances, or two with the same pixels: no dark part.
    const struct {
        const char* name;
        // `copy()` gives the image memory of its own, so the second case is recognised only by
        // comparing pixels, not by noticing shared data.
        QImage dark;
    } alike[] = {{"the same picture", twoTone.light}, {"an equal copy", twoTone.light.copy()}};
    for (const auto& c : alike) {
        FakeAvatars same;
        same.answer = {Kind::found, ProjectArtwork{twoTone.light, c.dark, QStringLiteral("github.com/owner")}};
        // A new ProjectArtworks has nothing stored, so it asks this round's fake. The fixture's
        // own would still answer with green and magenta.
        ProjectArtworks sameArtworks(same.lookup());
        sameArtworks.configure({}, fixture.avatarFolder.path(), {});
        // The result is dropped because the call is made only to start the lookup.
        sameArtworks.sharedIcon(project, true, true);
        Testing::eventually([&] { return sameArtworks.avatarLookup(project).has_value(); });
        const auto shared = sameArtworks.sharedIcon(project, true, true);
        ASSERT_TRUE(shared) << c.name;
        EXPECT_EQ(shared->dark, std::nullopt) << c.name;
    }

    // The avatar is still stored, so the choice alone is what withholds it.
    project.icon = ProjectIconChoice::folder;
    EXPECT_EQ(artworks.sharedIcon(project, true, true), std::nullopt) << "a plain folder has no shared icon";
}

TEST(ProjectArtworks, SharedIconSettingsCountAsOnUnlessStoredAsFalse) {
    Repository repository;
    fill(repository, pngBytes({64, 64}, Qt::blue));
    const Project project = makeProject("app", repository.root());
    QTemporaryDir settings;
    Platform::UserDefaults defaults(settings.filePath("defaults.ini"));
    // The static form works on the process-wide `ProjectArtworks::shared()`. This first call sets
    // off the repository search, which the loop below then relies on being stored.
    ProjectArtworks::sharedIcon(project, defaults);
    Testing::eventually([&] { return ProjectArtworks::shared().projectIconLookup(project).has_value(); });

    // The number 5 and the text "yes" are not booleans, yet they leave the settings on. With both
    // stored as false, the icon that was found is no longer shared.
    const struct {
        QVariant fromProject;  // invalid: not stored
        QVariant gitHubAvatars;
        bool shared;
    } cases[] = {
        {QVariant(), QVariant(), true},
        {5, QStringLiteral("yes"), true},
        {false, false, false},
    };
    for (const auto& c : cases) {
        for (const auto& [key, value] : {std::pair(ProjectIconSettings::fromProjectKey, c.fromProject),
                                         std::pair(ProjectIconSettings::gitHubAvatarsKey, c.gitHubAvatars)}) {
            // An invalid value removes the key instead of leaving it alone, so a row never
            // inherits what an earlier row stored.
            if (value.isValid())
                defaults.setValue(key, value);
            else
                defaults.remove(key);
        }
        EXPECT_EQ(ProjectArtworks::sharedIcon(project, defaults).has_value(), c.shared)
            << c.fromProject.toString().toStdString();
    }
}
