/*
 * Runs the updater against a small install tree, a signed feed and a package, all in a temporary
 * folder, and checks what the user is told and what ends up installed. AppUpdater wraps a
 * SoftwareUpdater controller: the controller checks, installs and moves through its stages, while
 * AppUpdater turns its calls into a notice that the card shows. Feed, stored defaults and
 * environment have to be ready before start(), which builds the updater from them. Scheduled work
 * waits in the fake executor until a test runs it, and time moves only when a test advances it.
 */
#include "Tolva/AppUpdater.h"
#include "TestSupport/Patience.h"
#include "Tolva/Commands/UpdateCommands.h"
#include "Tolva/UpdateNoticeCard.h"
#include "Tolva/UpdateWindow.h"

#include "LogCapture.h"
#include "Platform/Bundle.h"
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/UserDefaults.h"
#include "Platform/tests/UpdateFixture.h"
#include "QtPrinting.h"
#include "ScopedEnvironment.h"
#include "TolvaCore/AppInfo.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Stage = Platform::SoftwareUpdater::Stage;
using Notice = AppUpdater::Notice;

namespace {

// An installed build 1 on the "beta" channel whose Info.json names a feed in a local
// folder and a key made for the test; nothing leaves the machine.
class AppUpdaterTest : public ::testing::Test {
protected:
    // The install tree comes first because writeInfo writes into it. The package is put beside
    // feed.json, since the feed items name it by its bare file name. If packing fails, the fatal
    // check here keeps the test body from running.
    void SetUp() override {
        makeInstallTree(root(), "1");
        writeInfo({{"TolvaUpdateFeed", feedAddress()}, {"TolvaUpdatePublicKey", keys.publicBase64()}});
        makeInstallTree(dir.filePath("release"), "2");
        package = packageOf(dir.filePath("release"), dir.filePath("site/tolva-2.tar.gz"));
        ASSERT_FALSE(package.isEmpty());
    }

    QString root() const { return dir.filePath("install/Tolva"); }
    QString feedAddress() const { return QUrl::fromLocalFile(dir.filePath("site/feed.json")).toString(); }
    // The given keys are laid over a complete set of defaults, and a key of the same name replaces
    // the default. Calling it again rewrites the whole file, so nothing is left from an earlier
    // case.
    void writeInfo(const QJsonObject& update) {
        QJsonObject info{{"CFBundleIdentifier", "org.tolva.Tolva"},
                         {"CFBundleDisplayName", "Tolva"},
                         {"CFBundleShortVersionString", "1.0"},
                         {"CFBundleVersion", "1"},
                         {"TolvaEnvironment", "prod"},
                         {"TolvaReleaseChannel", "beta"}};
        for (auto it = update.begin(); it != update.end(); ++it) info.insert(it.key(), it.value());
        ASSERT_TRUE(writeFile(root() + "/share/tolva/Info.json", QJsonDocument(info).toJson()));
    }
    // The signer is a parameter so that a feed can also be signed with a key the installed build
    // does not know.
    void publish(const QJsonArray& items, const UpdateKeys& signer) {
        ASSERT_TRUE(writeFile(dir.filePath("site/feed.json"), signedFeed(items, signer)));
    }
    // With the title removed, the name shown to the user has to come from the display version:
    // "Tolva 2.0". The length is that of the real package, whatever bytes are signed.
    QJsonObject release(const QString& channel, const QByteArray& signedBytes) {
        QJsonObject item = feedItem("2", channel, "tolva-2.tar.gz", signedBytes, keys);
        item.remove("title");
        item["displayVersion"] = "2.0";
        item["length"] = double(package.size());
        return item;
    }
    // Each call acts like a new start of the app: Info.json is read anew, while the defaults keep
    // what an earlier start stored.
    std::unique_ptr<AppUpdater> start() {
        const Platform::Bundle bundle(root());
        return std::make_unique<AppUpdater>(AppInfo(bundle), bundle, defaults, executor);
    }
    // Stages change while events are processed, so this polls; it gives false if the stage does
    // not come in time.
    static bool reaches(Platform::SoftwareUpdater& updater, Stage stage) {
        return Testing::eventually([&] { return updater.stage() == stage; });
    }
    // Collects the labels at any depth, so the checks do not depend on how the card is laid out.
    static QString cardText(const UpdateNoticeCard& card) {
        QStringList texts;
        for (const QLabel* label : card.findChildren<QLabel*>()) texts << label->text();
        return texts.join(u'\n');
    }
    // Matches the whole title, ellipsis included, and gives null if no button has it.
    static PanelButton* button(const UpdateNoticeCard& card, const QString& title) {
        for (PanelButton* button : card.findChildren<PanelButton*>())
            if (button->text() == title) return button;
        return nullptr;
    }
    // The picture is taken and its saving checked in every run; without the variable it goes to
    // the test's own temporary folder.
    void screenshot(QWidget& widget, const QString& name) {
        const QString folder = qEnvironmentVariable("TOLVA_GALLERY_DIR", dir.path());
        QDir().mkpath(folder);
        widget.show();
        widget.layout()->activate();
        // A widget whose height does not depend on its width answers -1 to heightForWidth, and
        // then the size hint decides. The layout is activated first so that both are up to date.
        widget.resize(520, std::max(widget.heightForWidth(520), widget.sizeHint().height()));
        EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(name + ".png")));
    }

    // Declared first because the members below build their paths from it; it is also destroyed
    // last, after everything that uses the folder.
    QTemporaryDir dir;
    // TOLVA_TEST_RUN is given no value, since with it set there would be no controller and nothing
    // here could be checked.
    ScopedEnvironment environment{{"TOLVA_TEST_RUN", std::nullopt}, {"XDG_RUNTIME_DIR", dir.filePath("run").toUtf8()}};
    UpdateKeys keys;
    QByteArray package;
    Platform::UserDefaults defaults{dir.filePath("defaults.ini")};
    Platform::FakeMainExecutor executor;
    InterfaceStyle style;
};

}  // namespace

