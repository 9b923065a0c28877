/*
 * Checks the editor for a machine record at two levels. The static functions that turn typed
 * fields into a record, or split a destination into its parts, are called directly with tables of
 * input. The sheet itself is then driven through its labels and buttons against a recording access
 * object, which keeps the calls made to it and can hold back its answers. Those answers may arrive
 * after the click that caused them, so such results are waited for.
 */
#include "TestSupport/RecordingRemoteMachineAccess.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/Machines/MachineEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Fields = MachineEditor::Fields;

// A record without a host, which is not yet valid. Its id and date are set so that tests can see
// them survive an edit.
RemoteMachine fresh() {
    RemoteMachine machine;
    machine.id = QUuid::createUuid();
    machine.addedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return machine;
}

// Finds a field by the label beside it. The label's buddy is either the line edit or a container
// holding one, in which case the first line edit inside is taken. Null when no label has that
// text.
QLineEdit* fieldAfter(MachineEditor& editor, const QString& label) {
    for (QLabel* l : editor.findChildren<QLabel*>())
        if (l->text() == label)
            return qobject_cast<QLineEdit*>(l->buddy()) ? qobject_cast<QLineEdit*>(l->buddy())
                                                        : l->buddy()->findChild<QLineEdit*>();
    return nullptr;
}

