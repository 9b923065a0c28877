#pragma once

#include "TolvaCore/Project.h"

#include <QColor>
#include <QWidget>

class QPainter;
class ProjectArtworks;

namespace Platform {
class UserDefaults;
}

// A project's picture: its artwork from the cache (project icon, GitHub avatar or the user's
// image), else the folder's own icon, else a house for the home folder, else a folder. Redraws as the cache fills.
class ProjectAvatar final : public QWidget {
    Q_OBJECT
public:
    ProjectAvatar(const Project& project, int size, ProjectArtworks& artworks, QWidget* parent = nullptr);

    struct Look {
        bool isDark = false;
        qreal pixelRatio = 1;
    };
    // Draws the avatar into the square, asking the cache once per request for what the
    // project's choice and the settings need.
    static void paint(QPainter& painter, const QRectF& square, const Project& project, const Look& look,
                      ProjectArtworks& artworks, const Platform::UserDefaults& defaults);
    // The colour of the home folder's house.
    static QColor homeTint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Project project_;
    ProjectArtworks& artworks_;
};