TEST_F(AppUpdaterTest, AsksAboutAutomaticChecksOnTheFirstStartOnly) {
    for (const QString answer : {"Turn On", "No Thanks"}) {
        // The first pass stores an answer in the shared defaults. Removing it brings back the
        // state of a user who was never asked.
        defaults.remove(Platform::SoftwareUpdater::automaticChecksKey);
        {
            const auto updater = start();
            EXPECT_EQ(updater->notice(), Notice::consent());
            UpdateNoticeCard card(*updater, style);
            EXPECT_TRUE(cardText(card).contains("Automatic Updates"));
            EXPECT_TRUE(cardText(card).contains(
                "Check for a new version once a day? Nothing about your projects or code is sent."));
            if (answer == "Turn On") screenshot(card, "update-consent-card");
            ASSERT_TRUE(button(card, answer));
            button(card, answer)->click();
            // The notice is gone as soon as the button is clicked, while the card is still on its
            // way out; finishLeaving ends that without waiting for it.
            EXPECT_EQ(updater->notice(), std::nullopt) << answer.toStdString();
            EXPECT_TRUE(card.isLeaving());
            card.finishLeaving();
            EXPECT_TRUE(card.isHidden());
            EXPECT_EQ(updater->checksAutomatically(), answer == "Turn On");
        }
        // "No Thanks" is an answer as well: a stored false differs from no stored value, so the
        // next start does not ask again.
        EXPECT_EQ(start()->notice(), std::nullopt) << answer.toStdString();
    }
}

TEST_F(AppUpdaterTest, AScheduledCheckAnnouncesTheNewestItemOfTheBuildsChannel) {
    // With the question already answered, the consent notice does not take the place of the one
    // expected here.
    defaults.setValue(Platform::SoftwareUpdater::automaticChecksKey, true);
    // Build 3 is newer than the beta's build 2 and properly signed, so only its channel can rule
    // it out.
    QJsonObject otherChannel = feedItem("3", "stable", "tolva-2.tar.gz", package, keys);
    publish({otherChannel, release("beta", package)}, keys);
    const auto updater = start();
    EXPECT_EQ(updater->notice(), std::nullopt);
    UpdateNoticeCard card(*updater, style);
    // The check of the start is posted, not run at once, which is why there was no notice before
    // this line.
    executor.runPosted();
    ASSERT_TRUE(Testing::eventually([&] { return updater->notice().has_value(); }));
    EXPECT_EQ(updater->notice(), Notice::available("Tolva 2.0"));
    EXPECT_TRUE(cardText(card).contains("Update Available"));
    EXPECT_TRUE(
        cardText(card).contains("Tolva 2.0 is available. Terminals and agents keep running while Tolva updates."));
    screenshot(card, "update-available-card");
    button(card, "Later")->click();
    EXPECT_EQ(updater->notice(), std::nullopt);
    ASSERT_TRUE(card.isLeaving());
    card.finishLeaving();
    EXPECT_TRUE(card.isHidden());

    // "Update…" takes the card away at once.
    updater->setNotice(Notice::available("Tolva 2.0"));
    EXPECT_FALSE(card.isHidden());
    button(card, "Update…")->click();
    EXPECT_FALSE(card.isLeaving());
    EXPECT_TRUE(card.isHidden());
    // The installed program still prints 1: choosing to update opens the way to it but has not
    // replaced anything yet.
    EXPECT_EQ(readFile(root() + "/bin/Tolva"), "#!/bin/sh\necho 1\n");
}

