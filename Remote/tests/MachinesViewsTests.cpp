/*
 * Drives the machine settings pane and the SSH import sheet through real widgets, then reads the
 * outcome from the widgets, the model and the fake connections. The fixture puts a temporary home
 * under a real RemoteMachines, so a sheet reads whatever configuration the test has written there.
 * The order is fixed: write the configuration if one is needed, call load, then build the sheet or
 * pane on the reference it returns. Where a result may arrive after the call that caused it, the
 * tests wait on a condition instead of checking at once.
 */
#include "Remote/RemoteMachines.h"
#include "TestSupport/Patience.h"
#include "Remote/Views/ConnectionDot.h"
#include "Remote/Views/MachinesSettingsPane.h"
#include "Remote/Views/SSHConfigImporter.h"

#include "FakeMachineConnection.h"
#include "Platform/UserDefaults.h"
#include "TolvaUI/Machines/MachineEditor.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/EmptyState.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/tests/ScriptedAlerts.h"
#include "TolvaUI/tests/ThemedWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Case = RemoteConnectionState::Case;

// Each call makes a new id, so a test that needs the machine later must keep the returned value.
// The last four fields stay empty.
RemoteMachine stored(const QString& name, const QString& host) {
    return RemoteMachine{QUuid::createUuid(), name, host, QStringLiteral("me"), {}, {}, {}, {}};
}

// The real model over an in-memory list, each machine's connection one the test steers,
// and the user's home with the ssh configuration the test writes.
class MachinesViewsTest : public ::testing::Test {
protected:
    // The assertions return from this helper only: a failure marks the test as failed, but the
    // caller goes on. The file is flushed and closed when config leaves scope, before a sheet can
    // read it.
    void writeConfig(const QByteArray& text) {
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".ssh")));
        QFile config(home.filePath(QStringLiteral(".ssh/config")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(text);
    }
    // A given store takes precedence and the list is then ignored. A second call would destroy the
    // previous model, leaving references from the first one dangling.
    RemoteMachines& load(QList<RemoteMachine> machines, std::shared_ptr<MachineStore> store = {}) {
        model = std::make_unique<RemoteMachines>(
            store ? store : std::make_shared<InMemoryMachineStore>(std::move(machines)), home.filePath("remote"),
            QStringLiteral("org.tolva.Tolva"),
            [](const RemoteMachine& machine, const QString&, const QString&) {
                // The model owns these fakes. As no other connection type is made here, the cast
                // in connectionOf holds.
                return std::make_unique<FakeMachineConnection>(machine);
            },
            nullptr, RemoteMachines::Surroundings{QStringLiteral("/usr/bin/ssh"), home.path()});
        const QFuture<void> loaded = model->load();
        // Waiting this way runs the event loop, which the load may need in order to finish. It is
        // an EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.isFinished(); }, 60000));
        return *model;
    }
    // The lookup goes by id and the result is dereferenced unchecked, so the machine must be one
    // the loaded model holds.
    FakeMachineConnection& connectionOf(const RemoteMachine& machine) {
        return *static_cast<FakeMachineConnection*>(model->connection(machine.id));
    }

    // Declared first because defaults takes its path from it. Members are destroyed in reverse
    // order, so the model is gone before the folder is deleted.
    QTemporaryDir home;
    Platform::UserDefaults defaults{home.filePath(QStringLiteral("defaults.ini"))};
    InterfaceStyle style;
    MachinesSettingsPane::Projects noProjects;
    std::unique_ptr<RemoteMachines> model;
};

// Reads the model the view shows, which is the filtering proxy, so aliases hidden by the filter
// are left out and the order is the one on screen.
QStringList visibleAliases(const SSHConfigImporter& sheet) {
    QStringList shown;
    const QAbstractItemModel* model = sheet.list()->model();
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, 0).data().toString();
    return shown;
}

// Matches the whole alias, case included, and sends a real mouse event to the viewport, whose
// coordinates visualRect uses. An alias that is filtered out has no row and fails the test.
void click(SSHConfigImporter& sheet, const QString& alias) {
    const QAbstractItemModel* model = sheet.list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() != alias) continue;
        QTest::mouseClick(sheet.list()->viewport(), Qt::LeftButton, {}, sheet.list()->visualRect(index).center());
        return;
    }
    ADD_FAILURE() << "no row " << alias.toStdString();
}

// Keeps the model's order, so comparing the result checks the order of the machines as well as
// their presence.
QStringList hosts(const RemoteMachines& model) {
    QStringList hosts;
    for (const RemoteMachine& machine : model.machines()) hosts << machine.host;
    return hosts;
}

}  // namespace

