/*
 * Checks the order in which a project's avatar picks its picture: the user's chosen image, then
 * the icon set on the folder itself, then the drawn house or folder. Folder icons are written
 * through a metadata service and read back through GIO, so `unreadable` has to approve that route
 * before a result is trusted; if it does not, one test is skipped and the other leaves out the
 * folder icon. One test paints straight onto an image, while the other lays out real widgets in a
 * themed window and grabs them. Both use a stub for avatar lookups, so no network is involved.
 */
#include "Projects/Artwork/ProjectAvatar.h"

#include "Platform/Files/FolderIcon.h"
#include "Platform/UserDefaults.h"
#include "Platform/tests/FolderMetadata.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/tests/Artwork/ArtworkTesting.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TolvaCore/ProjectLibrary.h"
#include "TolvaUI/tests/PictureBytes.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QUrl>

namespace {

// Answers at once with a default-made Lookup, so these tests depend only on the chosen image, the
// folder's icon and the fallbacks.
ProjectArtworks::AvatarLookup noAvatars() {
    return [](const QString&, std::shared_ptr<WorkspaceHost>, const QString&) {
        return QtFuture::makeReadyFuture(std::optional(ProjectArtworks::Lookup{}));
    };
}

// A chosen picture that is red in light and blue in dark.
const QByteArray twoToneSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
    <style>circle{fill:red}@media (prefers-color-scheme: dark){circle{fill:blue}}</style>
    <circle cx="5" cy="5" r="5"/></svg>)";

// Why this process can't read the metadata the test's service keeps, if it can't: GIO settles
// on how it reads metadata when first used, so a process that used it before the service
// started (an earlier test in the same run) sees none. ctest runs each test on its own.
std::optional<QString> unreadable(FolderMetadata& metadata, const QString& probe) {
    if (metadata.unavailable()) return metadata.unavailable();
    QDir().mkpath(probe);
    // Writes an icon name to a throwaway folder and reads it back through the same platform call
    // the code relies on. The named picture need not exist, as only the text is compared.
    if (const auto failure = metadata.setCustomIcon(probe, QStringLiteral("/probe.png")))
        return QStringLiteral("gvfs cannot keep metadata here: ") + *failure;
    // The write succeeded but this process does not see it, which is a different reason from a
    // service that cannot store anything.
    if (Platform::folderCustomIconFile(probe) != QStringLiteral("/probe.png"))
        return QStringLiteral("GIO started in this process before the test's metadata service");
    return std::nullopt;
}

// The image starts out transparent, so a spot that was never painted cannot pass for one of the
// expected colours.
QImage drawn(ProjectArtworks& artworks, const Project& project, bool dark = false) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ProjectAvatar::paint(painter, QRectF(0, 0, 40, 40), project, {dark, 1}, artworks,
                         Platform::UserDefaults::standard());
    return image;
}

}  // namespace

TEST(ProjectAvatar, AFoldersOwnIconComesAfterTheArtworkAndIsReadOncePerFolder) {
    // Made before anything in the test reads folder metadata, and kept to the end because an icon
    // is changed through it later on.
    FolderMetadata metadata;
    QTemporaryDir dir;
    if (const auto reason = unreadable(metadata, dir.filePath("probe"))) GTEST_SKIP() << reason->toStdString();
    ASSERT_TRUE(put(dir.filePath("pictures/mine.png"), pngBytes({40, 40}, Qt::yellow)));
    ASSERT_TRUE(
        put(dir.filePath("pictures/outside.svg"),
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><image href="/etc/x.png"/></svg>)"));
    // Only the first can be drawn. The others are an SVG that refers to another file, a device
    // that is no regular file, and a path with nothing there.
    const struct {
        const char* folder;
        QString icon;
        bool shown;
    } folders[] = {
        {"mine", QUrl::fromLocalFile(dir.filePath("pictures/mine.png")).toString(), true},
        {"outside", dir.filePath("pictures/outside.svg"), false},
        {"device", QStringLiteral("/dev/zero"), false},
        {"gone", dir.filePath("pictures/gone.png"), false},
    };
    for (const auto& c : folders) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(c.folder)));
        if (const auto failure = metadata.setCustomIcon(dir.filePath(c.folder), c.icon))
            GTEST_SKIP() << "gvfs cannot keep metadata here: " << failure->toStdString();
    }
    ProjectArtworks artworks(noAvatars());
    QTemporaryDir icons;
    artworks.configure(icons.path(), {}, {});

    // Another machine's folder of the same path never shows it, nor hides it from this one.
    const Project remote = makeProject("far", dir.filePath("mine"), Project::Kind::folder, QUuid::createUuid());
    // Asked before the local folder: if this miss were remembered by path alone, `mine` would come
    // back empty in the loop below.
    EXPECT_EQ(artworks.customFolderIcon(remote), std::nullopt);
    for (const auto& c : folders) {
        // The icon comes back from the call itself, so there is no waiting here as there is for
        // searches and avatars.
        const auto icon =
            artworks.customFolderIcon(makeProject(c.folder, dir.filePath(c.folder), Project::Kind::folder));
        EXPECT_EQ(icon.has_value(), c.shown) << c.folder;
    }
    Project project = makeProject("mine", dir.filePath("mine"), Project::Kind::folder);
    EXPECT_EQ(drawn(artworks, project).pixelColor(20, 20), QColor(Qt::yellow));
    // A folder's own icon counts as artwork to share, unlike the plain folder drawing, which gives
    // no shared icon.
    const auto shared = artworks.sharedIcon(project, true, true);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->dark, std::nullopt) << "one picture serves both appearances";

    // `setCustomIcon` returns the reason for a failure, so false means the change was stored. It
    // now names an absent file, which a fresh read would turn into no icon at all.
    ASSERT_FALSE(metadata.setCustomIcon(dir.filePath("mine"), dir.filePath("pictures/gone.png")));
    EXPECT_TRUE(artworks.customFolderIcon(project)) << "a folder's icon is read once per run";

    // The user's own choice comes first.
    ASSERT_TRUE(put(dir.filePath("pictures/chosen.svg"), twoToneSvg));
    ASSERT_TRUE(artworks.saveCustomIcon(dir.filePath("pictures/chosen.svg"), project.id));
    // Saving only stores the files under the project's id; this choice is what makes them show.
    // The folder's yellow icon is still remembered, so red and blue prove that the choice outranks
    // it.
    project.icon = ProjectIconChoice::image;
    EXPECT_EQ(drawn(artworks, project).pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(drawn(artworks, project, true).pixelColor(20, 20), QColor(Qt::blue));
}

