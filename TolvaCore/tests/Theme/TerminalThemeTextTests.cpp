/*
 * Checks reading and writing of terminal theme text, and the catalog that finds, lists, saves and
 * deletes theme files in folders. The text tests go from string to theme and back, and fix which
 * lines are skipped and which values are kept. The catalog tests build real folders on disk,
 * including files that must be passed over, and search them in the order given. The catalog counts
 * the files it reads across calls, so the test of its caching compares counts before and after.
 */
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaCore/Theme/TerminalThemeCatalog.h"
#include "TolvaCore/Theme/ThemeColor.h"
#include "TestSupport/WatchedFifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each theme the same name, so two results compare equal when their contents do.
TerminalTheme read(const char* text) { return TerminalTheme::fromText(QStringLiteral("T"), QString::fromUtf8(text)); }

TEST(TerminalThemeText, ReadsTheFileGrammarAndSkipsBadLines) {
    // Spaces, a leading tab and quotes around a value are dropped. A palette value is split once
    // more at its own "=", with or without spaces. Index 300 is out of range and "cursor-style" is
    // no theme key, so both lines are skipped without failing the rest.
    const TerminalTheme gruvbox =
        TerminalTheme::fromText(QStringLiteral("Gruvbox Copy"),
                                QStringLiteral("background=#282828\n\tforeground = \"#ebdbb2\"\n# comment\n"
                                               "palette = 1 = #cc241d\npalette=300=#fff\ncursor-style = block\n"));
    EXPECT_EQ(gruvbox.name, QStringLiteral("Gruvbox Copy"));
    EXPECT_EQ(gruvbox.values, (QMap<QString, QString>{{QStringLiteral("background"), QStringLiteral("#282828")},
                                                      {QStringLiteral("foreground"), QStringLiteral("#ebdbb2")}}));
    EXPECT_EQ(gruvbox.palette, (QMap<int, QString>{{1, QStringLiteral("#cc241d")}}));
    EXPECT_EQ(gruvbox.backgroundOpacity, std::nullopt);

    EXPECT_EQ(read("background = #111111\r\nforeground = #222222\r\n"),
              read("background = #111111\nforeground = #222222\n"));
    // A vertical tab and U+2028 end a line too; otherwise the second key would be read as part of
    // the background's value. The literal is split because the "f" of "foreground" is a hex digit
    // and would join the escape.
    EXPECT_EQ(read("background = #111111\x0b"
                   "foreground = #222222\u2028palette = 2=#333333")
                  .values.size(),
              2);

    // Numbers outside 0 to 1 are pulled to the nearer end. Text that is no number, "nan" included,
    // is skipped, so an opacity read earlier stays.
    const std::vector<std::pair<const char*, std::optional<double>>> opacities = {
        {"background-opacity = 1.5", 1.0},          {"background-opacity = -2", 0.0},
        {"background-opacity = 0.5", 0.5},          {"background-opacity = 0.5\nbackground-opacity = abc", 0.5},
        {"background-opacity = abc", std::nullopt}, {"background-opacity = nan", std::nullopt}};
    for (const auto& [text, opacity] : opacities) EXPECT_EQ(read(text).backgroundOpacity, opacity) << text;

    // An empty palette value is kept as an empty string, which then gives no colour, while an
    // empty "foreground" is not stored at all. For a repeated index the last line wins. Keys are
    // case-sensitive, so "Background" does not replace the value above it.
    const TerminalTheme odd = read("palette = 3=\nbackground = #282828 # dark\nBackground = #000000\nforeground =\n"
                                   "palette = x=#fff\npalette = 4\npalette = 5=#123456\npalette = 5=#654321");
    EXPECT_EQ(odd.palette, (QMap<int, QString>{{3, QString()}, {5, QStringLiteral("#654321")}}));
    EXPECT_EQ(odd.paletteColor(3), std::nullopt);
    // A "#" after the value starts no comment. The whole text is kept, and it then fails to parse
    // as a colour.
    EXPECT_EQ(odd.values.value(QStringLiteral("background")), QStringLiteral("#282828 # dark"));
    EXPECT_EQ(odd.background(), std::nullopt);
    EXPECT_FALSE(odd.values.contains(QStringLiteral("foreground")));
    // The bytes are not valid UTF-8 and become replacement characters; with no "=" on the line
    // nothing is stored.
    EXPECT_EQ(read("\xff\xfe garbage").values.size(), 0);

    // A value longer than any colour is no colour: the line is passed over, an earlier one kept.
    const QString digits(1 << 20, u'7');
    // The overlong values have over a million digits, while the foreground has 64 characters and
    // is kept although it is no colour: reading limits the length and does not check the colour
    // itself.
    const TerminalTheme overlong = TerminalTheme::fromText(
        QStringLiteral("T"), QStringLiteral("background = #101010\nbackground = #%1\npalette = 1=#%1\n"
                                            "foreground = %2\n")
                                 .arg(digits, QString(64, u'a')));
    EXPECT_EQ(overlong.values, (QMap<QString, QString>{{QStringLiteral("background"), QStringLiteral("#101010")},
                                                       {QStringLiteral("foreground"), QString(64, u'a')}}));
    EXPECT_TRUE(overlong.palette.isEmpty());
}