TEST_F(AppUpdaterTest, NothingIsOfferedOrInstalledForABadSignatureOrAnotherChannel) {
    // A second pair of keys, whose public half is not in the build's Info.json.
    const UpdateKeys stranger;
    defaults.setValue(Platform::SoftwareUpdater::automaticChecksKey, true);
    // The three cases stop at different points. A feed with a foreign signature fails the check
    // itself; a feed without an item for the channel means up to date; a foreign signature on the
    // package alone shows only at the installation, so that case first reaches available.
    const struct {
        const char* name;
        std::function<void()> publishing;
        Stage stage;
    } cases[] = {
        {"feed signed by another key", [&] { publish({release("beta", package)}, stranger); }, Stage::failed},
        {"another channel only", [&] { publish({release("stable", package)}, keys); }, Stage::upToDate},
        {"package signed by another key",
         [&] { publish({feedItem("2", "beta", "tolva-2.tar.gz", package, stranger)}, keys); }, Stage::available},
    };
    for (const auto& c : cases) {
        c.publishing();
        LogCapture log;
        const auto updater = start();
        Platform::SoftwareUpdater& controller = *updater->controller();
        // Starts the scheduled check, and the next line asks for one by hand, so the stage is
        // reached whichever of them gets there.
        executor.runPosted();
        updater->checkNow();
        ASSERT_TRUE(reaches(controller, c.stage)) << c.name;
        if (c.stage == Stage::available) {
            // The update can be picked, but installing it must end in a failure that names the
            // signature and leaves the program as it was.
            controller.install();
            ASSERT_TRUE(reaches(controller, Stage::failed)) << c.name;
            EXPECT_TRUE(controller.failure().contains("signature")) << controller.failure().toStdString();
        }
        // The scheduled check of the start has had its answer by now or has it later; neither offers anything.
        QTest::qWait(0);
        // No notice at all is also right, so an empty one is replaced by the consent notice, whose
        // kind differs from available.
        EXPECT_NE(updater->notice().value_or(Notice::consent()).kind, Notice::Kind::available) << c.name;
        EXPECT_EQ(readFile(root() + "/bin/Tolva"), "#!/bin/sh\necho 1\n") << c.name;
    }
}

TEST_F(AppUpdaterTest, TheRelaunchStampCountsForLessThanTwoMinutes) {
    const auto updater = start();
    EXPECT_FALSE(updater->isRelaunchingForUpdate());
    // Marks the moment of the relaunch by the executor's clock. After 119 seconds it still counts;
    // one second more makes 120, and it no longer does.
    updater->delegate().willRelaunch();
    executor.advance(std::chrono::seconds(119));
    EXPECT_TRUE(updater->isRelaunchingForUpdate());
    executor.advance(std::chrono::seconds(1));
    EXPECT_FALSE(updater->isRelaunchingForUpdate());

    updater->delegate().willRelaunch();
    EXPECT_TRUE(updater->isRelaunchingForUpdate());
    // A relaunch that is called off must stop counting at once, not when the two minutes are over.
    updater->cancelRelaunch();
    EXPECT_FALSE(updater->isRelaunchingForUpdate());
}

