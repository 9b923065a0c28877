#include "Tolva/tests/LinkedStudio.h"

#include "Projects/Artwork/ProjectArtworks.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using LinkTesting::eventually;

namespace {

// Whether the project comes to show these icons, asking as a view does at each paint; the
// light one stands in for the dark one until that arrives too.
bool shows(ProjectArtworks& artworks, const Project& project, const QColor& light, const QColor& dark) {
    return eventually([&] {
        artworks.request(project, true, true);
        const auto artwork = artworks.artwork(project, true, true);
        return artwork && artwork->light.pixelColor(16, 16) == light && artwork->dark.pixelColor(16, 16) == dark;
    });
}

}  // namespace

// A linked Mac's project shows the icons that Mac shows for it, fetched from its daemon by
// digest and kept on disk under the digest, and follows a new icon named there.
TEST(LinkedProjectIcons, ALinkedProjectShowsTheIconsItsMacShows) {
    LinkedStudio studio;
    ASSERT_TRUE(studio.client());
    QTemporaryDir icons;
    ProjectArtworks artworks;
    artworks.configure({}, {}, {});
    artworks.configureLinkedIcons([&](const Project& project) { return studio.linked->linkedIcon(project); },
                                  icons.path());
    const Project project = LinkedSessions::project(studio.client()->projects().front(), studio.mac.id);
    artworks.request(project, true, true);
    EXPECT_FALSE(artworks.artwork(project, true, true)) << "its Mac names no icon yet";

    const QByteArray red = pngBytes({32, 32}, Qt::red), blue = pngBytes({32, 32}, Qt::blue);
    studio.publishIcons(red, blue);
    ASSERT_TRUE(shows(artworks, project, Qt::red, Qt::blue));
    for (const QByteArray& icon : {red, blue}) {
        QFile kept(icons.filePath(ProjectIconImage::digest(icon) + ".png"));
        ASSERT_TRUE(eventually([&] { return kept.exists(); }));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), icon);
    }
    EXPECT_FALSE(artworks.artwork(project, false, false)) << "an icon of the project's own, as the settings have it";

    const QByteArray green = pngBytes({32, 32}, Qt::green);
    studio.publishIcons(green, green);
    EXPECT_TRUE(shows(artworks, project, Qt::green, Qt::green));
}
