/*
 * Follows a software update from the signed feed to the replaced install, first part by part and
 * then through the whole updater. The early tests feed the parser, the version choice, the
 * unpacker and the installer directly, mostly with input they must refuse. The later ones share a
 * fixture that publishes a feed and a package in a local folder and points an updater at an
 * install of version 1. Timers run on a fake executor that the tests advance, while stage changes
 * that come later are waited for. Refusals are checked by their effect on disk too: the old tree
 * must be intact and no leftovers may remain.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/SoftwareUpdate.h"
#include "Platform/SoftwareUpdate/Archive.h"
#include "Platform/SoftwareUpdate/Installer.h"
#include "Platform/UserDefaults.h"

#include "TestSupport/Patience.h"
#include "UpdateFixture.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
using namespace Platform::SoftwareUpdate;

namespace {

const QUrl feedAddress(QStringLiteral("https://updates.example/tolva/feed.json"));

QJsonObject item(const QString& version, const QString& channel, const UpdateKeys& keys) {
    // The package is just a short text, enough for the feed tests, which never fetch it. For
    // version 12 it is "package 12", hence the length of 10 expected below.
    return feedItem(version, channel, "tolva-" + version + ".tar.gz", "package " + version.toUtf8(), keys);
}

}  // namespace

TEST(UpdateFeed, OnlyAFeedSignedWithTheBuildsKeyIsRead) {
    const UpdateKeys keys;
    const UpdateKeys stranger;
    const QByteArray good = signedFeed({item("12", "", keys)}, keys);
    QJsonObject envelope = QJsonDocument::fromJson(good).object();
    // The feed travels as base64 inside an envelope next to its signature. Here the document is
    // decoded, its version changed from 12 to 99 and put back under the old signature, which must
    // no longer match.
    QByteArray document = QByteArray::fromBase64(envelope["feed"].toString().toLatin1());
    document.replace("12", "99");
    QJsonObject tampered = envelope;
    tampered["feed"] = QString::fromLatin1(document.toBase64());

    const auto items = decodeFeed(good, keys.publicKey, feedAddress);
    ASSERT_TRUE(items) << items.error().toStdString();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ(items->front().version, "12");
    EXPECT_EQ(items->front().title, "Tolva 12");
    EXPECT_EQ(items->front().url, QUrl("https://updates.example/tolva/tolva-12.tar.gz"));
    EXPECT_EQ(items->front().length, 10);

    // Each row spoils one thing. The last two are signed with the right key, so they can be
    // refused only for what the item says, not for the signature.
    const struct {
        const char* name;
        QByteArray feed;
        QByteArray key;
    } refused[] = {
        {"another key", signedFeed({item("12", "", keys)}, stranger), keys.publicKey},
        {"tampered document", QJsonDocument(tampered).toJson(), keys.publicKey},
        {"no signature", R"({"feed": "e30="})", keys.publicKey},
        {"bad base64", R"({"feed": "e30", "signature": "!!"})", keys.publicKey},
        {"not json", "\xff\xfe garbage", keys.publicKey},
        {"empty", "", keys.publicKey},
        {"too large", QByteArray(maximumFeedSize + 1, ' '), keys.publicKey},
        {"short key", good, keys.publicKey.left(31)},
        {"malformed item", signedFeed({QJsonObject{{"version", "13"}}}, keys), keys.publicKey},
        {"item without a number", signedFeed({item("1.x", "", keys)}, keys), keys.publicKey},
    };
    for (const auto& c : refused) EXPECT_FALSE(decodeFeed(c.feed, c.key, feedAddress)) << c.name;
    EXPECT_EQ(decodePublicKey(keys.publicBase64()), keys.publicKey);
    // Well-formed base64, but four characters give only three bytes, too few for a key.
    EXPECT_EQ(decodePublicKey("AAAA"), std::nullopt);
}

TEST(UpdateFeed, OffersTheNewestItemOfAnAllowedChannel) {
    const UpdateKeys keys;
    // The inner document is parsed directly, without envelope or signature, because only the
    // choice among its items matters here.
    const auto items = parseFeedDocument(
        QJsonDocument(QJsonObject{{"items", QJsonArray{item("9", "", keys), item("10.2", "", keys),
                                                       item("11", "beta", keys), item("12", "nightly", keys)}}})
            .toJson(),
        feedAddress);
    ASSERT_TRUE(items);
    // An item without a channel is open to everyone; others need their channel in the set. From
    // version 10 with no channels the answer is 10.2, as 11 and 12 belong to beta and nightly. An
    // installed 10.2.0 equals 10.2 and gets no offer, and neither does a current version that
    // cannot be read as a number.
    const struct {
        QString current;
        QSet<QString> channels;
        std::optional<QString> offered;
    } cases[] = {
        {"10", {}, "10.2"},
        {"10", {"beta"}, "11"},
        {"10", {"beta", "nightly"}, "12"},
        {"10.2", {}, std::nullopt},
        {"13", {"beta"}, std::nullopt},
        {"10.2.0", {"stable"}, std::nullopt},
        {"not a number", {"beta"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto newest = newestUpdate(*items, c.current, c.channels);
        // Reduces the item found to its version, so that "no update" compares as an empty
        // optional.
        EXPECT_EQ(newest ? std::optional(newest->version) : std::nullopt, c.offered) << c.current.toStdString();
    }
    // Parts compare as whole numbers: 10 is greater than 9, although as text "1.10" sorts before
    // "1.9".
    EXPECT_EQ(compareVersions("1.10", "1.9"), 1);
    // A missing part counts as zero.
    EXPECT_EQ(compareVersions("2", "2.0"), 0);
    EXPECT_EQ(compareVersions("2", "-1"), std::nullopt);
}

TEST(UpdateArchive, UnpacksFilesAndFoldersWithLongNames) {
    QTemporaryDir dir;
    const QString tree = dir.filePath("tree");
    makeInstallTree(tree, "2");
    // This path has 197 characters, more than the 100 that the name field of a plain tar header
    // holds, so the unpacker has to understand the longer forms that tar writes.
    const QString deep = "share/tolva/" + QString(120, u'x') + "/" + QString(60, u'y') + ".txt";
    ASSERT_TRUE(writeFile(tree + "/" + deep, "deep"));
    ASSERT_FALSE(packageOf(tree, dir.filePath("package.tar.gz")).isEmpty());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    const auto unpacked = unpackArchive(dir.filePath("package.tar.gz"), dir.filePath("out"));
    ASSERT_TRUE(unpacked) << unpacked.error().toStdString();
    EXPECT_EQ(readFile(dir.filePath("out/" + deep)), "deep");
    // The executable bit must survive unpacking, or the installed program could not be started.
    EXPECT_TRUE(QFileInfo(dir.filePath("out/bin/Tolva")).isExecutable());
}

TEST(UpdateArchive, RefusesEntriesLeavingTheFolderAndLinks) {
    QTemporaryDir dir;
    // Archives are made from inside work/inner, so "../outside" names a real file one level up.
    const QString work = dir.filePath("work/inner");
    ASSERT_TRUE(writeFile(work + "/file", "x"));
    ASSERT_TRUE(writeFile(dir.filePath("work/outside"), "o"));
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(work + "/link").constData()), 0);
    // A second name for the same inode, which tar records as a link when both names go into one
    // archive.
    ASSERT_EQ(::link(QFile::encodeName(work + "/file").constData(), QFile::encodeName(work + "/hard").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(work + "/fifo").constData(), 0600), 0);
    // -P stops tar from stripping the leading "../" or "/", without which the first two rows would
    // hold harmless names. The hard link row lists "file" first, because tar stores the first name
    // as a regular file and only the second as a link to it.
    const struct {
        const char* name;
        QStringList entries;
        const char* reason;
    } cases[] = {
        {"parent step", {"-P", "../outside"}, "outside its folder"},
        {"absolute name", {"-P", QFileInfo(work + "/file").absoluteFilePath()}, "outside its folder"},
        {"symbolic link", {"link"}, "not a file or folder"},
        {"hard link", {"file", "hard"}, "not a file or folder"},
        {"fifo", {"fifo"}, "not a file or folder"},
    };
    for (const auto& c : cases) {
        const QString archive = dir.filePath(QStringLiteral("%1.tgz").arg(c.name));
        ASSERT_TRUE(runTar(work, QStringList{"-czf", archive} + c.entries)) << c.name;
        // Each case gets an empty folder of its own, so nothing from an earlier row can affect the
        // check for a link.
        const QString out = dir.filePath(QStringLiteral("out-%1").arg(c.name));
        ASSERT_TRUE(QDir().mkpath(out));
        const auto unpacked = unpackArchive(archive, out);
        ASSERT_FALSE(unpacked) << c.name;
        // The reason is compared as well, so a row cannot pass by failing for some unrelated
        // cause.
        EXPECT_TRUE(unpacked.error().contains(c.reason)) << unpacked.error().toStdString();
        EXPECT_FALSE(QFileInfo(out + "/link").isSymLink()) << c.name;
    }
    EXPECT_EQ(readFile(dir.filePath("work/outside")), "o");
    EXPECT_FALSE(unpackArchive(dir.filePath("missing.tgz"), dir.path()));
    ASSERT_TRUE(writeFile(dir.filePath("garbage.tgz"), QByteArray(2000, '\x7f')));
    // The folder is the one that the "parent step" row created, so this name follows that row's.
    EXPECT_FALSE(unpackArchive(dir.filePath("garbage.tgz"), dir.filePath("out-parent step")));
}

TEST(UpdateInstaller, SwapsTheTreeInWholeOrLeavesItAlone) {
    QTemporaryDir dir;
    const QString root = dir.filePath("install/Tolva");
    makeInstallTree(root, "1");
    // A file that version 2 lacks. It tells the old tree from the new one in both directions:
    // still there after a refusal, gone after a success.
    ASSERT_TRUE(writeFile(root + "/old-only", "gone after"));
    makeInstallTree(dir.filePath("new"), "2");
    const QByteArray package = packageOf(dir.filePath("new"), dir.filePath("new.tar.gz"));
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(writeFile(dir.filePath("empty/README"), "no program"));
    // A sound archive that lacks bin/Tolva, the program the installer is told to expect.
    ASSERT_TRUE(runTar(dir.filePath("empty"), {"czf", dir.filePath("empty.tar.gz"), "README"}));
    // Half a package, as an interrupted download would leave it.
    ASSERT_TRUE(writeFile(dir.filePath("broken.tar.gz"), package.left(package.size() / 2)));

    EXPECT_TRUE(canReplace(root));
    for (const char* refused : {"empty.tar.gz", "broken.tar.gz", "missing.tar.gz"}) {
        EXPECT_FALSE(installPackage(dir.filePath(refused), root, "bin/Tolva")) << refused;
        EXPECT_EQ(readFile(root + "/old-only"), "gone after") << refused;
        // The install folder may hold nothing but Tolva, hidden entries included, so a refused
        // package must leave no unpacked or set-aside tree behind.
        EXPECT_EQ(QDir(dir.filePath("install")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Tolva"})
            << refused;
    }
    const auto installed = installPackage(dir.filePath("new.tar.gz"), root, "bin/Tolva");
    ASSERT_TRUE(installed) << installed.error().toStdString();
    EXPECT_EQ(readFile(root + "/bin/Tolva"), "#!/bin/sh\necho 2\n");
    // The tree is swapped, not merged: files of the old version do not linger.
    EXPECT_FALSE(QFile::exists(root + "/old-only"));
    EXPECT_EQ(QDir(dir.filePath("install")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Tolva"});

    // Replacing the tree means renaming entries in its parent, so a parent without write
    // permission rules it out even though the tree itself is writable. Root is not bound by the
    // mode, hence the expected value. The mode is restored afterwards so that the temporary folder
    // can be deleted.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("install")).constData(), 0555), 0);
    EXPECT_EQ(canReplace(root), ::geteuid() == 0);
    ::chmod(QFile::encodeName(dir.filePath("install")).constData(), 0755);
}

namespace {

Q_LOGGING_CATEGORY(updateLog, "test.update")

struct RecordingDelegate final : SoftwareUpdaterDelegate {
    QSet<QString> channels;
    // What the updater reported, in order, as short words that the tests compare as a whole list.
    QStringList events;

    QSet<QString> allowedChannels() const override { return channels; }
    void willPresentUpdate(const UpdateItem& item, bool shownInWindow) override {
        // A find shown in the updater's window for version 2 reads "present 2 window"; one left to
        // the application reads "present 2 quietly".
        events.append(QStringLiteral("present %1 %2").arg(item.version, shownInWindow ? "window" : "quietly"));
    }
    void userDidTurnToUpdate() override { events.append("turned"); }
    void updateSessionDidEnd() override { events.append("ended"); }
    void willRelaunch() override { events.append("relaunch"); }
};

// A published feed with one package of version 2 in a local folder, and an install of
// version 1 to update.
class SoftwareUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeInstallTree(root(), "1");
        makeInstallTree(dir.filePath("release"), "2");
        package = packageOf(dir.filePath("release"), dir.filePath("site/tolva-2.tar.gz"));
        ASSERT_FALSE(package.isEmpty());
    }
    QString root() const { return dir.filePath("install/Tolva"); }
    // The feed's signer is separate from the key used for the package inside each item, so a test
    // can make either signature wrong alone. Publishing again replaces the feed.
    void publish(const QJsonArray& items, const UpdateKeys& signer) {
        ASSERT_TRUE(writeFile(dir.filePath("site/feed.json"), signedFeed(items, signer)));
    }
    // Each call builds a new updater over the same defaults, executor and delegate. It refers to
    // members of the fixture, so it must not outlive the test. The feed has a file address, so no
    // network is involved.
    std::unique_ptr<SoftwareUpdater> updater() {
        return std::make_unique<SoftwareUpdater>(
            SoftwareUpdater::Configuration{QUrl::fromLocalFile(dir.filePath("site/feed.json")), keys.publicKey, "1",
                                           root(), "bin/Tolva", dir.filePath("downloads")},
            defaults, executor, delegate, updateLog());
    }
    // Use this for stages that are reached later; a stage set during the call itself can be read
    // directly.
    static bool reaches(const SoftwareUpdater& updater, SoftwareUpdater::Stage stage) {
        return Testing::eventually([&] { return updater.stage() == stage; });
    }

    // Declared before the defaults, whose path is made from it, and so also destroyed after them.
    QTemporaryDir dir;
    UpdateKeys keys;
    QByteArray package;
    UserDefaults defaults{dir.filePath("defaults.ini")};
    FakeMainExecutor executor;
    RecordingDelegate delegate;
};

}  // namespace

TEST_F(SoftwareUpdaterTest, ChecksDailyOnceTurnedOnAndLeavesTheFindToTheApplication) {
    publish({feedItem("2", "", "tolva-2.tar.gz", package, keys)}, keys);
    const auto off = updater();
    // Two days without a choice by the user: no check may run, and no setting may be written on
    // their behalf.
    executor.advance(std::chrono::hours(48));
    // Lets queued events be delivered, so that a check started by mistake has a chance to show up.
    QTest::qWait(0);
    EXPECT_TRUE(delegate.events.isEmpty());
    EXPECT_FALSE(defaults.contains(SoftwareUpdater::automaticChecksKey));

    off->setAutomaticallyChecks(true);
    // Turning checks on posts the first one rather than running it inside the setter.
    executor.runPosted();
    ASSERT_TRUE(Testing::eventually([&] { return delegate.events.size() == 1; }));
    // Stops one second short of the interval and then completes it, which brings the second check.
    executor.advance(SoftwareUpdater::checkInterval - std::chrono::seconds(1));
    executor.advance(std::chrono::seconds(1));
    ASSERT_TRUE(Testing::eventually([&] { return delegate.events.size() == 2; }));
    EXPECT_EQ(delegate.events, QStringList({"present 2 quietly", "present 2 quietly"}));
    // A find from an automatic check opens no session: it is reported to the delegate and the
    // stage stays idle.
    EXPECT_EQ(off->stage(), SoftwareUpdater::Stage::idle);
    // The one entry left is the timer of the next check; a second would mean that checks pile up.
    EXPECT_EQ(executor.pendingCount(), 1u);
}

TEST_F(SoftwareUpdaterTest, InstallsAVerifiedPackageAndRelaunchesAfterReporting) {
    publish({feedItem("2", "", "tolva-2.tar.gz", package, keys)}, keys);
    const auto updater = this->updater();
    // The spies must be connected before the check, because sessionStarted is emitted during the
    // call and counted right after it.
    QSignalSpy sessions(updater.get(), &SoftwareUpdater::sessionStarted);
    QSignalSpy termination(updater.get(), &SoftwareUpdater::terminationRequested);
    updater->checkForUpdates();
    EXPECT_EQ(sessions.size(), 1);
    // install() is called only once the find is available, so the wait here is part of the order.
    ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::available));
    EXPECT_EQ(updater->update()->displayVersion, "2");
    updater->install();
    ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::installed)) << updater->failure().toStdString();
    EXPECT_EQ(readFile(root() + "/bin/Tolva"), "#!/bin/sh\necho 2\n");
    // The count of received bytes ends at exactly the size of the package.
    EXPECT_EQ(updater->received(), package.size());
    // The downloaded package is removed after a successful install.
    EXPECT_TRUE(QDir(dir.filePath("downloads")).isEmpty());
    updater->relaunch();
    // The updater does not end the process itself; it asks the application to, after telling the
    // delegate.
    EXPECT_EQ(termination.size(), 1);
    // The whole sequence in order. No "ended" appears, as the session leads into the relaunch.
    EXPECT_EQ(delegate.events, QStringList({"present 2 window", "turned", "relaunch"}));
}

TEST_F(SoftwareUpdaterTest, InstallsNothingThatDoesNotVerify) {
    const UpdateKeys stranger;
    QByteArray truncated = package.left(package.size() - 1);
    ASSERT_TRUE(writeFile(dir.filePath("site/short.tar.gz"), truncated));
    ASSERT_TRUE(writeFile(dir.filePath("site/long.tar.gz"), package + "more"));
    // The feed itself is valid in each row, so the update is offered and the refusal has to come
    // during install(). The size in the feed is that of the real package: short.tar.gz lacks its
    // last byte, and long.tar.gz has four too many and must be refused as larger.
    const struct {
        const char* name;
        QJsonObject item;
        const char* failure;
    } cases[] = {
        {"package signed by another key", feedItem("2", "", "tolva-2.tar.gz", package, stranger), "signature"},
        {"package shorter than said", feedItem("2", "", "short.tar.gz", package, keys), "download"},
        {"package longer than said", feedItem("2", "", "long.tar.gz", package, keys), "larger"},
        {"missing package", feedItem("2", "", "none.tar.gz", package, keys), "download"},
    };
    for (const auto& c : cases) {
        publish({c.item}, keys);
        const auto updater = this->updater();
        updater->checkForUpdates();
        ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::available)) << c.name;
        updater->install();
        ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::failed)) << c.name;
        EXPECT_TRUE(updater->failure().contains(c.failure)) << updater->failure().toStdString();
        // The old program is still in place, and the next line checks that the rejected download
        // is gone.
        EXPECT_EQ(readFile(root() + "/bin/Tolva"), "#!/bin/sh\necho 1\n") << c.name;
        EXPECT_TRUE(QDir(dir.filePath("downloads")).isEmpty()) << c.name;
        updater->endSession();
    }

    // Now the package is fine but the feed is signed by a stranger, so the check itself fails and
    // no update is ever offered.
    publish({feedItem("2", "", "tolva-2.tar.gz", package, keys)}, stranger);
    const auto updater = this->updater();
    updater->checkForUpdates();
    ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::failed));
    EXPECT_EQ(updater->failure(), "The feed's signature is not valid.");
}

TEST_F(SoftwareUpdaterTest, AReadOnlyInstallIsNotTouched) {
    publish({feedItem("2", "", "tolva-2.tar.gz", package, keys)}, keys);
    // Comes before the mode is changed, as the permission would not stop root and the install
    // would go through.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("install")).constData(), 0555), 0);
    const auto updater = this->updater();
    updater->checkForUpdates();
    // A read-only install does not hide the update: it is still found and offered, and only
    // installing fails.
    ASSERT_TRUE(reaches(*updater, SoftwareUpdater::Stage::available));
    updater->install();
    // Read without waiting, so the refusal must happen within install() itself and not after some
    // later step.
    EXPECT_EQ(updater->stage(), SoftwareUpdater::Stage::failed);
    EXPECT_TRUE(updater->failure().contains("isn't writable")) << updater->failure().toStdString();
    ::chmod(QFile::encodeName(dir.filePath("install")).constData(), 0755);
}
