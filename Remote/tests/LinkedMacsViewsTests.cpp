/*
 * Works the settings section for linked Macs, its pairing sheet and the machines pane by clicks
 * and keys, and checks what they show. The widgets sit on a LinkedMacs model over a temporary
 * folder, whose waits follow a fake clock, while its links go to a LinkedDaemon on loopback or to
 * addresses that give no link. In the fixture, start() brings records in through the model's file
 * and show() puts a widget into a themed window. The tests then change the model or press buttons,
 * and move the clock wherever the model would pause.
 */
#include "Remote/RemoteMachines.h"
#include "Remote/Views/ConnectionDot.h"
#include "Remote/Views/LinkedMacsSettings.h"
#include "Remote/Views/MachinesSettingsPane.h"

#include "FakeMachineConnection.h"
#include "Platform/UserDefaults.h"
#include "TolvaCore/tests/LinkTesting.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace LinkTesting;
using Case = LinkedMacs::State::Case;

namespace {

// The model over a temporary support folder and a clock the test moves, with its section.
class LinkedMacsViewsTest : public ::testing::Test {
protected:
    // The time is the current one with its milliseconds, which the file drops. Compare a loaded
    // Mac by its id, not by the whole record.
    LinkedMac record(const QString& name, const QString& key, quint16 port, QStringList hosts = {"127.0.0.1"}) {
        return {QUuid::createUuid(),
                name,
                std::move(hosts),
                port,
                key,
                QStringLiteral("DEV"),
                QDateTime::currentDateTimeUtc()};
    }
    void start(const std::vector<LinkedMac>& macs) {
        QFile file(linked.file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(JsonCoding::encode(nlohmann::json(macs)));
        // Closed before load(), so that the buffered bytes are in the file when the model reads
        // it.
        file.close();
        linked.load();
    }
    // The layout makes the content a child of the window, which then deletes it. That is why the
    // tests create these widgets with new and don't delete them. Call it once per test, since the
    // window takes one layout.
    void show(QWidget& content, int width = 600) {
        applyBuiltInTheme(window, QStringLiteral("Default Light"));
        (new QVBoxLayout(&window))->addWidget(&content);
        // The height is worked out from the width, because wrapped texts need more lines in a
        // narrow window.
        window.resize(width, window.layout()->totalHeightForWidth(width));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The order of the members matters, as they are destroyed from the last to the first: the
    // window goes with its widgets, then the style, then the model, and after it the key, the
    // executor and the folder that the model uses.
    QTemporaryDir support;
    Platform::FakeMainExecutor executor;
    MachineLink::Identity key = newIdentity();
    LinkedMacs linked{support.filePath("linked-macs.json"), support.filePath("linked"), QStringLiteral("Guest"),
                      [this] { return Platform::finished(std::optional(key)); }, executor};
    InterfaceStyle style;
    MachinesSettingsPane::Projects noProjects;
    QWidget window;
};

}  // namespace

TEST_F(LinkedMacsViewsTest, EachRowShowsItsMacsStateAndWhatCanBeDone) {
    LinkedDaemon daemon;
    // A key of the right length. The two Macs that have it are not reached, so it need not belong
    // to a real one.
    const QString someKey = QString::fromLatin1(QByteArray(32, 9).toBase64());
    const LinkedMac waiting = record("Waiting", someKey, freePort());
    const LinkedMac away =
        record("Away", someKey, freePort(),
               {"192.168.10.20", "100.101.102.103", "fd7a:115c:a1e0::1", "10.20.30.40", "172.16.5.4"});
    // That daemon does not know this Mac's key: refused twice, it is unpaired.
    const LinkedMac refusing = record("Refusing", daemon.publicKeyText(), daemon.port());
    auto* section = new LinkedMacsSection(linked, style);
    // Shown while the model is still empty, so the three rows below appear because the section
    // follows the model, not because it read the list when it was built.
    show(*section);
    start({waiting, away, refusing});
    ASSERT_EQ(section->rows().size(), 3);
    EXPECT_EQ(section->emptyText(), nullptr);
    ASSERT_TRUE(Testing::eventually(executor, [&] { return linked.state(away.id).state == Case::offline; }));
    // The wait after a first failed pass is 1 s. Moving past it lets the second dial go out, whose
    // refusal unpairs the Mac.
    executor.advance(1s);
    ASSERT_TRUE(Testing::eventually(executor, [&] { return linked.state(refusing.id).state == Case::unpaired; }));
    // The first has its state set back to none as a fresh start would show it.
    linked.disconnectMac(waiting.id);
    linked.reconnect(waiting.id);
    // The rows came after show() worked out the height, so it is worked out again for the same
    // width.
    window.resize(600, window.layout()->totalHeightForWidth(600));
    snapWidget(window, QStringLiteral("linked-macs-section"));

    // The rows stand in the order of the records given to start(). Connecting and offline share a
    // dot colour and differ in their text; an unpaired Mac offers no "Try Again".
    const struct {
        QString text;
        bool tryAgain;
        QColor dot;
    } rows[] = {
        {"Connecting…", true, AgentPresentation::color(AgentStatus::needsInput, style)},
        {LinkedMacs::unreachableMessage(), true, AgentPresentation::color(AgentStatus::needsInput, style)},
        {LinkedMacs::unpairedMessage(), false, AgentPresentation::color(AgentStatus::failed, style)},
    };
    for (int i = 0; i < 3; ++i) {
        LinkedMacRow* row = section->rows()[i];
        EXPECT_EQ(row->status()->text(), rows[i].text) << i;
        // Asks whether the button would show along with its row, whatever the state of the window
        // around it.
        EXPECT_EQ(row->tryAgainButton()->isVisibleTo(row), rows[i].tryAgain) << i;
        EXPECT_EQ(row->dot()->color(), rows[i].dot) << i;
        EXPECT_EQ(row->removeButton()->text(), "Remove…");
    }
    // The text of the unpaired row has the needs-input colour, although its dot has the failed
    // one.
    EXPECT_EQ(section->rows()[2]->status()->palette().color(QPalette::WindowText),
              AgentPresentation::color(AgentStatus::needsInput, style));

    // "Try Again" makes a new pass at once.
    QTest::mouseClick(section->rows()[1]->tryAgainButton(), Qt::LeftButton);
    // Checked right after the click, with no wait for the dial to end.
    EXPECT_EQ(section->rows()[1]->status()->text(), "Connecting…");

    // Removing asks first; "Cancel" keeps it, "Remove" removes exactly that Mac.
    ScriptedAlerts alerts;
    QTest::mouseClick(section->rows()[1]->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(alerts.up());
    EXPECT_EQ(alerts.up()->title, "Remove “Away”?");
    EXPECT_EQ(alerts.up()->message, LinkedMacsSection::removalMessage());
    EXPECT_EQ(buttonTitles(*alerts.up()), (QStringList{"Remove", "Cancel"}));
    alerts.answer("Cancel");
    EXPECT_EQ(linked.macs().size(), 3u);
    QTest::mouseClick(section->rows()[1]->removeButton(), Qt::LeftButton);
    alerts.answer("Remove");
    // The model has dropped the Mac as soon as the alert is answered, and the ids show that the
    // other two stayed in their order.
    ASSERT_EQ(linked.macs().size(), 2u);
    EXPECT_EQ(linked.macs()[0].id, waiting.id);
    EXPECT_EQ(linked.macs()[1].id, refusing.id);
    // Lets pending events run before the rows are counted, since the section may follow the model
    // a little later.
    QCoreApplication::processEvents();
    EXPECT_EQ(section->rows().size(), 2);
}

TEST_F(LinkedMacsViewsTest, TheSheetPairsFromAPastedLinkAndSaysHowEachMachineWent) {
    LinkedDaemon daemon;
    auto* section = new LinkedMacsSection(linked, style);
    show(*section);
    ASSERT_NE(section->emptyText(), nullptr);
    EXPECT_EQ(section->emptyText()->text(), "No computers connected yet.");
    // The text has to end to the left of the button, so the two do not overlap.
    EXPECT_LT(section->emptyText()->geometry().right(), section->connectButton()->geometry().left());
    snapWidget(window, QStringLiteral("linked-macs-section-empty"));

    QTest::mouseClick(section->connectButton(), Qt::LeftButton);
    LinkMacSheet* sheet = section->sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->width(), 460);
    QStringList texts;
    // Searches all labels of the sheet, so the check does not depend on where the text stands.
    for (const QLabel* label : sheet->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("A link pairs one device and works for ten minutes. The connection is end-to-end "
                               "encrypted and goes directly between the two computers."))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(sheet->closeButton()->text(), "Cancel");
    EXPECT_FALSE(sheet->connectButton()->isEnabled());

    // Only spaces: Connect stays off, Return still asks, and the model finds no link.
    QTest::keyClicks(sheet->field(), "  ");
    EXPECT_FALSE(sheet->connectButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // No clock is moved here: a text that is no link leads to no dial and so to no pause.
    ASSERT_TRUE(eventually([&] { return !sheet->isWorking(); }));
    EXPECT_TRUE(sheet->invalidText()->isVisible());
    EXPECT_EQ(sheet->invalidText()->text(), "That isn't a Tolva pairing link.");

    // Paste trims; a good link pairs, empties the field and offers "Done".
    QApplication::clipboard()->setText("  " + daemon.pairingLink({"127.0.0.1"}, QStringLiteral("SHEET001")) + "\n");
    sheet->paste();
    EXPECT_TRUE(sheet->field()->text().startsWith("tolva://pair?c="));
    EXPECT_FALSE(sheet->field()->text().endsWith('\n'));
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->invalidText()->isVisible()) << "the old message goes at once";
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);  // a second press while working does nothing
    // The pairing pauses on the fake clock before it is done, so each look moves the clock by 100
    // ms.
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        executor.advance(100ms);
        return !sheet->isWorking();
    }));
    ASSERT_EQ(sheet->resultLines().size(), 1);
    EXPECT_EQ(sheet->resultLines()[0]->text(), "Studio is connected. Its projects are in the sidebar.");
    EXPECT_EQ(sheet->field()->text(), QString());
    EXPECT_EQ(sheet->closeButton()->text(), "Done");
    ASSERT_EQ(linked.macs().size(), 1u);
    ASSERT_EQ(section->rows().size(), 1);
    // The text for an empty list is gone altogether once there is a row, not merely hidden.
    EXPECT_EQ(section->emptyText(), nullptr);

    // The same link again: expired; the field keeps it.
    const QString used = daemon.pairingLink({"127.0.0.1"}, QStringLiteral("SHEET002"));
    sheet->field()->setText(used);
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        executor.advance(100ms);
        return !sheet->isWorking();
    }));
    // The success just now spent the offer and emptied the field, so the used link is put in
    // again.
    sheet->field()->setText(used);
    QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(Testing::eventually(executor, [&] { return !sheet->isWorking(); }));
    // The new result takes the place of the earlier one: one line, not two.
    ASSERT_EQ(sheet->resultLines().size(), 1);
    EXPECT_EQ(sheet->resultLines()[0]->text(), "Studio: " + LinkedMacs::expiredLinkFailure());
    EXPECT_EQ(sheet->field()->text(), used);
    // Nothing was paired in this try, so the button is back to "Cancel". In the next test one
    // success beside a failure is enough for "Done".
    EXPECT_EQ(sheet->closeButton()->text(), "Cancel");
    snapWidget(*sheet, QStringLiteral("link-mac-sheet-failed"));

    // Reopened, it starts afresh.
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    // The sheet goes away while the event loop runs, so the old pointer must not be used from here
    // on; the lines below ask the section for the new sheet.
    ASSERT_TRUE(eventually([&] { return !section->sheet(); }));
    QTest::mouseClick(section->rows().isEmpty() ? section->connectButton() : section->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(section->sheet());
    EXPECT_EQ(section->sheet()->field()->text(), QString());
    EXPECT_TRUE(section->sheet()->resultLines().isEmpty());
    EXPECT_FALSE(section->sheet()->invalidText()->isVisible());
    section->sheet()->close();
}