// Matches the whole title and gives null when there is none, which also tells an adding sheet from
// an editing one.
QPushButton* button(MachineEditor& editor, const QString& text) {
    for (QPushButton* b : editor.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST(MachineEditor, BuildsTheRecordFromTheFields) {
    const RemoteMachine original = fresh();
    // The expected port is wider than a real one so that a rejected value such as 65536 can be
    // held and compared.
    struct Case {
        Fields fields;
        QString host;
        std::optional<QString> user;
        std::optional<qint64> port;
        QString name;
        bool valid;
    };
    // Fields run name, host, user, port, identity file, jump host. In the first row "me@box:2222"
    // gives host box, user me and port 2222, and the blank name falls back to the host. In the
    // third row the typed "you" and "22" win over the same parts of the destination. A port of "x"
    // becomes -1, so the record turns invalid where a missing port would have passed. A host
    // starting with a dash or holding a space is kept as typed but is invalid.
    const Case cases[] = {
        {{"", "me@box:2222", "", "", "", ""}, "box", "me", 2222, "box", true},
        {{"  ", "box", "  ", "", "", ""}, "box", std::nullopt, std::nullopt, "box", true},
        {{"Dev", "me@box:2222", "you", "22", "", ""}, "box", "you", 22, "Dev", true},
        {{"", "box", "", "x", "", ""}, "box", std::nullopt, -1, "box", false},
        {{"", "box", "", "0", "", ""}, "box", std::nullopt, 0, "box", false},
        {{"", "box", "", "65536", "", ""}, "box", std::nullopt, 65536, "box", false},
        {{"", "box", "", "65535", "", ""}, "box", std::nullopt, 65535, "box", true},
        {{"", "box", "my name", "", "", ""}, "box", "my name", std::nullopt, "box", false},
        {{"", "-oProxyCommand=x", "", "", "", ""},
         "-oProxyCommand=x",
         std::nullopt,
         std::nullopt,
         "-oProxyCommand=x",
         false},
        {{"", "two words", "", "", "", ""}, "two words", std::nullopt, std::nullopt, "two words", false},
        {{"", "", "", "", "", ""}, "", std::nullopt, std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        const RemoteMachine machine = MachineEditor::editedMachine(original, c.fields);
        SCOPED_TRACE(c.fields.host.toStdString() + " / " + c.fields.port.toStdString());
        EXPECT_EQ(machine.host, c.host);
        EXPECT_EQ(machine.user, c.user);
        EXPECT_EQ(machine.port, c.port);
        EXPECT_EQ(machine.name, c.name);
        EXPECT_EQ(machine.isValid(), c.valid);
        // An edit has to stay the same record, so neither of these may be made anew.
        EXPECT_EQ(machine.id, original.id);
        EXPECT_EQ(machine.addedAt, original.addedAt);
    }
    // Surrounding spaces are trimmed, and a field of nothing but spaces counts as absent, not as
    // an empty string.
    const RemoteMachine keys = MachineEditor::editedMachine(original, {"", "box", "", "", " ~/.ssh/id ", " "});
    EXPECT_EQ(keys.identityFile, "~/.ssh/id");
    EXPECT_EQ(keys.jumpHost, std::nullopt);
}

TEST(MachineEditor, ReturnInTheHostFieldFillsOnlyEmptyFields) {
    // The scheme and the trailing slash are dropped along with the split.
    const Fields split = MachineEditor::applyDestination({"", "ssh://me@box:2222/", "", "", "", ""});
    EXPECT_EQ(split.host, "box");
    EXPECT_EQ(split.user, "me");
    EXPECT_EQ(split.port, "2222");
    // The typed user stays while the empty port is still filled, so each field is decided by
    // itself.
    const Fields kept = MachineEditor::applyDestination({"", "me@box:2222", "alice", "", "", ""});
    EXPECT_EQ(kept.user, "alice");
    EXPECT_EQ(kept.port, "2222");
    const Fields bare = MachineEditor::applyDestination({"", "box", "", "", "", ""});
    EXPECT_EQ(bare.host, "box");
    EXPECT_TRUE(bare.user.isEmpty());
}

TEST(MachineEditor, TheSheetFillsUserAndPortOnReturnAndGatesItsButtons) {
    RecordingRemoteMachineAccess access;
    // The flag marks a new machine, whose button reads "Add"; with false it reads "Save".
    MachineEditor editor(fresh(), true, access, {});
    editor.show();
    QLineEdit* host = fieldAfter(editor, "Host:");
    ASSERT_TRUE(host);
    EXPECT_FALSE(button(editor, "Add")->isEnabled());
    host->setFocus();
    QTest::keyClicks(host, "ssh://me@box:2222/");
    // The name offered is already the bare host before Return is pressed, the same fallback the
    // record gets.
    EXPECT_EQ(fieldAfter(editor, "Name:")->placeholderText(), "box");
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible());  // Return splits, it does not add
    EXPECT_EQ(host->text(), "box");
    EXPECT_EQ(fieldAfter(editor, "User:")->text(), "me");
    EXPECT_EQ(fieldAfter(editor, "Port:")->text(), "2222");
    EXPECT_TRUE(button(editor, "Add")->isEnabled());
    // One port below the range, one above it and one that is no number. The host is valid by now,
    // so the port alone turns both buttons off.
    for (const char* port : {"0", "65536", "x"}) {
        fieldAfter(editor, "Port:")->setText(port);
        EXPECT_FALSE(button(editor, "Test Connection")->isEnabled()) << port;
        EXPECT_FALSE(button(editor, "Add")->isEnabled()) << port;
    }
    fieldAfter(editor, "Port:")->setText("22");
    EXPECT_TRUE(button(editor, "Test Connection")->isEnabled());
    // Nothing has been clicked yet, so the sheet asked for the configured hosts by itself.
    ASSERT_FALSE(access.calls().empty());
    EXPECT_EQ(access.calls().front().operation, "sshConfigHosts");
}

TEST(MachineEditor, AddClosesBeforeTheRecordIsStoredAndReportsAfter) {
    RecordingRemoteMachineAccess access;
    // With the answers held, the add stays unfinished, which leaves time to look between the
    // closing and the report.
    access.setHoldsAnswers(true);
    bool closedWhenAdded = false;
    QList<RemoteMachine> saved;
    // Made on the heap so that it can be deleted while the add is still waiting for its answer.
    auto* editor = new MachineEditor(fresh(), true, access, [&](const RemoteMachine& m) { saved.append(m); });
    access.onCall = [&](const RecordingRemoteMachineAccess::Call& call) {
        if (call.operation == "add") closedWhenAdded = !editor->isVisible();
    };
    editor->show();
    fieldAfter(*editor, "Host:")->setText("box");
    button(*editor, "Add")->click();
    // Read straight after the click with no waiting, so the sheet must hide and then call add
    // within the click itself.
    EXPECT_TRUE(closedWhenAdded);
    EXPECT_TRUE(saved.isEmpty());
    delete editor;  // the report does not depend on the sheet
    access.releaseHeld();
    ASSERT_TRUE(Testing::eventually([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved.first().host, "box");
    EXPECT_EQ(access.machines().size(), 1);
}

TEST(MachineEditor, EditingUpdatesAndTestsShowTheirResult) {
    RemoteMachine stored = fresh();
    stored.host = "box";
    stored.name = "Box";
    // The access starts out holding the record, so that Save has something to update.
    RecordingRemoteMachineAccess access({stored});
    access.configHosts = {"alpha", "beta"};
    access.testResult = {RemoteTestResult::Case::failed, "Permission denied (publickey)."};
    MachineEditor editor(stored, false, access, {});
    editor.show();
    EXPECT_TRUE(button(editor, "Save"));
    // The button offering the configured hosts shows only once their list has arrived, so the test
    // waits for it.
    ASSERT_TRUE(Testing::eventually([&] {
        const QToolButton* hosts = editor.findChild<QToolButton*>();
        return hosts && hosts->isVisible();
    }));
    // The last entry is "beta", which differs from the stored "box" and so shows that the choice
    // reached the field.
    editor.findChild<QToolButton*>()->menu()->actions().last()->trigger();
    EXPECT_EQ(fieldAfter(editor, "Host:")->text(), "beta");
    button(editor, "Test Connection")->click();
    EXPECT_TRUE(Testing::eventually([&] {
        for (QLabel* label : editor.findChildren<QLabel*>())
            if (label->text() == "Permission denied (publickey)." && label->isVisible()) return true;
        return false;
    }));
    // The connection test gets the record as the fields stand, "beta", although "box" is what is
    // still stored.
    EXPECT_EQ(access.calls().back().record->host, "beta");
    fieldAfter(editor, "Name:")->setText("Renamed");
    button(editor, "Save")->click();
    ASSERT_TRUE(Testing::eventually([&] { return access.machines().first().name == "Renamed"; }));
    EXPECT_EQ(access.machines().first().host, "beta");
}

TEST(MachineEditor, AbbreviatesTheHomeFolder) {
    EXPECT_EQ(MachineEditor::abbreviatedHome("/home/me/.ssh/id_ed25519", "/home/me"), "~/.ssh/id_ed25519");
    // "/home/meyer" starts with the letters of "/home/me" but lies outside it, so the match has to
    // end at a whole folder name.
    EXPECT_EQ(MachineEditor::abbreviatedHome("/home/meyer/key", "/home/me"), "/home/meyer/key");
}
