/*
 * Draws a project's picture from what the artwork cache holds at that moment, falling back as far
 * as a plain folder. The static paint does all the drawing and also serves painters that have no
 * avatar widget; the paint event only adds the theme, the pixel ratio and the standard settings.
 * No paint waits for a search: it asks for what is needed, draws what there is, and the cache's
 * signal schedules the next one.
 */
#include "Projects/Artwork/ProjectAvatar.h"

#include "FileIcons/FileIcons.h"
#include "Platform/UserDefaults.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "TolvaCore/Settings/SmallSettings.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>

namespace {

QRectF centredSquare(const QPointF& centre, qreal side) {
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

}  // namespace

// The project is copied, so a later change to it needs a new avatar; the cache is held by
// reference and must outlive the widget.
ProjectAvatar::ProjectAvatar(const Project& project, int size, ProjectArtworks& artworks, QWidget* parent)
    : QWidget(parent), project_(project), artworks_(artworks) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Names belong to the row beside the avatar.
    setAccessibleName(QString());
    connect(&artworks_, &ProjectArtworks::changed, this, qOverload<>(&QWidget::update));
}

QColor ProjectAvatar::homeTint() { return FileIcons::slate; }

void ProjectAvatar::paint(QPainter& painter, const QRectF& square, const Project& project, const Look& look,
                          ProjectArtworks& artworks, const Platform::UserDefaults& defaults) {
    const bool usesProjectIcons = defaults.boolValue(ProjectIconSettings::fromProjectKey, true);
    const bool usesAvatars = defaults.boolValue(ProjectIconSettings::gitHubAvatarsKey, true);
    // Asked before the lookup below, so that the first paint already starts the search.
    artworks.request(project, usesProjectIcons, usesAvatars);
    const auto drawPicture = [&](const QImage& picture) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, picture);
        painter.restore();
    };
    if (const auto artwork = artworks.artwork(project, usesProjectIcons, usesAvatars)) {
        drawPicture(look.isDark ? artwork->dark : artwork->light);
    } else if (const auto folderIcon = artworks.customFolderIcon(project)) {
        drawPicture(*folderIcon);
    } else if (ProjectArtworks::isHomeFolder(project)) {
        // In a square of 40 the house is 30 wide and starts 5 in from the left and the top.
        ControlPainting::drawSymbol(painter, QStringLiteral("house"),
                                    centredSquare(square.center(), square.width() * 0.75), homeTint(), look.pixelRatio);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fractional edges grow outward to whole units: 0.5 to 40.5 becomes 0 to 41.
        FileIcons::defaultFolderImage().paint(&painter, square.toAlignedRect());
        painter.restore();
    }
}

void ProjectAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look look{ViewEnvironment::isDark(*this), devicePixelRatioF()};
    paint(painter, rect(), project_, look, artworks_, Platform::UserDefaults::standard());
}
