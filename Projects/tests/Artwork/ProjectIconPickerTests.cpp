#include "Projects/Artwork/ProjectIconPicker.h"

#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/ProjectsModel.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TolvaCore/ProjectStore.h"
#include "TolvaUI/tests/PictureBytes.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>

namespace {

QList<OptionLabel*> options(const ProjectIconPicker& picker) {
    QList<OptionLabel*> shown;
    for (OptionLabel* option : picker.findChildren<OptionLabel*>())
        if (option->isVisible()) shown << option;
    return shown;
}

OptionLabel* option(const ProjectIconPicker& picker, const QString& title) {
    for (OptionLabel* shown : options(picker))
        if (shown->text() == title) return shown;
    return nullptr;
}

}  // namespace

TEST(ProjectIconPicker, AFolderOffersItsPlainChoicesAndAChosenPictureBecomesTheIcon) {
    QTemporaryDir dir;
    ProjectsModel model(std::make_shared<FileProjectStore>(dir.filePath("projects.json")),
                        std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(dir.path()));
    waitFor(model.load());
    QDir().mkpath(dir.filePath("app"));
    const Project project = waitFor(model.addProject(dir.filePath("app"), QStringLiteral("<b>App</b>")));
    ProjectArtworks artworks([](const QString&, std::shared_ptr<WorkspaceHost>, const QString&) {
        return QtFuture::makeReadyFuture(std::optional(ProjectArtworks::Lookup{}));
    });
    artworks.configure(dir.filePath("project-icons"), {}, {});
    QStringList asked;
    std::optional<QString> answer;
    ProjectIconPicker picker(project.id, model, artworks, [&](const QString& message, const QString& folder) {
        asked << message << folder;
        return answer;
    });
    picker.show();
    QApplication::processEvents();

    ASSERT_EQ(options(picker).size(), 5);
    const struct {
        const char* title;
        bool isEnabled;
        std::optional<QString> note;
    } tiles[] = {
        {"Automatic", true, std::nullopt},
        {"From Project", false, "Not a Git repository"},
        {"GitHub Avatar", false, "Not on GitHub"},
        {"Folder", true, std::nullopt},
        {"Image", true, std::nullopt},
    };
    for (const auto& tile : tiles) {
        OptionLabel* shown = option(picker, tile.title);
        ASSERT_TRUE(shown) << tile.title;
        EXPECT_EQ(shown->isEnabled(), tile.isEnabled) << tile.title;
        EXPECT_EQ(shown->note(), tile.note) << tile.title;
    }
    EXPECT_TRUE(option(picker, "Automatic")->isSelected());
    bool headingIsPlain = false;
    for (QLabel* label : picker.findChildren<QLabel*>())
        if (label->text() == "Icon for “<b>App</b>”") headingIsPlain = label->textFormat() == Qt::PlainText;
    EXPECT_TRUE(headingIsPlain) << "names show as plain text";

    option(picker, "Folder")->click();
    spinUntil([&] { return model.project(project.id)->icon == ProjectIconChoice::folder; });
    QApplication::processEvents();
    EXPECT_TRUE(option(picker, "Folder")->isSelected());

    // A cancelled panel and a picture that cannot be used change nothing.
    option(picker, "Image")->click();
    EXPECT_EQ(asked, (QStringList{"Choose an image or app to use as the icon for “<b>App</b>”.", dir.filePath("app")}));
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    answer = broken.fileName();
    option(picker, "Image")->click();
    QApplication::processEvents();
    EXPECT_EQ(model.project(project.id)->icon, ProjectIconChoice::folder);

    QFile logo(dir.filePath("logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(pngBytes({64, 64}, Qt::blue));
    logo.close();
    answer = logo.fileName();
    option(picker, "Image")->click();
    spinUntil([&] { return model.project(project.id)->icon == ProjectIconChoice::image; });
    EXPECT_TRUE(artworks.hasCustomIcon(project.id));
    QApplication::processEvents();
    EXPECT_TRUE(option(picker, "Image")->isSelected());
    if (const QString shots = qEnvironmentVariable("TOLVA_SCREENSHOTS"); !shots.isEmpty())
        picker.grab().save(QDir(shots).filePath("icon-picker.png"));
}
