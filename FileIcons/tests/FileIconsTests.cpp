/*
 * Checks the icon lookup, theme decoding, pictures and view against two sources. A small fixture
 * theme gives exact answers for the order of the lookup and for the fallbacks, while the bundle
 * tests read the theme that the build installed and check that its pictures really draw. Icons are
 * compared through pixels(), since QIcon has no equality of its own. The view tests use the shared
 * theme, so they compare with FileIcons results instead of fixed ids.
 */
#include "FileIcons/FileIconView.h"
#include "FileIcons/FileIcons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

using FileIcons::Theme;

namespace {

const QString fixtureFolder = QStringLiteral(TOLVA_TEST_DATA "/Symbols");

Theme fixture() { return Theme::load(fixtureFolder); }

// One fixed size for all, so that two images can differ only in what was drawn.
QImage pixels(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

}  // namespace

TEST(FileIconLookup, FileNamesFollowNamesThenSuffixesThenLanguages) {
    const Theme plain = fixture();
    // Each changed copy opens or closes one step of the lookup. With the added name, Makefile
    // stops at fileNames; without it, the name has no suffix and goes on to its language. Removing
    // the gitignore extension likewise sends .gitignore on to the language ignore.
    Theme withMakefile = fixture();
    withMakefile.fileNames.insert("makefile", "makefile");
    Theme noGitignore = fixture();
    noGitignore.fileExtensions.remove("gitignore");
    const struct {
        const char* name;
        const Theme& theme;
        const char* icon;
    } cases[] = {
        {"Makefile", withMakefile, "makefile"},
        {"Makefile", plain, "makefile-language"},  // its language
        {"backup.TAR.GZ", plain, "archive"},       // tar.gz before gz
        {"Archive.TAR.GZ", plain, "whole"},        // the whole name first
        {"old.gz", plain, "zip"},
        {".gitignore", plain, "git"},               // the extension before the language
        {".gitignore", noGitignore, "git-ignore"},  // then its language
        {".gitconfig", plain, "settings"},          // language properties, lower case only
        {"README", plain, "document"},              // null "file" keeps the default
        {"notes.", plain, "document"},
        {"main.go", plain, "go"},  // upper-case extension keys match
        {"a..go", plain, "go"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileIcons::iconID(c.name, c.theme).toStdString(), c.icon) << c.name;
}

TEST(FileIconLookup, FoldersAreLookedUpWhole) {
    EXPECT_EQ(FileIcons::folderIconID("Src", fixture()), "folder-src");
    // Unlike files, folders have no suffix search, so src.old is not tried as old or src. A path
    // is not shortened either; that is the view's work.
    EXPECT_EQ(FileIcons::folderIconID("src.old", fixture()), "folder");
    EXPECT_EQ(FileIcons::folderIconID("/a/b/src", fixture()), "folder");
}

TEST(FileIconTheme, ABadThemeIsIgnoredWhole) {
    const struct {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({"iconDefinitions": {"a": {"iconPath": "a.svg"}, "b": {}}})", false},
        {R"({"iconDefinitions": {"a": {"iconPath": 3}}})", false},
        {R"({"fileNames": {"a": 1}})", false},
        {R"({"file": 1})", false},
        {R"([])", false},
        {R"(not json)", false},
        {R"({"iconDefinitions": null, "file": "plain", "extra": [1]})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Theme::decode(c.json).has_value(), c.decodes) << c.json;
    EXPECT_EQ(Theme::load(QStringLiteral("/nonexistent")), Theme());
    EXPECT_EQ(Theme::load(std::nullopt), Theme());
    EXPECT_EQ(Theme::decode(R"({"file": "plain"})")->file, "plain");
}

TEST(FileIconImages, PicturesComeFromTheSymbolsFolderElseThePlainSymbols) {
    const Theme theme = fixture();
    const QImage go = pixels(FileIcons::readImage("go", theme, fixtureFolder));
    EXPECT_EQ(go.pixelColor(16, 16), QColor(0x00, 0xac, 0xd7));  // "./icons/go.svg"

    // A default Theme has no definitions, so these two are the plain symbols that the checks below
    // compare with.
    const QImage folder = pixels(FileIcons::readImage("folder", Theme(), std::nullopt));
    const QImage document = pixels(FileIcons::readImage("document", Theme(), std::nullopt));
    // Two null images are equal, so without this the comparisons with folder below could pass with
    // nothing drawn.
    ASSERT_FALSE(folder.isNull());
    EXPECT_NE(folder, document);
    EXPECT_EQ(pixels(FileIcons::readImage("folder-src", theme, fixtureFolder)), folder);  // file missing
    EXPECT_EQ(pixels(FileIcons::readImage("unknown", theme, fixtureFolder)), document);
    // The theme defines go, but without a folder there is nowhere to read its file from.
    EXPECT_EQ(pixels(FileIcons::readImage("go", theme, std::nullopt)), document);
}

// The bundle the build writes from the npm package: the theme with its pictures beside it.
TEST(FileIconBundle, TheBuiltThemeNamesPicturesThatRender) {
    const auto symbols = FileIcons::symbolsFolder();
    ASSERT_TRUE(symbols) << "the icon theme is missing: run scripts/setup";
    EXPECT_TRUE(QFile::exists(QDir(*symbols).filePath("LICENSE")));
    QFile file(QDir(*symbols).filePath("symbol-icon-theme.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto theme = Theme::decode(file.readAll());
    ASSERT_TRUE(theme);
    EXPECT_GT(theme->iconDefinitions.size(), 500);
    // The built theme must name its pictures without the leading ./ that readImage() strips and
    // the fixture uses.
    for (const auto& definition : theme->iconDefinitions)
        EXPECT_TRUE(definition.iconPath.startsWith("icons/")) << definition.iconPath.toStdString();
    // Were the shared theme only the fallback, it would have no definitions and this would fail.
    EXPECT_EQ(FileIcons::shared(), *theme);

    // The loop walks the files on disk and not the definitions. It would pass on an empty folder,
    // which is why the files are counted and checked against a minimum at the end.
    int rendered = 0;
    QDirIterator it(QDir(*symbols).filePath("icons"), {"*.svg"}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        QSvgRenderer renderer(path);
        // A valid SVG may still draw nothing, so each is also painted on a transparent image,
        // where one pixel with some alpha is enough.
        ASSERT_TRUE(renderer.isValid()) << path.toStdString();
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting must be finished before the pixels are read.
        painter.end();
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << path.toStdString();
        ++rendered;
    }
    EXPECT_GT(rendered, 500);
    EXPECT_EQ(FileIcons::iconID("main.rs", *theme), "rust");
    EXPECT_EQ(FileIcons::folderIconID("src", *theme), "folder-src");
}

TEST(FileIconViewKind, PathsAreReducedToTheirLastComponent) {
    const FileIcons::Theme& theme = FileIcons::shared();
    // Both sides use the same theme, so they agree only if the view cut /a/b/src down to src: the
    // whole path would give the default folder, as the lookup test above shows.
    EXPECT_EQ(FileIconView(FileIconView::Kind::folder("/a/b/src"), 16).iconID(), FileIcons::folderIconID("src", theme));
    EXPECT_EQ(FileIconView(FileIconView::Kind::file("/a/b/main.rs"), 16).iconID(), FileIcons::iconID("main.rs", theme));
    EXPECT_EQ(FileIconView(FileIconView::Kind::plainFolder(), 16).iconID(), theme.folder);
    // The constructor fixes the size, so it holds before the widget is shown.
    EXPECT_EQ(FileIconView(FileIconView::Kind::file("x"), 16).size(), QSize(16, 16));
}