TEST_F(LinkedMacsViewsTest, TheSheetListsEveryMachineOfALink) {
    LinkedDaemon daemon;
    // Stands on its own without a section, and so is closed and destroyed with the test.
    LinkMacSheet sheet(linked, style);
    applyBuiltInTheme(sheet, QStringLiteral("Default Light"));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const auto pairing = daemon.offer(QStringLiteral("SHEET003"));
    // Built by hand to name two machines in one link. "Broken" has the daemon's own host and port,
    // so its failure comes from its contents and not from a host that can't be reached.
    const PairingCode code({{"Studio",
                             {"127.0.0.1"},
                             daemon.port(),
                             daemon.publicKeyText(),
                             pairing.offer,
                             QString::fromLatin1(pairing.secret.toBase64())},
                            {"Broken", {"127.0.0.1"}, daemon.port(), "not base64", "x", "y"}});
    sheet.field()->setText(code.url("tolva")->toString());
    sheet.connectLink();
    ASSERT_TRUE(Testing::eventually(executor, [&] {
        executor.advance(100ms);
        return !sheet.isWorking();
    }));
    ASSERT_EQ(sheet.resultLines().size(), 2);
    // The lines follow the order of the machines in the link, the success first and the failure
    // after it.
    EXPECT_EQ(sheet.resultLines()[0]->text(), LinkMacSheet::successText("Studio"));
    EXPECT_EQ(sheet.resultLines()[1]->text(), "Broken: " + LinkedMacs::damagedLinkFailure());
    EXPECT_FALSE(sheet.field()->text().isEmpty()) << "one failed: the link stays for another try";
    EXPECT_EQ(sheet.closeButton()->text(), "Done");
    snapWidget(sheet, QStringLiteral("link-mac-sheet-done"));
}