TEST_F(MachinesViewsTest, TheImportSheetWithoutAConfigurationSaysSo) {
    SSHConfigImporter sheet(load({}));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Lets events queued while the sheet was opening run before its state is read.
    QTest::qWait(0);
    EXPECT_EQ(sheet.size(), QSize(420, 420));
    EXPECT_TRUE(sheet.emptyState()->isVisible());
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // With nothing picked the label has no number, just as with a single pick.
    EXPECT_EQ(sheet.addButton()->text(), "Add Machine");
    snapWidget(sheet, QStringLiteral("import-sheet-empty"));
}

TEST_F(MachinesViewsTest, TheImportSheetPicksAliasesNotYetAdded) {
    // One Host line may name several aliases, so the first gives build and gpu. The pattern
    // *.internal is not offered, which leaves five aliases.
    writeConfig("Host build gpu\nHost Staging\nHost db *.internal\nHost web\n");
    // The host decides what is already added, not the name: gpu is taken although its machine is
    // called GPU box. DB differs from the alias db only in case.
    RemoteMachines& machines = load({stored("GPU box", "gpu"), stored("Database", "DB")});
    SSHConfigImporter sheet(machines);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The aliases may come in after the sheet is up, so the checks below must wait for them.
    ASSERT_TRUE(Testing::eventually([&] { return !sheet.aliases().isEmpty(); }));
    EXPECT_FALSE(sheet.emptyState()->isVisible());
    EXPECT_EQ(visibleAliases(sheet), (QStringList{"build", "gpu", "Staging", "db", "web"}));

    // Only the exact host counts as added.
    click(sheet, "gpu");
    EXPECT_TRUE(sheet.picked().isEmpty());
    EXPECT_EQ(sheet.addButton()->text(), "Add Machine");
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // The stored DB does not block db, so this is the first pick that counts.
    click(sheet, "db");
    EXPECT_EQ(sheet.addButton()->text(), "Add Machine");
    click(sheet, "build");
    EXPECT_EQ(sheet.addButton()->text(), "Add 2 Machines");
    click(sheet, "Staging");
    // Picks are reported in the configuration's order, not in the order of the clicks, which was
    // db, build, Staging.
    EXPECT_EQ(sheet.picked(), (QStringList{"build", "Staging", "db"}));
    EXPECT_EQ(sheet.addButton()->text(), "Add 3 Machines");
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    QTest::qWait(0);
    snapWidget(sheet, QStringLiteral("import-sheet-picked"));

    struct Filter {
        QString text;
        QStringList shown;
    };
    // Matching ignores case and looks anywhere in the alias: STA finds Staging, while b finds
    // build, db and web but neither gpu nor Staging.
    for (const Filter& filter : std::vector<Filter>{{"STA", {"Staging"}}, {"zzz", {}}, {"b", {"build", "db", "web"}}}) {
        sheet.filterField()->setText(filter.text);
        EXPECT_EQ(visibleAliases(sheet), filter.shown) << filter.text.toStdString();
        // The empty state stands for a configuration without aliases. A filter that matches
        // nothing, such as zzz, must not bring it up.
        EXPECT_FALSE(sheet.emptyState()->isVisible()) << filter.text.toStdString();
    }
    sheet.filterField()->setText("zzz");
    snapWidget(sheet, QStringLiteral("import-sheet-filtered-out"));

    // Aliases hidden by the filter are added too, in the configuration's order.
    sheet.filterField()->setText("STA");
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    // Two stored machines and three picked ones make five.
    ASSERT_TRUE(Testing::eventually([&] { return machines.machines().size() == 5; }));
    // New machines go behind the stored ones. build and db are among them although the filter
    // showed only Staging when the button was pressed.
    EXPECT_EQ(hosts(machines), (QStringList{"gpu", "DB", "build", "Staging", "db"}));
    const RemoteMachine added = machines.machines().last();
    EXPECT_EQ(added.name, "db");
    // Only the alias is carried over, as name and host; the other connection settings stay unset.
    EXPECT_EQ(added.user, std::nullopt);
    EXPECT_EQ(added.port, std::nullopt);
    EXPECT_EQ(added.identityFile, std::nullopt);
    EXPECT_EQ(added.jumpHost, std::nullopt);
    EXPECT_TRUE(added.addedAt.isValid());
    // An imported machine is meant to connect without a further click.
    EXPECT_TRUE(connectionOf(added).wantsConnection());
}

