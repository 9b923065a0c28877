/*
 * Checks that an appearance model keeps three things in step when a custom theme is copied,
 * renamed, saved or deleted: the files in the custom folder, the settings that name themes, and
 * the themes that reach the fixture's applied list. Most tests put theme files in place, make the
 * model, call it once and then read all three. The fake clock is advanced before the applied list
 * is read, while files and settings are checked at once.
 */
#include "Preferences/tests/AppearanceFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Puts the theme in both the current choice and the dark slot, as a dark appearance needs, so a
// test can see either of them move. The light slot holds Default Light unless the test names
// another theme.
AppearanceSettings dark(const QString& theme, const QString& light = QStringLiteral("Default Light")) {
    AppearanceSettings settings;
    settings.appearance = ThemeAppearance::dark;
    settings.theme = theme;
    settings.darkTheme = theme;
    settings.lightTheme = light;
    return settings;
}

// The file name is the theme name with no suffix. A folder of that name would not count, but a
// link to a file does, because isFile follows links.
bool fileExists(const AppearanceFixture& fixture, const QString& name) {
    return QFileInfo(QDir(fixture.customFolder()).filePath(name)).isFile();
}

}  // namespace

TEST(CustomThemeFiles, CopyNames) {
    AppearanceFixture fixture;
    auto& model = fixture.make();
    EXPECT_EQ(model.copyName(QStringLiteral("Nord")), QStringLiteral("Nord Copy"));
    fixture.writeTheme(makeTheme(QStringLiteral("Nord Copy"), {}));
    fixture.writeTheme(makeTheme(QStringLiteral("Nord Copy 2"), {}));
    // Both files were written after the model was made and no reload follows, so the answer has to
    // take in names that appeared since. The plain copy name and number 2 are taken, which leaves
    // 3.
    EXPECT_EQ(model.copyName(QStringLiteral("Nord")), QStringLiteral("Nord Copy 3"));
}

TEST(CustomThemeFiles, NameRule) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("On Disk"), {}));
    auto& model = fixture.make();
    // An original means the theme is being edited under that name. "On Disk" is therefore taken
    // for a new theme but free for itself, and a dot is refused at the start of a name but not
    // inside it, as in "v1.2 theme".
    const struct {
        QString name;
        std::optional<QString> original;
        bool available;
    } cases[] = {
        {"Default Dark", std::nullopt, false}, {"a/b", std::nullopt, false},       {"a:b", std::nullopt, false},
        {".hidden", std::nullopt, false},      {"", std::nullopt, false},          {"On Disk", std::nullopt, false},
        {"On Disk", "On Disk", true},          {"v1.2 theme", std::nullopt, true}, {"Fresh", "On Disk", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name.toStdString());
        EXPECT_EQ(model.isAvailableName(test.name, test.original), test.available);
    }
}

TEST(CustomThemeFiles, RenamingMovesTheDarkAndLightChoices) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("A"), QStringLiteral("#101010")));
    auto& model = fixture.make(dark(QStringLiteral("A"), QStringLiteral("A")));
    awaitDone(model.reloadThemes());
    // This is a copy, so changing its name leaves the model's own theme alone until the save.
    TerminalTheme renamed = *model.theme(QStringLiteral("A"));
    renamed.name = QStringLiteral("B");
    ASSERT_TRUE(model.saveTheme(renamed, QStringLiteral("A")));
    EXPECT_TRUE(fileExists(fixture, QStringLiteral("B")));
    EXPECT_FALSE(fileExists(fixture, QStringLiteral("A")));
    EXPECT_EQ(model.settings().theme, QStringLiteral("B"));
    EXPECT_EQ(model.settings().darkTheme, QStringLiteral("B"));
    EXPECT_EQ(model.settings().lightTheme, QStringLiteral("B"));
    // Three settings change their name from A to B, yet they are stored in a single save.
    EXPECT_EQ(fixture.store->saves, 1);
    EXPECT_FALSE(model.theme(QStringLiteral("A")));
    fixture.clock.advance(1s);
    ASSERT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(fixture.applied.first()->name, QStringLiteral("B"));
}