// Every fallback at the sidebar's 16 points and the picker's 40, in a dark and a light theme.
TEST(ProjectAvatar, EachFallbackAtSixteenAndFortyPoints) {
    FolderMetadata metadata;
    QTemporaryDir dir;
    ASSERT_TRUE(put(dir.filePath("pictures/chosen.svg"), twoToneSvg));
    ASSERT_TRUE(put(dir.filePath("pictures/own.png"), pngBytes({64, 64}, QColor(230, 160, 30))));
    ProjectArtworks artworks(noAvatars());
    QTemporaryDir icons;
    artworks.configure(icons.path(), {}, {});

    Project chosen = makeProject("chosen", dir.filePath("chosen"), Project::Kind::folder);
    chosen.icon = ProjectIconChoice::image;
    ASSERT_TRUE(artworks.saveCustomIcon(dir.filePath("pictures/chosen.svg"), chosen.id));
    const Project own = makeProject("own", dir.filePath("own"), Project::Kind::folder);
    ASSERT_TRUE(QDir().mkpath(own.path));
    // If the metadata cannot be read back, `&&` stops before an icon is set. The test then goes on
    // without `own`, so the other avatars are still checked.
    const bool hasOwnIcon =
        !unreadable(metadata, dir.filePath("probe")) &&
        !metadata.setCustomIcon(own.path, QUrl::fromLocalFile(dir.filePath("pictures/own.png")).toString());
    const Project home =
        makeProject("Terminals", FolderPath::canonical(QUrl::fromLocalFile(QDir::homePath())), Project::Kind::folder);
    // Its folder is never created and has no icon set, so the plain folder drawing is all that is
    // left to show.
    const Project plain = makeProject("plain", dir.filePath("plain"), Project::Kind::folder);
    QList<Project> shown = {chosen, home, plain};
    // Goes in at index 1 so that `chosen` stays first and the fallbacks stay last, which the index
    // checks below depend on.
    if (hasOwnIcon) shown.insert(1, own);

    const struct {
        const char* theme;
        QColor artwork;  // the chosen picture in the theme's appearance
    } themes[] = {{"Default Dark", Qt::blue}, {"Gruvbox Light", Qt::red}};
    for (const auto& look : themes) {
        QWidget window;
        // The theme is applied before the avatars are made, so they are drawn in its appearance
        // from the start.
        ASSERT_TRUE(applyBuiltInTheme(window, QString::fromUtf8(look.theme)));
        auto* grid = new QGridLayout(&window);
        grid->setSpacing(12);
        // Holds plain pointers: the window's layout gives the avatars to the window, which deletes
        // them at the end of each round.
        QList<ProjectAvatar*> large;
        for (qsizetype row = 0; row < shown.size(); ++row) {
            grid->addWidget(new ProjectAvatar(shown[row], 16, artworks), int(row), 0, Qt::AlignCenter);
            large << new ProjectAvatar(shown[row], 40, artworks);
            grid->addWidget(large.last(), int(row), 1, Qt::AlignCenter);
        }
        // Showing the window and running the pending events lays out and paints the grid before
        // the snapshot is taken.
        window.show();
        QApplication::processEvents();
        snapWidget(window, QStringLiteral("avatars-%1").arg(QString::fromUtf8(look.theme).replace(u' ', u'-')));

        // Pixel (20, 20) is the middle of a 40-point avatar as long as one point is one pixel.
        const auto centre = [](ProjectAvatar* avatar) { return avatar->grab().toImage().pixelColor(20, 20); };
        EXPECT_EQ(centre(large[0]), look.artwork) << look.theme;
        if (hasOwnIcon) {
            EXPECT_EQ(centre(large[1]), QColor(230, 160, 30)) << look.theme;
        }
        // With the folder icon the list is chosen, own, home, plain, so the fallbacks begin at 2;
        // without it they begin at 1.
        for (ProjectAvatar* fallback : large.mid(hasOwnIcon ? 2 : 1)) {
            const QImage image = fallback->grab().toImage();
            bool inked = false;
            // The corner pixel is taken as the background, and one pixel that differs from it is
            // enough. An avatar left blank would have a single colour throughout and fail, while
            // the exact drawing is free to vary with the theme.
            for (int y = 0; y < image.height() && !inked; ++y)
                for (int x = 0; x < image.width() && !inked; ++x)
                    inked = image.pixelColor(x, y) != image.pixelColor(0, 0);
            EXPECT_TRUE(inked) << look.theme << ": the house and the folder are drawn";
        }
    }
}