// A missing feed or key may be empty, null or of another type, such as the number 7; each leaves
// the updater without a controller, and with it go the consent question, the menu commands and the
// automatic checks.
TEST_F(AppUpdaterTest, OnlyABuildWithFeedAndKeyCanUpdate) {
    const struct {
        const char* name;
        QJsonObject info;
        bool testRun;
        bool updates;
    } cases[] = {
        {"feed and key",
         {{"TolvaUpdateFeed", feedAddress()}, {"TolvaUpdatePublicKey", keys.publicBase64()}},
         false,
         true},
        {"no feed", {{"TolvaUpdateFeed", ""}, {"TolvaUpdatePublicKey", keys.publicBase64()}}, false, false},
        {"no key", {{"TolvaUpdateFeed", feedAddress()}, {"TolvaUpdatePublicKey", ""}}, false, false},
        {"key not a text", {{"TolvaUpdateFeed", feedAddress()}, {"TolvaUpdatePublicKey", 7}}, false, false},
        {"neither", {{"TolvaUpdateFeed", QJsonValue()}, {"TolvaUpdatePublicKey", QJsonValue()}}, false, false},
        {"a test run",
         {{"TolvaUpdateFeed", feedAddress()}, {"TolvaUpdatePublicKey", keys.publicBase64()}},
         true,
         false},
    };
    for (const auto& c : cases) {
        writeInfo(c.info);
        // The last pass may have stored an answer, which would suppress the consent notice
        // expected for a build that can update.
        defaults.remove(Platform::SoftwareUpdater::automaticChecksKey);
        // Set before start() and undone at the end of the pass, so the variable does not reach a
        // later case.
        std::optional<ScopedEnvironment> testRun;
        if (c.testRun)
            testRun.emplace(std::initializer_list<std::pair<const char*, std::optional<QByteArray>>>{
                {"TOLVA_TEST_RUN", QByteArray("1")}});
        const auto updater = start();
        EXPECT_EQ(updater->controller() != nullptr, c.updates) << c.name;
        EXPECT_EQ(updater->notice().has_value(), c.updates) << c.name;
        QStringList titles;
        for (const MenuItem& item : UpdateCommands::group(*updater)) titles << item.title;
        EXPECT_EQ(titles, c.updates ? QStringList({"Check for Updates…", ""}) : QStringList()) << c.name;
        // Turning the checks on must have no effect where there is nothing to check with.
        updater->setChecksAutomatically(true);
        EXPECT_EQ(updater->checksAutomatically(), c.updates) << c.name;
    }
}

TEST_F(AppUpdaterTest, TheConsentCardGivesWayToTheSettingAndToAnUpdate) {
    const auto setting = start();
    ASSERT_EQ(setting->notice(), Notice::consent());
    // Turning the checks off in the settings answers the question just as the card would, so the
    // card has nothing left to ask.
    setting->setChecksAutomatically(false);
    EXPECT_EQ(setting->notice(), std::nullopt);

    defaults.remove(Platform::SoftwareUpdater::automaticChecksKey);
    const auto updater = start();
    QSignalSpy changes(updater.get(), &AppUpdater::noticeChanged);
    Platform::UpdateItem item;
    item.title = "Tolva 2.0 Beta";
    // With true as the second argument the notice stays as it is; with false the update replaces
    // the consent question. The item has a title, so that is used as it stands.
    updater->delegate().willPresentUpdate(item, true);
    EXPECT_EQ(updater->notice(), Notice::consent());
    updater->delegate().willPresentUpdate(item, false);
    updater->delegate().willPresentUpdate(item, false);
    EXPECT_EQ(updater->notice(), Notice::available("Tolva 2.0 Beta"));
    // The second, equal call gives the same notice and no further signal.
    EXPECT_EQ(changes.size(), 1);
    updater->dismissNotice();
    updater->delegate().updateSessionDidEnd();
    EXPECT_EQ(updater->notice(), std::nullopt);
    // One change for the update and one for the dismissal; the end of the session finds no notice
    // and adds none.
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(AppUpdaterTest, TheUpdateWindowInstallsAndRelaunches) {
    publish({release("beta", package)}, keys);
    const auto updater = start();
    Platform::SoftwareUpdater& controller = *updater->controller();
    updater->setNotice(Notice::available("Tolva 2.0"));
    QSignalSpy termination(&controller, &Platform::SoftwareUpdater::terminationRequested);
    // Takes the notice away and starts the check whose result the window shows.
    updater->updateNow();
    EXPECT_EQ(updater->notice(), std::nullopt);
    UpdateWindow window(controller, "1.0");
    ASSERT_TRUE(reaches(controller, Stage::available));
    EXPECT_EQ(window.title(), "A new version of Tolva is available!");
    EXPECT_EQ(window.message(),
              "Tolva 2.0 is available. You have 1.0. Terminals and agents keep running while Tolva updates.");
    screenshot(window, "update-window-available");
    // The same button leads through both steps: while an update is available it installs, and once
    // installed it relaunches.
    window.acceptButton()->click();
    ASSERT_TRUE(reaches(controller, Stage::installed)) << controller.failure().toStdString();
    EXPECT_EQ(window.title(), "Ready to Relaunch");
    screenshot(window, "update-window-installed");
    // The files are replaced before the relaunch, which then starts the program that prints 2.
    EXPECT_EQ(readFile(root() + "/bin/Tolva"), "#!/bin/sh\necho 2\n");

    // The controller asks for the end of the app by a signal, so the test can count the request
    // and go on. The relaunch must be marked by then.
    window.acceptButton()->click();
    EXPECT_EQ(termination.size(), 1);
    EXPECT_TRUE(updater->isRelaunchingForUpdate());
}