TEST(CustomThemeFiles, SavingTheThemeInForceKeepsItsSlot) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Mine"), QStringLiteral("#101010")));
    auto& model = fixture.make(dark(QStringLiteral("Mine")));
    TerminalTheme edited = *model.theme(QStringLiteral("Mine"));
    edited.values[TerminalTheme::backgroundKey] = QStringLiteral("#fafafa");
    model.setDraft(edited);
    ASSERT_TRUE(model.saveTheme(edited, QStringLiteral("Mine")));
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(model.settings().darkTheme, QStringLiteral("Mine"));
    // The settings already name this theme, so there is nothing to store; only the colours
    // changed, and those still have to be applied below.
    EXPECT_EQ(fixture.store->saves, 0);
    // Before the first reload only the user's own list changes.
    EXPECT_FALSE(model.themes());
    ASSERT_EQ(model.customThemes().size(), 1);
    fixture.clock.advance(1s);
    ASSERT_EQ(fixture.applied.size(), 1);
    EXPECT_EQ(fixture.applied.first()->background(), ThemeColor::fromHex(u"fafafa"));
}

TEST(CustomThemeFiles, ANewLightThemeUnderADarkSystemBecomesTheLightChoice) {
    AppearanceFixture fixture;
    AppearanceSettings system;
    system.appearance = ThemeAppearance::system;
    auto& model = fixture.make(system, true);
    ASSERT_TRUE(model.saveTheme(makeTheme(QStringLiteral("Paper"), QStringLiteral("#f8f8f8")), std::nullopt));
    // The background #f8f8f8 is light, so the new theme goes to the light slot although the system
    // is dark. The theme in force stays the default dark one.
    EXPECT_EQ(model.settings().lightTheme, QStringLiteral("Paper"));
    EXPECT_EQ(model.settings().theme, AppearanceSettings::defaultDarkTheme);
}

TEST(CustomThemeFiles, DeletingTheDarkChoiceFallsBackToDefaultDark) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Gone Soon"), QStringLiteral("#101010")));
    auto& model = fixture.make(dark(QStringLiteral("Gone Soon")));
    awaitDone(model.reloadThemes());
    ASSERT_TRUE(model.deleteTheme(QStringLiteral("Gone Soon")));
    EXPECT_FALSE(fileExists(fixture, QStringLiteral("Gone Soon")));
    EXPECT_TRUE(model.customThemes().isEmpty());
    EXPECT_EQ(model.settings().theme, AppearanceSettings::defaultDarkTheme);
    EXPECT_EQ(model.settings().darkTheme, AppearanceSettings::defaultDarkTheme);
    EXPECT_EQ(fixture.store->saves, 1);
    fixture.clock.advance(1s);
    // The fallback to the default theme is applied once, however many settings named the deleted
    // theme.
    EXPECT_EQ(fixture.applied.size(), 1);
    // A name that is no file name, or no file, reports and changes nothing.
    EXPECT_FALSE(model.deleteTheme(QStringLiteral("../x")));
    EXPECT_FALSE(model.deleteTheme(QStringLiteral("Never Was")));
    EXPECT_EQ(fixture.store->saves, 1);
}

// Where the old and the new name are one file (a case-only rename on a volume that ignores
// case, played here by a link), the file just written must survive.
TEST(CustomThemeFiles, ARenameOntoTheSameFileKeepsTheSavedTheme) {
    AppearanceFixture fixture;
    fixture.writeTheme(makeTheme(QStringLiteral("Ocean"), QStringLiteral("#101010")));
    const QDir folder(fixture.customFolder());
    // The link gives one file two names. Deleting the old name after writing the new one is the
    // step that would lose the theme on a volume that ignores case.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("Ocean")), folder.filePath(QStringLiteral("ocean"))));
    auto& model = fixture.make();
    TerminalTheme renamed = *model.theme(QStringLiteral("ocean"));
    renamed.name = QStringLiteral("Ocean");
    ASSERT_TRUE(model.saveTheme(renamed, QStringLiteral("ocean")));
    EXPECT_TRUE(fileExists(fixture, QStringLiteral("Ocean")));
    // The link still being there shows that the save did not remove the old name.
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("ocean"))).isSymLink());
}

TEST(CustomThemeFiles, ASaveThatCannotBeWrittenChangesNothing) {
    AppearanceFixture fixture;
    // A plain file takes the folder's path, so no theme file can be written beneath it. This works
    // only while the folder does not exist yet, which the assertion on open checks.
    QFile blocker(fixture.customFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto& model = fixture.make();
    model.setDraft(makeTheme(QStringLiteral("Draft"), {}));
    const auto saved = model.saveTheme(makeTheme(QStringLiteral("Nope"), {}), std::nullopt);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().isEmpty());
    // The draft outlives the failed save, so the user's edits are not lost; a successful save
    // clears it, as the test of the theme in force shows.
    EXPECT_TRUE(model.draft());
    EXPECT_TRUE(model.customThemes().isEmpty());
    EXPECT_EQ(fixture.store->saves, 0);
}