TEST_F(LinkedMacsViewsTest, TheMachinesPaneShowsTheSectionFirst) {
    QTemporaryDir home;
    Platform::UserDefaults defaults(home.filePath(QStringLiteral("defaults.ini")));
    // The store holds no machine, so the pane shows its empty text, which the position check below
    // uses as the mark of the pane's own part. The connections would be fakes in any case, and the
    // files lie in the temporary home.
    RemoteMachines machines(
        std::make_shared<InMemoryMachineStore>(QList<RemoteMachine>{}), home.filePath("remote"),
        QStringLiteral("org.tolva.Tolva"),
        [](const RemoteMachine& machine, const QString&, const QString&) {
            return std::make_unique<FakeMachineConnection>(machine);
        },
        nullptr, RemoteMachines::Surroundings{QStringLiteral("/usr/bin/ssh"), home.path()});
    auto* section = new LinkedMacsSection(linked, style);
    auto* pane = new MachinesSettingsPane(machines, noProjects, defaults, style, section);
    show(*pane, 640);
    window.resize(640, 520);
    // The two widgets may have different parents, so both positions are taken relative to the
    // pane; the smaller y is the higher one.
    EXPECT_LT(section->mapTo(pane, QPoint()).y(), pane->emptyText()->mapTo(pane, QPoint()).y());
    snapWidget(window, QStringLiteral("machines-pane-with-linked-macs"));
}
