/*
 * Drives the project icon picker as a user would: it opens the sheet on a working model and
 * artwork cache, clicks tiles by their titles, and reads the outcome back from the model, the
 * cache and the tiles. PickerFixture supplies the project, and a lambda handed to the picker
 * answers in place of the file panel. A pick may reach the model later than the click, so the
 * first test polls the model and then runs the event loop before it looks at the selection. The
 * second test measures layout and text contrast in both colour schemes.
 */
#include "Projects/Artwork/ProjectIconPicker.h"

#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/ProjectsModel.h"
#include "Projects/tests/ProjectsTesting.h"
#include "TolvaCore/Stores/ProjectStore.h"
#include "TolvaUI/Chrome/ColorScheme.h"
#include "TolvaUI/tests/PictureBytes.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Hidden tiles are left out, and a child counts as visible only once its window is shown, so call
// this after show().
QList<OptionLabel*> options(const ProjectIconPicker& picker) {
    QList<OptionLabel*> shown;
    for (OptionLabel* option : picker.findChildren<OptionLabel*>())
        if (option->isVisible()) shown << option;
    return shown;
}

// Gives null when no visible tile bears the title. The first test dereferences the result freely
// only after its table has asserted that the five titles are there.
OptionLabel* option(const ProjectIconPicker& picker, const QString& title) {
    for (OptionLabel* shown : options(picker))
        if (shown->text() == title) return shown;
    return nullptr;
}

}  // namespace

// A folder project "app" of the name given in a model of its own, and an artwork cache whose
// lookups find nothing.
struct PickerFixture {
    // Declared first because the model's store path and base folder are built from it; members are
    // destroyed in reverse, so the folder outlasts the model and the cache.
    QTemporaryDir dir;
    ProjectsModel model{std::make_shared<FileProjectStore>(dir.filePath("projects.json")),
                        std::make_shared<PlainFolderResolver>(), QUrl::fromLocalFile(dir.path())};
    // The future is complete from the start and holds a default Lookup, so a lookup needs no
    // network and no waiting.
    ProjectArtworks artworks{[](const QString&, std::shared_ptr<WorkspaceHost>, const QString&) {
        return QtFuture::makeReadyFuture(std::optional(ProjectArtworks::Lookup{}));
    }};
    Project project;

    explicit PickerFixture(const QString& name) {
        waitFor(model.load());
        QDir().mkpath(dir.filePath("app"));
        project = waitFor(model.addProject(dir.filePath("app"), name));
        // Icons saved by a test land inside the temporary folder and disappear with it.
        artworks.configure(dir.filePath("project-icons"), {}, {});
    }
};

