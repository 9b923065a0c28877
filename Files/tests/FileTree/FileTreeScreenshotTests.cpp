/*
 * Builds a small project in a temporary git repository, opens some folders in its file tree and
 * paints the resulting rows into a picture under the build folder. The test checks the number of
 * rows and that the icons are more than the plain ones; the saved picture is compared with
 * nothing. drawRows paints the rows itself from the model's data, so the picture doesn't exercise
 * the view.
 */
#include "FileTreeTesting.h"

#include "FileIcons/FileIcons.h"
#include "Platform/Desktop/SymbolImage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace FileTreeTesting;

namespace {

constexpr int rowHeight = 24;
constexpr int indent = 12;
constexpr int iconSide = 16;

// The rows as the inspector lays them out: chevron, icon, name, indented by depth.
QImage drawRows(const QList<FileTreeRow>& rows, int width) {
    // Two pixels per point, with 4 points of room above and below: 19 rows at width 280 take 19 *
    // 24 + 8 = 464 points, so 560 by 928 pixels. With the ratio set, the painter works in points.
    QImage image(QSize(width, int(rows.size()) * rowHeight + 8) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QApplication::palette().color(QPalette::Base));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QColor ink = QApplication::palette().color(QPalette::Text);
    for (int i = 0; i < rows.size(); ++i) {
        const FileTreeRow& row = rows[i];
        const int y = 4 + i * rowHeight;
        int x = 6 + row.depth * indent;
        if (row.node.isDirectory) {
            // 18 pixels drawn into 9 points at a ratio of 2, so the symbol isn't scaled.
            const QImage chevron =
                Platform::SymbolImage::render(row.isExpanded ? "chevron.down" : "chevron.right", QSize(18, 18), ink);
            painter.drawImage(QRectF(x, y + 7.5, 9, 9), chevron);
        }
        // Files skip the chevron's room too, which keeps icons of one depth in a column.
        x += 14;
        const QIcon& icon =
            row.node.isDirectory ? FileIcons::folderImage(row.node.name) : FileIcons::fileImage(row.node.name);
        icon.paint(&painter, QRect(x, y + 4, iconSide, iconSide));
        QColor text = ink;
        if (row.isIgnored) text.setAlphaF(0.45);
        painter.setPen(text);
        painter.drawText(QRect(x + iconSide + 6, y, width, rowHeight), Qt::AlignVCenter, row.node.name);
    }
    return image;
}

TEST(FileTreeScreenshot, RowsWithTheirThemeIcons) {
    Platform::FakeMainExecutor executor;
    QTemporaryDir dir;
    git(dir.path(), {"init", "-q"});
    for (const char* file : {"src/main.cpp", "src/main.h", "src/app/view.tsx", "docs/guide.md", "build/out.o",
                             "README.md", "CMakeLists.txt", "package.json", ".gitignore", "LICENSE", "Dockerfile",
                             "assets/logo.svg", "scripts/setup.sh", "Cargo.toml", "server.go", "notes.txt"})
        writeFile(dir.filePath(file));
    // Replaces the empty .gitignore from the loop, so git ignores build.
    writeFile(dir.filePath(".gitignore"), "build/\n");
    auto host = std::make_shared<SettledHost>(std::make_shared<LocalWorkspaceHost>(), executor);
    FileTreeModel tree(dir.path(), std::nullopt, host, false, executor);
    executor.runPosted();
    for (const char* folder : {"src", "src/app", "build"}) tree.toggle(folder);
    executor.advance(1s);

    const QList<FileTreeRow> rows = tree.rows();
    // 14 entries at the top (5 folders, 9 files), 3 in src, 1 in src/app and 1 in build.
    ASSERT_EQ(rows.size(), 19);
    for (const FileTreeRow& row : rows) {
        const QString id = row.node.isDirectory ? FileIcons::folderIconID(row.node.name, FileIcons::shared())
                                                : FileIcons::iconID(row.node.name, FileIcons::shared());
        if (row.node.name == "notes.txt") continue;
        EXPECT_FALSE(id == "file" || id == "folder") << "a themed icon for " << row.node.name.toStdString();
    }
    const QImage shot = drawRows(rows, 280);
    const QString path = QStringLiteral(TOLVA_BUILD_DIR "/screenshots/file-tree.png");
    // QImage::save doesn't create missing folders.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(shot.save(path));
}

}  // namespace