TEST(TerminalThemeText, WritesFileAndConfigurationText) {
    TerminalTheme theme;
    theme.name = QStringLiteral("T");
    theme.values = {{QStringLiteral("foreground"), QStringLiteral("#ffffff")},
                    {QStringLiteral("background"), QStringLiteral("#000000")}};
    theme.palette = {{10, QStringLiteral("#0a0a0a")}, {2, QStringLiteral("#020202")}};
    // The file text holds only what is set. Keys come out sorted, and the palette is ordered by
    // number, so 2 stands before 10.
    EXPECT_EQ(theme.fileText(), QStringLiteral("background = #000000\nforeground = #ffffff\npalette = 2=#020202\n"
                                               "palette = 10=#0a0a0a\n"));
    // The configuration text, unlike the file text, names every colour key, with an empty value
    // where none is set, and writes opacity 1.0 when the theme has none.
    EXPECT_EQ(theme.configText(),
              QStringLiteral("background = #000000\nforeground = #ffffff\ncursor-color = \ncursor-text = \n"
                             "selection-background = \nselection-foreground = \npalette = 2=#020202\n"
                             "palette = 10=#0a0a0a\nbackground-opacity = 1.0\n"));
    theme.backgroundOpacity = 0.85;
    EXPECT_TRUE(theme.fileText().endsWith(QStringLiteral("background-opacity = 0.85\n")));
    theme.backgroundOpacity = 0;
    // A whole number is still written with a decimal, and a set opacity of 0 is not mistaken for
    // an unset one.
    EXPECT_TRUE(theme.configText().endsWith(QStringLiteral("background-opacity = 0.0\n")));
    // Reading back what was written must give an equal theme, the opacity of 0 included.
    EXPECT_EQ(TerminalTheme::fromText(theme.name, theme.fileText()), theme);
}

TEST(TerminalThemeText, ColourAccessors) {
    TerminalTheme theme;
    // A theme without a background counts as dark, and one without an opacity as opaque.
    EXPECT_TRUE(theme.isDark());
    EXPECT_FALSE(theme.isTranslucent());
    theme.setColor(ThemeColor{255, 255, 255}, QStringLiteral("background"));
    theme.setPaletteColor(ThemeColor{1, 2, 3}, 7);
    // Colours are kept as lower-case hex text, the same form a theme file holds.
    EXPECT_EQ(theme.values.value(QStringLiteral("background")), QStringLiteral("#ffffff"));
    EXPECT_EQ(theme.paletteColor(7), (ThemeColor{1, 2, 3}));
    EXPECT_FALSE(theme.isDark());
    theme.backgroundOpacity = 0.9;
    EXPECT_TRUE(theme.isTranslucent());
}