TEST(ProjectIconPicker, AFolderOffersItsPlainChoicesAndAChosenPictureBecomesTheIcon) {
    // The name carries markup on purpose: a heading that interpreted rich text would show a bold
    // App instead of the tags.
    PickerFixture fixture(QStringLiteral("<b>App</b>"));
    QTemporaryDir& dir = fixture.dir;
    ProjectsModel& model = fixture.model;
    ProjectArtworks& artworks = fixture.artworks;
    // A copy taken before the picks, so its icon goes stale. The checks below look the project up
    // again by id.
    const Project project = fixture.project;
    QStringList asked;
    // Empty stands for a cancelled panel. The lambda captures it by reference, so setting it
    // before a click decides what that click's panel returns.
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
    // Stays false when no label has this exact wording, so the one check covers both the text and
    // its format.
    bool headingIsPlain = false;
    for (QLabel* label : picker.findChildren<QLabel*>())
        if (label->text() == "Icon for “<b>App</b>”") headingIsPlain = label->textFormat() == Qt::PlainText;
    EXPECT_TRUE(headingIsPlain) << "names show as plain text";

    option(picker, "Folder")->click();
    Testing::eventually([&] { return model.project(project.id)->icon == ProjectIconChoice::folder; });
    QApplication::processEvents();
    EXPECT_TRUE(option(picker, "Folder")->isSelected());

    // A cancelled panel and a picture that cannot be used change nothing.
    option(picker, "Image")->click();
    // One message and one folder: the panel was asked once so far, and it was told to start in the
    // project's own folder.
    EXPECT_EQ(asked, (QStringList{"Choose an image or app to use as the icon for “<b>App</b>”.", dir.filePath("app")}));
    QFile broken(dir.filePath("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing flushes the bytes to disk before the picker gets the file's name.
    broken.close();
    answer = broken.fileName();
    option(picker, "Image")->click();
    QApplication::processEvents();
    // Folder was picked earlier so that "unchanged" can be told from a fall back to Automatic.
    EXPECT_EQ(model.project(project.id)->icon, ProjectIconChoice::folder);

    QFile logo(dir.filePath("logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(pngBytes({64, 64}, Qt::blue));
    logo.close();
    answer = logo.fileName();
    option(picker, "Image")->click();
    // The same route as with the broken file, now with bytes that decode, so it is the picture
    // that makes the difference.
    Testing::eventually([&] { return model.project(project.id)->icon == ProjectIconChoice::image; });
    EXPECT_TRUE(artworks.hasCustomIcon(project.id));
    QApplication::processEvents();
    EXPECT_TRUE(option(picker, "Image")->isSelected());
    // Unset and empty variables both read as an empty string here, and then no picture is written.
    if (const QString shots = qEnvironmentVariable("TOLVA_SCREENSHOTS"); !shots.isEmpty())
        picker.grab().save(QDir(shots).filePath("icon-picker.png"));
}

// With a picture of the user's the Image column also holds "Choose Image…": the five tiles and
// the link all show whole inside the sheet's margins, and their texts read, dark and light.
TEST(ProjectIconPicker, EveryTileAndChooseImageShowWholeInTheSheet) {
    PickerFixture fixture(QStringLiteral("App"));
    ProjectsModel& model = fixture.model;
    ProjectArtworks& artworks = fixture.artworks;
    const Project project = fixture.project;
    QFile logo(fixture.dir.filePath("logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(pngBytes({64, 64}, Qt::blue));
    logo.close();
    // Saved straight into the cache before a picker exists, so both passes below open on a project
    // that already has its picture.
    ASSERT_TRUE(artworks.saveCustomIcon(logo.fileName(), project.id));

    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Applied before the picker is built, so the sheet starts out in the scheme under test.
        ColorScheme::apply(dark);
        ProjectIconPicker picker(project.id, model, artworks,
                                 [](const QString&, const QString&) { return std::optional<QString>(); });
        picker.show();
        QApplication::processEvents();
        // The sheet less a margin of 24 on its four sides. A sheet 500 wide leaves x from 24 to
        // 475; a tile of 88 at x 24 covers 24 to 111 and lies inside.
        const QRect inside = picker.rect().adjusted(24, 24, -24, -24);
        ASSERT_EQ(options(picker).size(), 5);
        for (OptionLabel* tile : options(picker)) {
            // A tile's own position is relative to its parent, which need not be the sheet, so its
            // corner is mapped to the picker first.
            const QRect shown(tile->mapTo(&picker, QPoint()), tile->size());
            EXPECT_TRUE(inside.contains(shown))
                << tile->text().toStdString() << " lies at " << shown.x() << "+" << shown.width();
            EXPECT_EQ(shown.width(), 88) << tile->text().toStdString();
        }
        QPushButton* replace = nullptr;
        for (QPushButton* button : picker.findChildren<QPushButton*>())
            if (button->isVisible() && button->text() == "Choose Image…") replace = button;
        ASSERT_TRUE(replace);
        const QRect link(replace->mapTo(&picker, QPoint()), replace->size());
        EXPECT_TRUE(inside.contains(link)) << "the link lies at " << link.x() << "+" << link.width();
        // A button narrower than its text would cut the words off even while its frame lies inside
        // the margins.
        EXPECT_GE(replace->width(), replace->fontMetrics().horizontalAdvance(replace->text()));
        EXPECT_GT(inkContrast(picker, *replace), 0.3);
        for (QLabel* label : picker.findChildren<QLabel*>()) {
            // A disabled tile keeps the desktop's dimmed text.
            if (label->isVisible() && label->isEnabled() && !label->text().isEmpty()) {
                EXPECT_GT(inkContrast(picker, *label), 0.3) << label->text().toStdString();
            }
        }
        snapWidget(picker, dark ? "icon-picker-dark" : "icon-picker-light");
    }
    // Withdraws the light scheme that the last pass left applied, so that it doesn't carry over
    // into other tests.
    ColorScheme::apply(std::nullopt);
}
