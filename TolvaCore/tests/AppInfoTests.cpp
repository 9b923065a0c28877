/*
 * Checks how application facts are read from a bundle's info dictionary and turned into text, and
 * how a symbolic link to the bundle is kept up to date. The AppInfo tests go from a raw map to
 * fields, and from fields to the version text and URL scheme. The AppBundleLink tests work in
 * temporary folders and rely on update returning the link on success and nullopt when it refuses.
 */
#include "TolvaCore/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppInfo, ReadsTheInfoDictionaryWithFallbacks) {
    // A value of the wrong type counts as missing: the number 42 as CFBundleVersion gives build
    // "0". The display name goes before CFBundleName. Only the exact text "prod" selects
    // production, so "PROD" and "production" both end as dev, and an empty channel equals none.
    const struct {
        QVariantMap info;
        AppInfo expected;
    } cases[] = {
        {{}, AppInfo(Platform::Bundle::developmentIdentifier(), "Tolva", "0.0.0", "0", AppEnvironment::dev, {})},
        {{{"CFBundleIdentifier", "org.tolva.Tolva"},
          {"CFBundleName", "Name"},
          {"CFBundleShortVersionString", "1.4.0"},
          {"CFBundleVersion", 42},
          {"TolvaEnvironment", "prod"},
          {"TolvaReleaseChannel", "beta"}},
         AppInfo("org.tolva.Tolva", "Name", "1.4.0", "0", AppEnvironment::prod, "beta")},
        {{{"CFBundleDisplayName", "Shown"},
          {"CFBundleName", "Name"},
          {"TolvaEnvironment", "PROD"},
          {"TolvaReleaseChannel", ""}},
         AppInfo(Platform::Bundle::developmentIdentifier(), "Shown", "0.0.0", "0", AppEnvironment::dev, {})},
        {{{"TolvaEnvironment", "production"}, {"TolvaReleaseChannel", 3}, {"CFBundleDisplayName", 1}},
         AppInfo(Platform::Bundle::developmentIdentifier(), "Tolva", "0.0.0", "0", AppEnvironment::dev, {})},
    };
    for (const auto& c : cases) EXPECT_EQ(AppInfo(c.info), c.expected) << c.expected.displayName.toStdString();
}

TEST(AppInfo, TheBuildsOwnInfoReads) {
    // Reads the dictionary of the actual build, so the expected identifier follows whichever
    // environment that build declares.
    const AppInfo info{Platform::Bundle(TOLVA_BUILD_DIR)};
    EXPECT_EQ(info.bundleID, info.environment == AppEnvironment::prod ? Platform::Bundle::releaseIdentifier()
                                                                      : Platform::Bundle::developmentIdentifier());
    EXPECT_FALSE(info.version.isEmpty());
}

TEST(AppInfo, SchemeAndVersionText) {
    // A null QString as channel becomes nullopt, and the version text then has no suffix. Build
    // "7" does not appear in it.
    AppInfo info("id", "n", "1.4.0", "7", AppEnvironment::dev, QString());
    EXPECT_EQ(info.channel, std::nullopt);
    EXPECT_EQ(info.versionDescription(), "1.4.0");
    EXPECT_EQ(info.urlScheme(), "tolva-dev");
    info.channel = "beta";
    EXPECT_EQ(info.versionDescription(), "1.4.0 Beta");
    // Only the first letter is raised: "rc2" becomes "Rc2".
    info.channel = "rc2";
    EXPECT_EQ(info.versionDescription(), "1.4.0 Rc2");
    info.environment = AppEnvironment::prod;
    EXPECT_EQ(info.urlScheme(), "tolva");
    EXPECT_EQ(AppInfo::development().displayName, "Tolva Dev");
    EXPECT_EQ(AppInfo::development().environment, AppEnvironment::dev);
}

TEST(AppBundleLink, PointsTheLinkAtTheTargetInOneRename) {
    QTemporaryDir dir;
    const QUrl link = QUrl::fromLocalFile(dir.filePath("support/nested/app"));
    const QUrl target = QUrl::fromLocalFile(dir.filePath("bundle/Contents"));

    EXPECT_EQ(AppBundleLink::update(link, target), link);  // parent folders are made; the target need not exist
    EXPECT_EQ(QFileInfo(link.toLocalFile()).symLinkTarget(), target.toLocalFile());
    // Repeating an update that changes nothing must succeed too.
    EXPECT_EQ(AppBundleLink::update(link, target), link);

    const QUrl other = QUrl::fromLocalFile(dir.filePath("other/Contents"));
    EXPECT_EQ(AppBundleLink::update(link, other), link);
    EXPECT_EQ(QFileInfo(link.toLocalFile()).symLinkTarget(), other.toLocalFile());
    // A temporary link left over from the swap would show up in this listing, hidden or not.
    // QDir::System is needed because Qt lists a link whose target does not exist only with that
    // filter, and other/Contents was never created.
    EXPECT_EQ(QDir(dir.filePath("support/nested"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"app"});
}

TEST(AppBundleLink, NeverReplacesARealFileOrFolder) {
    QTemporaryDir dir;
    const QUrl target = QUrl::fromLocalFile(dir.filePath("bundle"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder/app"));
    EXPECT_EQ(AppBundleLink::update(QUrl::fromLocalFile(dir.filePath("folder/app")), target), std::nullopt);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder/app")).isDir());

    // This file plays two parts: first it occupies the link's own place, then it stands where a
    // parent folder would be needed.
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(AppBundleLink::update(QUrl::fromLocalFile(dir.filePath("file")), target), std::nullopt);
    EXPECT_TRUE(QFileInfo(dir.filePath("file")).isFile());
    // A parent that is a file: nothing can be made, and nothing is left behind.
    EXPECT_EQ(AppBundleLink::update(QUrl::fromLocalFile(dir.filePath("file/app")), target), std::nullopt);
}