// Makes the parent folders as needed. The file is closed on return, so the bytes are on disk
// before the catalog looks.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(TerminalThemeCatalogTest, NamesThatMayBeFiles) {
    // The name is used as a file name, so a separator, a colon, a leading dot or an empty name is
    // refused; inner dots and spaces are fine.
    for (const char* bad : {"", ".hidden", "a/b", "a:b", "../x"})
        EXPECT_FALSE(TerminalThemeCatalog::isValidName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"Gruvbox Copy", "日本 テーマ", "x.y"})
        EXPECT_TRUE(TerminalThemeCatalog::isValidName(QString::fromUtf8(good))) << good;
}

TEST(TerminalThemeCatalogTest, TheFirstFolderWinsAndListingsSortLikeFileBrowsers) {
    QTemporaryDir dir;
    const QString custom = dir.filePath(QStringLiteral("custom")),
                  resources = dir.filePath(QStringLiteral("resources"));
    write(custom + QStringLiteral("/Nord"), "background = #111111\n");
    write(resources + QStringLiteral("/Nord"), "background = #222222\n");
    write(resources + QStringLiteral("/Theme 10"), "");
    write(resources + QStringLiteral("/theme 2"), "");
    write(resources + QStringLiteral("/Alpha"), "");
    write(resources + QStringLiteral("/.hidden"), "");
    // These bytes are not valid UTF-8, so the file is neither listed nor found, unlike the empty
    // files above, which are listed.
    write(resources + QStringLiteral("/Broken"), "background = \xff\xfe\n");
    // A folder with a theme's name in the first place must not hide the regular file of that name
    // in the second.
    QDir().mkpath(custom + QStringLiteral("/Dracula"));
    write(resources + QStringLiteral("/Dracula"), "background = #333333\n");
    const QStringList folders = {custom, resources};

    QStringList names;
    for (const auto& theme : TerminalThemeCatalog::themes(folders)) names << theme.name;
    // Case is ignored and digits compare as numbers, so "theme 2" comes before "Theme 10". Nord is
    // listed once although both folders have it.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Dracula"), QStringLiteral("Nord"),
                                  QStringLiteral("theme 2"), QStringLiteral("Theme 10")}));
    // The first folder's file wins; the second has #222222.
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Nord"), folders)->values.value(QStringLiteral("background")),
              QStringLiteral("#111111"));
    EXPECT_EQ(
        TerminalThemeCatalog::theme(QStringLiteral("Dracula"), folders)->values.value(QStringLiteral("background")),
        QStringLiteral("#333333"));
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Broken"), folders), std::nullopt);
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Nord"), {}), std::nullopt);
    EXPECT_TRUE(TerminalThemeCatalog::themes({}).isEmpty());
}

// A theme folder is the user's: what is no regular file there is passed over, not waited on or read.
TEST(TerminalThemeCatalogTest, PassesOverWhatIsNoRegularFile) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    write(folder + QStringLiteral("/Plain"), "background = #111111\n");
    // Opening a FIFO to read normally blocks until a writer opens it, so a catalog that opened
    // this one would hang.
    Testing::WatchedFifo pipe(folder + QStringLiteral("/Pipe"));
    ASSERT_TRUE(pipe.isMade());
    // Reading this device never reaches an end.
    QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/Zero"));
    // A link to itself can't be resolved to any file.
    QFile::link(folder + QStringLiteral("/Loop"), folder + QStringLiteral("/Loop"));
    QDir().mkpath(folder + QStringLiteral("/Folder"));
    for (const char* name : {"Pipe", "Zero", "Loop", "Folder"})
        EXPECT_EQ(TerminalThemeCatalog::theme(QString::fromUtf8(name), {folder}), std::nullopt) << name;
    QStringList listed;
    for (const TerminalTheme& theme : TerminalThemeCatalog::themes({folder})) listed << theme.name;
    EXPECT_EQ(listed, QStringList{QStringLiteral("Plain")});
    pipe.passed();
    EXPECT_EQ(pipe.rescues(), 0) << "the FIFO was waited on";
}