// However many aliases, the list is filled in one reset of its model and filtered by a proxy.
TEST_F(MachinesViewsTest, TheImportSheetHoldsAHundredThousandAliases) {
    QByteArray text;
    // Padding to six digits gives h000000 to h099999, all of one length, so the number of matches
    // for a prefix can be worked out exactly.
    for (int i = 0; i < 100'000; ++i) text += "Host h" + QByteArray::number(i).rightJustified(6, '0') + "\n";
    writeConfig(text);
    RemoteMachines& machines = load({stored("Forty-two", "h000042")});
    // Both rounds share one model. The add button is never pressed here, so the second sheet finds
    // the same single stored machine as the first.
    for (const QString& theme : {QStringLiteral("Default Light"), QStringLiteral("Default Dark")}) {
        SSHConfigImporter sheet(machines);
        applyBuiltInTheme(sheet, theme);
        ASSERT_EQ(sheet.list()->model(), sheet.filtered());
        const QAbstractItemModel* aliases = sheet.filtered()->sourceModel();
        // The spies are attached before the sheet is shown so that the filling itself is counted.
        QSignalSpy resets(aliases, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(aliases, &QAbstractItemModel::rowsInserted);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_TRUE(Testing::eventually([&] { return !sheet.aliases().isEmpty(); }));
        EXPECT_EQ(aliases->rowCount(), 100'000);
        EXPECT_EQ(resets.size(), 1);
        // Inserting row by row would make the proxy and the view react up to 100,000 times; a
        // single reset makes them react once.
        EXPECT_EQ(inserted.size(), 0);

        sheet.filterField()->setText("H0000");
        // H0000 leaves two digits open, h000000 to h000099, hence 100 rows.
        EXPECT_EQ(sheet.filtered()->rowCount(), 100);
        click(sheet, "h000041");
        // This one is already stored, so the click must not pick it.
        click(sheet, "h000042");
        sheet.filterField()->setText("h09999");
        EXPECT_EQ(visibleAliases(sheet), (QStringList{"h099990", "h099991", "h099992", "h099993", "h099994", "h099995",
                                                      "h099996", "h099997", "h099998", "h099999"}));
        click(sheet, "h099999");
        // h000041 was picked under the earlier filter and is hidden now, yet it stays picked.
        EXPECT_EQ(sheet.picked(), (QStringList{"h000041", "h099999"}));
        EXPECT_EQ(sheet.addButton()->text(), "Add 2 Machines");
        // Shows h000040 to h000049, so the picture has a picked alias right beside one that is
        // already added.
        sheet.filterField()->setText("h00004");
        QTest::qWait(0);
        // The part after the first space names the picture, so Default Light ends in light.
        snapWidget(sheet, QStringLiteral("import-sheet-many-") + theme.section(u' ', 1).toLower());
    }
}

TEST_F(MachinesViewsTest, LeavingTheImportSheetAddsNothing) {
    writeConfig("Host build gpu\n");
    RemoteMachines& machines = load({});
    // Each way out gets a fresh sheet on the same model, so anything added in the first round
    // would also show in the second.
    for (const bool escape : {false, true}) {
        SSHConfigImporter sheet(machines);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        ASSERT_TRUE(Testing::eventually([&] { return !sheet.aliases().isEmpty(); }));
        click(sheet, "build");
        click(sheet, "gpu");
        // Without picks the test would prove nothing, since there would be nothing to add.
        ASSERT_EQ(sheet.picked().size(), 2);
        if (escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        // Gives an addition that was queued by mistake the chance to run before the list is
        // checked.
        QTest::qWait(0);
        EXPECT_TRUE(machines.machines().isEmpty()) << (escape ? "escape" : "cancel");
    }
}

TEST_F(MachinesViewsTest, EachStateHasItsDotTextAndAction) {
    // One machine per row: the state its connection reports, what the pane should show for it, and
    // the call its button should make on the connection.
    struct Row {
        RemoteConnectionState state;
        QString text;
        QColor dot;
        QString action;
        QString asked;
    };
    QColor idle = AgentPresentation::secondaryColor();
    idle.setAlphaF(idle.alphaF() * 0.5f);
    const QColor waiting = AgentPresentation::color(AgentStatus::needsInput, style);
    // The three states in between share one colour and offer Disconnect, while disconnected and
    // failed both ask for a connect. The detail is put in brackets when reconnecting but is the
    // whole text when failed.
    const std::vector<Row> table = {
        {{Case::disconnected, {}}, "Not Connected", idle, "Connect", "connect"},
        {{Case::connecting, {}}, "Connecting…", waiting, "Disconnect", "disconnect"},
        {{Case::installing, {}}, "Installing the background service…", waiting, "Disconnect", "disconnect"},
        {{Case::connected, {}},
         "Connected",
         AgentPresentation::color(AgentStatus::done, style),
         "Disconnect",
         "disconnect"},
        {{Case::reconnecting, "Connection reset"},
         "Reconnecting… (Connection reset)",
         waiting,
         "Disconnect",
         "disconnect"},
        {{Case::failed, "user@host: Permission denied (publickey)."},
         "user@host: Permission denied (publickey).",
         AgentPresentation::color(AgentStatus::failed, style),
         "Try Again",
         "connect"},
    };
    QList<RemoteMachine> list;
    for (std::size_t i = 0; i < table.size(); ++i)
        list << stored(QStringLiteral("Machine %1").arg(i + 1), QStringLiteral("host%1.example").arg(i + 1));
    RemoteMachines& machines = load(list);
    // The states are set before the pane exists, so its rows must read the current state when
    // built and not only follow later changes.
    for (std::size_t i = 0; i < table.size(); ++i) connectionOf(list[i]).show(table[i].state);

    QWidget window;
    // The layout hands the pane to the window, which deletes it at the end of the test, before the
    // fixture's model goes.
    auto* pane = new MachinesSettingsPane(machines, noProjects, defaults, style);
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(640, 720);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(pane->rows().size(), qsizetype(table.size()));
    EXPECT_EQ(pane->emptyText(), nullptr);
    snapWidget(window, QStringLiteral("machines-pane-states"));

    for (std::size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        MachineRow* shown = pane->rows()[qsizetype(i)];
        const QString what = row.text;
        EXPECT_EQ(shown->machine(), list[i]) << what.toStdString();
        EXPECT_EQ(shown->status()->text(), row.text);
        EXPECT_EQ(shown->dot()->color(), row.dot) << what.toStdString();
        EXPECT_EQ(shown->actionButton()->text(), row.action) << what.toStdString();
        const bool failed = row.state.state == Case::failed;
        // Comparing the result with failed checks both directions: the failed row has the failure
        // colour, and no other row does.
        EXPECT_EQ(shown->status()->palette().color(QPalette::WindowText) ==
                      AgentPresentation::color(AgentStatus::failed, style),
                  failed)
            << what.toStdString();
        FakeMachineConnection& link = connectionOf(list[i]);
        // Drops calls recorded earlier, so the first entry below comes from the click.
        link.calls.clear();
        QTest::mouseClick(shown->actionButton(), Qt::LeftButton);
        ASSERT_FALSE(link.calls.isEmpty()) << what.toStdString();
        EXPECT_EQ(link.calls.first(), row.asked) << what.toStdString();
    }
    // A change of state shows at once in its row.
    connectionOf(list[0]).show({Case::connected, {}});
    EXPECT_EQ(pane->rows()[0]->status()->text(), "Connected");
    EXPECT_EQ(pane->rows()[0]->actionButton()->text(), "Disconnect");
}

TEST_F(MachinesViewsTest, WithoutMachinesThePaneSaysSoBesideItsButtons) {
    QWidget window;
    auto* pane = new MachinesSettingsPane(load({}), noProjects, defaults, style);
    (new QVBoxLayout(&window))->addWidget(pane);
    window.resize(640, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Fatal because the next line dereferences it; with machines in the list the pane returns null
    // here.
    ASSERT_NE(pane->emptyText(), nullptr);
    EXPECT_EQ(pane->emptyText()->text(), "No remote machines yet.");
    EXPECT_LT(pane->emptyText()->geometry().right(), pane->importButton()->geometry().left());
    EXPECT_EQ(pane->importButton()->text(), "Import from SSH Config…");
    EXPECT_EQ(pane->addButton()->text(), "Add Machine…");
    snapWidget(window, QStringLiteral("machines-pane-empty"));
}

TEST_F(MachinesViewsTest, RemovingAMachineTakesItsProjectsAfterAsking) {
    const RemoteMachine lone = stored("Lone", "lone.example");
    const RemoteMachine busy = stored("Busy", "busy.example");
    RemoteMachines& machines = load({lone, busy});
    QStringList happened;
    // Goes into the same list as the project removals, so their order can be compared.
    QObject::connect(&machines, &RemoteMachineAccess::machinesChanged, [&] { happened << "machines changed"; });
    // Three projects on the busy machine; a removal is noted.
    struct Counted : MachinesSettingsPane::Projects {
        QUuid busy;
        RemoteMachines& machines;
        QStringList& happened;
        Counted(QUuid busy, RemoteMachines& machines, QStringList& happened)
            : busy(busy), machines(machines), happened(happened) {}
        int count(const QUuid& id) const override { return id == busy ? 3 : 0; }
        // Looks the name up in the model, so it relies on the machine still being listed when its
        // projects are removed.
        void remove(const QUuid& id) override { happened << "projects of " + machines.machine(id)->name; }
    } projects(busy.id, machines, happened);
    MachinesSettingsPane pane(machines, projects, defaults, style);
    ScriptedAlerts alerts;

    // Lone has no projects, so the message leaves out the sentence about them.
    pane.confirmRemoval(lone);
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->title, "Remove “Lone”?");
    EXPECT_EQ(alerts.up()->message, "Files and the background service on the machine are not touched.");
    EXPECT_EQ(buttonTitles(*alerts.up()), (QStringList{"Remove", "Cancel"}));
    // An index into the titles above: 1 is Cancel.
    EXPECT_EQ(alerts.up()->cancelButton(), 1);
    alerts.answer("Cancel");
    EXPECT_TRUE(happened.isEmpty());
    EXPECT_EQ(machines.machines().size(), 2);

    // From the row's own menu, while the machine is connected.
    connectionOf(busy).show({Case::connected, {}});
    // Rows follow the list, so row 1 is Busy, and the menu's last entry is the removal.
    pane.rows()[1]->moreMenu()->actions().last()->trigger();
    ASSERT_NE(alerts.up(), nullptr);
    EXPECT_EQ(alerts.up()->message, "Its 3 projects will be removed from the sidebar. Files and the background "
                                    "service on the machine are not touched.");
    alerts.answer("Remove");
    ASSERT_TRUE(Testing::eventually([&] { return machines.machines().size() == 1; }));
    // The projects go first, while the machine can still be looked up, and the list changes once,
    // after them.
    EXPECT_EQ(happened, (QStringList{"projects of Busy", "machines changed"}));
    EXPECT_EQ(machines.machines(), QList<RemoteMachine>{lone});
    EXPECT_TRUE(Testing::eventually([&] { return pane.rows().size() == 1; }));
}

TEST_F(MachinesViewsTest, AFailureOfTheListIsShownOnceUntilTheNext) {
    const QString path = home.filePath(QStringLiteral("machines.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    // Closed by hand so that the text is on disk before the store reads it.
    file.close();
    // Silences Qt's messages while the broken file loads. The previous handler must come back
    // right after, or the rest of the run would stay silent.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    RemoteMachines& machines = load({}, std::make_shared<FileMachineStore>(path));
    qInstallMessageHandler(previous);
    ScriptedAlerts alerts;
    MachinesSettingsPane pane(machines, noProjects, defaults, style);
    // The error is older than the pane, so the pane has to pick it up without a new signal from
    // the model.
    ASSERT_TRUE(Testing::eventually([&] { return alerts.up() != nullptr; }));
    EXPECT_EQ(alerts.up()->title, "Remote Machines");
    // Compared before the answer, because OK clears the error in the model.
    EXPECT_EQ(alerts.up()->message, *machines.error());
    EXPECT_EQ(buttonTitles(*alerts.up()), QStringList{"OK"});
    alerts.answer("OK");
    EXPECT_EQ(machines.error(), std::nullopt);
    QTest::qWait(0);
    // Clearing the error must not raise a second alert, so the event loop has run once before this
    // count.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(MachinesViewsTest, EditingOpensTheEditorOnTheStoredMachine) {
    const RemoteMachine machine = stored("Edited", "edited.example");
    MachinesSettingsPane pane(load({machine}), noProjects, defaults, style);
    // The menu's first entry opens the editor.
    pane.rows()[0]->moreMenu()->actions().first()->trigger();
    const auto editors = pane.findChildren<MachineEditor*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first()->editedMachine(), machine);
    // Each click opens an editor of its own for a new machine; neither reuses the one already
    // open.
    QTest::mouseClick(pane.addButton(), Qt::LeftButton);
    QTest::mouseClick(pane.addButton(), Qt::LeftButton);
    QList<QUuid> fresh;
    // Telling the editors apart by pointer makes the check independent of the order in which
    // findChildren returns them.
    for (MachineEditor* editor : pane.findChildren<MachineEditor*>())
        if (editor != editors.first()) fresh << editor->editedMachine().id;
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_NE(fresh[0], fresh[1]);
}
