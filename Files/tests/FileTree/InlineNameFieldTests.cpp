/*
 * Drives InlineNameField with real key and mouse events in a shown window and counts how its
 * editing ends. FieldWindow hands the field two callbacks, one that collects committed names and
 * one that counts cancels, and the tests read these after letting the event loop run. Between them
 * they pin down that editing ends once, by commit or by cancel, and which clicks and focus changes
 * bring that about.
 */
#include "Files/FileTree/InlineNameField.h"
#include "Tolva/tests/QtPrinting.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A window with the field and some room around it, and the endings it saw.
struct FieldWindow {
    // The window owns the field and deletes it as its child. elsewhere is a child too, but as a
    // member declared after window it is destroyed first and so leaves the window's children
    // before they are deleted.
    QWidget window;
    QWidget elsewhere{&window};
    QStringList commits;
    int cancels = 0;
    InlineNameField* field;

    explicit FieldWindow(const QString& initial, bool selectsStem = false)
        : field(new InlineNameField(
              initial, selectsStem, [this](const QString& text) { commits.append(text); }, [this] { ++cancels; },
              &window)) {
        window.resize(400, 120);
        field->setGeometry(20, 20, 150, 22);
        elsewhere.setGeometry(300, 80, 40, 20);
        window.show();
        window.activateWindow();
        // A widget has the keyboard focus only in an active window, so the tests on focus and
        // selection need this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QApplication::processEvents();
    }
    // A press at a point of the window, as the monitor sees it.
    void clickAt(QPoint at, QWidget* in = nullptr) {
        // QTest sends the event to the widget it is given, so the click has to go to the child
        // under the point, in that child's own coordinates. Where no child lies, the window itself
        // gets it.
        QWidget* target = in ? in : &window;
        QTest::mouseClick(target->childAt(at) ? target->childAt(at) : target, Qt::LeftButton, {},
                          target->childAt(at) ? target->childAt(at)->mapFrom(target, at) : at);
        settle();
    }
    // Several rounds, because handling one event can post another.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(InlineNameField, SelectsTheStemOrTheWholeNameOnceShown) {
    const struct {
        const char* initial;
        bool selectsStem;
        const char* selected;
    } cases[] = {{"notes.txt", true, "notes"}, {".gitignore", true, ".gitignore"}, {"src", false, "src"},
                 {"a.tar.gz", true, "a.tar"},  {"notes.txt", false, "notes.txt"},  {"", true, ""}};
    // The stem ends at the last dot, so "a.tar.gz" selects "a.tar", but a leading dot starts no
    // extension and ".gitignore" is selected whole.
    for (const auto& c : cases) {
        FieldWindow shown(c.initial, c.selectsStem);
        EXPECT_TRUE(shown.field->hasFocus()) << c.initial;
        EXPECT_EQ(shown.field->selectedText(), c.selected) << c.initial;
    }
}

TEST(InlineNameField, ReturnCommitsOnceAndEscapeCancels) {
    FieldWindow shown("notes.txt");
    QTest::keyClick(shown.field, Qt::Key_Return);
    // Editing is over after the first Return, so neither this one nor the Escape may reach a
    // callback.
    QTest::keyClick(shown.field, Qt::Key_Return);
    QTest::keyClick(shown.field, Qt::Key_Escape);
    FieldWindow::settle();
    EXPECT_EQ(shown.commits, QStringList({"notes.txt"})) << "even unchanged";
    EXPECT_EQ(shown.cancels, 0);

    FieldWindow cancelled("x");
    QTest::keyClicks(cancelled.field, "yz");
    QTest::keyClick(cancelled.field, Qt::Key_Escape);
    QTest::keyClick(cancelled.field, Qt::Key_Return);
    FieldWindow::settle();
    EXPECT_EQ(cancelled.cancels, 1);
    EXPECT_TRUE(cancelled.commits.isEmpty());
}

TEST(InlineNameField, ClicksAroundTheFieldAndInTheButtonStripEndNothingByThemselves) {
    FieldWindow shown("name");
    // The field covers x from 20 to 169 and y from 20 to 41; these three points hit the bare
    // window around it.
    shown.clickAt({15, 30});   // 5 points left
    shown.clickAt({60, 17});   // 3 points above
    shown.clickAt({210, 30});  // 40 points right of it, where the row's buttons are
    EXPECT_TRUE(shown.commits.isEmpty());
    EXPECT_TRUE(shown.field->hasFocus());
    shown.field->clearFocus();  // the Done button
    FieldWindow::settle();
    EXPECT_EQ(shown.commits, QStringList({"name"}));
}

TEST(InlineNameField, AClickElsewhereCommitsAndOneInAnotherWindowDoesNot) {
    FieldWindow shown("name");
    QWidget other;
    other.resize(100, 100);
    other.show();
    QTest::mouseClick(&other, Qt::LeftButton, {}, {50, 50});
    FieldWindow::settle();
    EXPECT_TRUE(shown.commits.isEmpty());
    shown.window.activateWindow();
    // This point lies in elsewhere, which covers 300 to 339 by 80 to 99.
    shown.clickAt({320, 90});
    EXPECT_EQ(shown.commits, QStringList({"name"}));
    shown.clickAt({320, 90});
    EXPECT_EQ(shown.commits.size(), 1);
}

TEST(InlineNameField, TabMovesOnWithoutCommittingUntilTheNextClickOutside) {
    FieldWindow shown("name");
    // Plain widgets take no focus by default, and Tab needs somewhere to go.
    shown.elsewhere.setFocusPolicy(Qt::StrongFocus);
    QTest::keyClick(shown.field, Qt::Key_Tab);
    FieldWindow::settle();
    EXPECT_FALSE(shown.field->hasFocus());
    EXPECT_TRUE(shown.commits.isEmpty());
    shown.clickAt({390, 110});
    EXPECT_EQ(shown.commits, QStringList({"name"}));
}

TEST(InlineNameField, AFieldTakenDownCommitsNothingLater) {
    FieldWindow shown("name");
    shown.clickAt({210, 30});  // a click that would commit when editing ends
    // Deleting the field also takes it out of the window's children, so the window doesn't delete
    // it again.
    delete shown.field;
    FieldWindow::settle();
    EXPECT_TRUE(shown.commits.isEmpty());
}

}  // namespace
