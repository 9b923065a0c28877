#include "Platform/ApplicationSupport.h"
#include "Platform/Bundle.h"
#include "Platform/LogCategory.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Platform;

TEST(Bundle, TheBuildTreeCarriesTheGeneratedInfo) {
    const Bundle bundle(TOLVA_BUILD_DIR);
    EXPECT_EQ(bundle.resourcesPath(), QDir::cleanPath(TOLVA_BUILD_DIR) + "/share/tolva");
    const QVariantMap& info = bundle.infoDictionary();
    for (const char* key : {"CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName", "CFBundleShortVersionString",
                            "CFBundleVersion", "TolvaEnvironment", "TolvaReleaseChannel"})
        EXPECT_EQ(info.value(key).typeId(), QMetaType::QString) << key;
    const QString environment = info.value("TolvaEnvironment").toString();
    EXPECT_TRUE(environment == "dev" || environment == "prod");
    EXPECT_EQ(bundle.identifier(),
              environment == "prod" ? Bundle::releaseIdentifier() : Bundle::developmentIdentifier());
    EXPECT_EQ(Bundle::developmentIdentifier(), Bundle::releaseIdentifier() + ".dev");
}

TEST(Bundle, AFolderWithoutInfoHasNone) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("share/tolva"));
    QFile broken(dir.filePath("share/tolva/Info.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[\"not an object\"]");
    broken.close();
    EXPECT_TRUE(Bundle(dir.path()).infoDictionary().isEmpty());
    EXPECT_EQ(Bundle(dir.filePath("none")).identifier(), std::nullopt);
}

TEST(ApplicationSupport, FollowsXdgDataHomeWhenItIsAbsolute) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(applicationSupportDirectory(), "/data/home");
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(applicationSupportDirectory(), QDir::homePath() + "/.local/share");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(applicationSupportDirectory(), QDir::homePath() + "/.local/share");
    qputenv("XDG_DATA_HOME", saved);
}

TEST(LogCategory, IsNamedAfterSubsystemAndCategory) {
    const LogCategory log(QStringLiteral("org.example.App"), "files");
    EXPECT_STREQ(log.category().categoryName(), "org.example.App.files");
    EXPECT_STREQ(log().categoryName(), "org.example.App.files");
}

TEST(UserDefaults, KeepsValuesAndTheirTypesAcrossInstances) {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.ini");
    {
        UserDefaults defaults(file);
        QSignalSpy changes(&defaults, &UserDefaults::changed);
        defaults.setValue("appearance", QByteArray("{\"theme\": \"x\"}"));
        defaults.setValue("projectIcons.fromProject", false);
        defaults.setValue("quitBehavior", QStringLiteral("ask"));
        defaults.remove("quitBehavior");
        ASSERT_EQ(changes.size(), 4);
        EXPECT_EQ(changes[0][0].toString(), "appearance");
        EXPECT_EQ(changes[3][0].toString(), "quitBehavior");
    }
    UserDefaults defaults(file);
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
    EXPECT_FALSE(defaults.contains("copiesOnSelect"));
    EXPECT_FALSE(defaults.value("keepsMacAwake").toBool());
}
