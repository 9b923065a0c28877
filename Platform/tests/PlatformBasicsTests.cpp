/*
 * Checks the smaller platform pieces against real files and the real process environment: the
 * bundle's info, the data directory, log category names and the settings store. Tests that need
 * files make a temporary folder that goes away with them, so they share nothing on disk; the build
 * tree's bundle is only read, while XDG_DATA_HOME is changed for the whole process. The settings
 * tests write through one UserDefaults and, where lasting matters, destroy it before a second
 * opens the same file or the file itself is looked at.
 */
#include "Platform/ApplicationSupport.h"
#include "Platform/Bundle.h"
#include "Platform/LogCategory.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/FilesInThePlace.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Platform;

TEST(Bundle, TheBuildTreeCarriesTheGeneratedInfo) {
    const Bundle bundle(TOLVA_BUILD_DIR);
    EXPECT_EQ(bundle.resourcesPath(), QDir::cleanPath(TOLVA_BUILD_DIR) + "/share/tolva");
    const QVariantMap& info = bundle.infoDictionary();
    // A missing key gives an invalid QVariant, whose type is not QString, so this one check covers
    // presence and type together.
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleShortVersionString",
                            "CFBundleVersion", "TolvaEnvironment", "TolvaReleaseChannel"})
        EXPECT_EQ(info.value(key).typeId(), QMetaType::QString) << key;
    const QString environment = info.value("TolvaEnvironment").toString();
    EXPECT_TRUE(environment == "dev" || environment == "prod");
    // The identifier follows the environment: for "dev" it is the release identifier with ".dev"
    // at its end, for "prod" the release identifier itself.
    EXPECT_EQ(bundle.identifier(),
              environment == "prod" ? Bundle::releaseIdentifier() : Bundle::developmentIdentifier());
    EXPECT_EQ(Bundle::developmentIdentifier(), Bundle::releaseIdentifier() + ".dev");
}

TEST(Bundle, AFolderWithoutInfoHasNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("share/tolva"));
    QFile broken(dir.filePath("share/tolva/Info.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Well-formed JSON, but with an array at the top: parsing succeeds, so the reader must also
    // check that it was given an object.
    broken.write("[\"not an object\"]");
    broken.close();
    EXPECT_TRUE(Bundle(dir.path()).infoDictionary().isEmpty());
    // The folder "none" is never made, so there is no file to open; the identifier is then an
    // empty optional, not an empty string.
    EXPECT_EQ(Bundle(dir.filePath("none")).identifier(), std::nullopt);
}

TEST(ApplicationSupport, FollowsXdgDataHomeWhenItIsAbsolute) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The slash at the end must be gone from the answer.
    qputenv("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(applicationSupportDirectory(), "/data/home");
    // A relative path counts as no setting: the answer is the same fallback as for the unset
    // variable below.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(applicationSupportDirectory(), QDir::homePath() + "/.local/share");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(applicationSupportDirectory(), QDir::homePath() + "/.local/share");
    qputenv("XDG_DATA_HOME", saved);
}

TEST(LogCategory, IsNamedAfterSubsystemAndCategory) {
    const LogCategory log(QStringLiteral("org.example.App"), "files");
    EXPECT_STREQ(log.category().categoryName(), "org.example.App.files");
    // Qt's qCDebug family calls its argument to get the category, so the call operator must lead
    // to the same one as category().
    EXPECT_STREQ(log().categoryName(), "org.example.App.files");
}

TEST(UserDefaults, KeepsValuesAndTheirTypesAcrossInstances) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.ini");
    {
        // The inner scope ends this instance before the next one opens the file, so what is read
        // below cannot come from its members.
        UserDefaults defaults(file);
        QSignalSpy changes(&defaults, &UserDefaults::changed);
        defaults.setValue("appearance", QByteArray("{\"theme\": \"x\"}"));
        defaults.setValue("projectIcons.fromProject", false);
        defaults.setValue("quitBehavior", QStringLiteral("ask"));
        defaults.remove("quitBehavior");
        // Three values set and one removed make four signals, the removal last at index 3. This is
        // an ASSERT because the lines below index into the list.
        ASSERT_EQ(changes.size(), 4);
        EXPECT_EQ(changes[0][0].toString(), "appearance");
        EXPECT_EQ(changes[3][0].toString(), "quitBehavior");
    }
    UserDefaults defaults(file);
    // The type must survive the file too: a QString with the same text would fail here.
    EXPECT_EQ(defaults.value("appearance").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(defaults.value("appearance").toByteArray(), "{\"theme\": \"x\"}");
    EXPECT_FALSE(defaults.value("projectIcons.fromProject").toBool());
    EXPECT_FALSE(defaults.contains("quitBehavior"));
    EXPECT_FALSE(defaults.value("quitBehavior").isValid());
}

TEST(UserDefaults, RegisteredDefaultsApplyOnlyToUnsetKeys) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.ini"));
    defaults.registerDefaults({{"copiesOnSelect", true}, {"keepsMacAwake", true}});
    defaults.setValue("keepsMacAwake", false);
    EXPECT_TRUE(defaults.value("copiesOnSelect").toBool());
    // contains() tells of values that were set; a registered default answers value() without
    // counting as one.
    EXPECT_FALSE(defaults.contains("copiesOnSelect"));
    // A stored false beats a registered true, so the lookup has to go by whether the key is set,
    // not by its value.
    EXPECT_FALSE(defaults.value("keepsMacAwake").toBool());
}

// A FIFO, a link to one or a file past the bound in the settings file's place reads as no
// values, holds nothing up and is left as it is; values set meanwhile last for the process.
TEST(UserDefaults, AFileThatIsNotARegularOneWithinTheBoundIsUnreadableAndLeftAlone) {
    for (const Testing::FileInThePlace& c : Testing::filesThatAreNoneOfOurs(UserDefaults::largestFile)) {
        QTemporaryDir dir;
        const QString file = dir.filePath("defaults.ini");
        const QByteArray path = QFile::encodeName(file);
        c.make(file);
        struct stat before{};
        // lstat describes a link itself instead of what it points to, and it does not open the
        // file, so a FIFO cannot block it.
        ASSERT_EQ(::lstat(path.constData(), &before), 0);
        {
            UserDefaults defaults(file);
            // A plain open of a FIFO for reading waits for a writer, so getting past the
            // constructor is already part of the check.
            EXPECT_FALSE(defaults.contains("kept")) << c.what;
            defaults.setValue("quitBehavior", QStringLiteral("ask"));
            EXPECT_EQ(defaults.value("quitBehavior").toString(), "ask") << c.what;
            defaults.remove("quitBehavior");
            EXPECT_FALSE(defaults.value("quitBehavior").isValid()) << c.what;
            // One value stays set as the instance goes, so that writing it out at destruction
            // would show in the comparison below.
            defaults.setValue("quitBehavior", QStringLiteral("quit"));
        }
        struct stat after{};
        ASSERT_EQ(::lstat(path.constData(), &after), 0) << c.what;
        // A file replaced by renaming another over it shows as a new inode, a change of kind in
        // the mode, and added content in the size.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
    }
}

TEST(UserDefaults, TheStandardFileIsQSettingsOwnForTheUser) {
    const QString id = Bundle::main().identifier().value_or(Bundle::developmentIdentifier());
    // The expected path comes from QSettings itself, so the test holds wherever the user's
    // configuration folder lies.
    EXPECT_EQ(UserDefaults::standardFilePath().toStdString(),
              QSettings(QSettings::IniFormat, QSettings::UserScope, id).fileName().toStdString());
}