TEST(TerminalThemeCatalogTest, ListingsReadOnlyChangedFilesAndSkipHugeOnes) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (const char* name : {"/One", "/Two", "/Three"})
        write(folder + QString::fromUtf8(name), "background = #111111\n");
    // The first line adds 21 bytes to a filling as long as the limit, so the file is just over it.
    write(folder + QStringLiteral("/Huge"),
          QByteArray("background = #222222\n") + QByteArray(TerminalThemeCatalog::maximumFileSize, '#'));
    const auto names = [&] {
        QStringList listed;
        for (const TerminalTheme& theme : TerminalThemeCatalog::themes({folder})) listed << theme.name;
        return listed;
    };
    // The counter keeps running across tests, so only the difference from here means anything.
    const qint64 before = TerminalThemeCatalog::filesRead();
    EXPECT_EQ(names(), (QStringList{"One", "Three", "Two"})) << "a file over the bound is skipped";
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Huge"), {folder}), std::nullopt);
    // Three listed files and the huge one make 4. The huge file is counted once although it was
    // met twice, so being skipped is remembered too.
    EXPECT_EQ(TerminalThemeCatalog::filesRead() - before, 4);
    EXPECT_EQ(names(), (QStringList{"One", "Three", "Two"}));
    EXPECT_EQ(TerminalThemeCatalog::filesRead() - before, 4) << "nothing changed, nothing read";

    TerminalTheme two;
    two.name = QStringLiteral("Two");
    // The new colour text is as long as the old, so the file's size does not change and can't be
    // what shows that it was rewritten.
    two.values = {{QStringLiteral("background"), QStringLiteral("#333333")}};
    ASSERT_TRUE(TerminalThemeCatalog::save(two, folder));
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Two"), {folder}), two) << "a rewritten file is read again";
    EXPECT_EQ(names(), (QStringList{"One", "Three", "Two"}));
    // Only "Two" was read again, by the lookup; the listing after it used that result and the
    // remembered ones.
    EXPECT_EQ(TerminalThemeCatalog::filesRead() - before, 5);
}

TEST(TerminalThemeCatalogTest, SaveAndDelete) {
    QTemporaryDir dir;
    // None of these folders exist yet, so save() has to make them.
    const QString folder = dir.filePath(QStringLiteral("a/b/themes"));
    TerminalTheme theme;
    theme.name = QStringLiteral("Mine");
    theme.values = {{QStringLiteral("background"), QStringLiteral("#101010")}};
    ASSERT_TRUE(TerminalThemeCatalog::save(theme, folder));
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Mine"), {folder}), theme);

    for (const char* bad : {"../x", ".dot"}) {
        theme.name = QString::fromUtf8(bad);
        EXPECT_EQ(TerminalThemeCatalog::save(theme, folder).error().kind,
                  TerminalThemeCatalog::Error::Kind::invalidFileName);
    }
    // From a/b/themes the name "../x" would lead here, so this shows that nothing was written
    // outside the folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a/b/x"))));
    // The two failures differ in kind: a name that can't be a theme file gives noSuchFile, while a
    // valid name with no file behind it, as below, gives fileSystem.
    EXPECT_EQ(TerminalThemeCatalog::deleteTheme(QStringLiteral("a/b"), folder).error().kind,
              TerminalThemeCatalog::Error::Kind::noSuchFile);
    EXPECT_EQ(TerminalThemeCatalog::deleteTheme(QStringLiteral("Absent"), folder).error().kind,
              TerminalThemeCatalog::Error::Kind::fileSystem);
    EXPECT_TRUE(TerminalThemeCatalog::deleteTheme(QStringLiteral("Mine"), folder));
    EXPECT_EQ(TerminalThemeCatalog::theme(QStringLiteral("Mine"), {folder}), std::nullopt);
}

}  // namespace
