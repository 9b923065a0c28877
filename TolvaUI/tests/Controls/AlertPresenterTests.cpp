/*
 * Opens real alert dialogs on a shown window and checks both what they show and what they answer.
 * An answer holds the index of the pressed button in the alert's own list, whether the check box
 * was ticked and the text of a field; -1 means that no button was pressed. Shown presents an
 * alert, finds its dialog and collects the answers, while the tests click, press Escape or close.
 * The last test covers ask(), which blocks in its own event loop unless a scripted answer is
 * ready.
 */
#include "TolvaUI/Controls/AlertPresenter.h"
#include "TestSupport/Patience.h"
#include "TolvaUI/tests/OutsideMarkup.h"
#include "TolvaUI/tests/ScriptedAlerts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Role = AlertButton::Role;

// A shown window and the answers its alerts gave.
struct Shown {
    // Outlives the window, whose alerts answer as they go.
    QList<AlertAnswer> answers;
    // Held by pointer so that a test can destroy the window early and still read the answers.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    Shown() {
        window->resize(640, 420);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Returns the dialog, or null when none is visible, so callers check it first. The callback
    // keeps this object's address, which is why a Shown has to stay where it is while an alert is
    // open.
    QDialog* present(const Alert& alert) {
        AlertPresenter::current().present(window.get(), alert,
                                          [this](const AlertAnswer& answer) { answers << answer; });
        QDialog* box = nullptr;
        // An answered dialog can remain a child of the window until its deletion runs, so only a
        // visible one counts.
        for (QDialog* child : window->findChildren<QDialog*>())
            if (child->isVisible()) box = child;
        if (box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        }
        return box;
    }
};

// Finds a button by its exact text and gives null for an unknown title.
QPushButton* button(QDialog* box, const QString& title) {
    for (QPushButton* shown : box->findChildren<QPushButton*>())
        if (shown->text() == title) return shown;
    return nullptr;
}

// Escape and the close box as a person gives them: the key to what has the focus.
void pressEscape(QDialog* box) {
    // Without a focused widget inside it, the box itself gets the key.
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    QCoreApplication::processEvents();
}
void closeBox(QDialog* box) {
    box->close();
    QCoreApplication::processEvents();
}

// The roles decide how an alert treats these buttons, but an answer counts positions: Don't Save
// is 1 in {save, dontSave} and would be 0 if it came first.
const AlertButton save{QStringLiteral("Save"), Role::defaultAction};
const AlertButton dontSave{QStringLiteral("Don't Save"), Role::destructive};
const AlertButton cancel{QStringLiteral("Cancel"), Role::cancel};

}  // namespace

TEST(AlertPresenter, EscapeAndTheCloseBoxPressTheCancelButtonOrTheOnlyOne) {
    struct Case {
        const char* name;
        Alert alert;
        // The index Escape should press, or nothing when the alert has no button that may stand
        // for cancelling.
        std::optional<qsizetype> cancelled;
    };
    // A button with the cancel role wins wherever it stands, as at index 2 in the second case.
    // Without one, a single button takes its place whatever its role. Two buttons and no cancel
    // leave nothing to press, because either choice would be a guess.
    const Case cases[] = {
        {"default and destructive",
         {QStringLiteral("Save 3 files?"), QStringLiteral("Lost otherwise."), {save, dontSave}},
         std::nullopt},
        {"plain, destructive and cancel",
         {QStringLiteral("Save notes.md?"), {}, {{QStringLiteral("Save"), Role::plain}, dontSave, cancel}},
         2},
        {"action and cancel", {QStringLiteral("Restart?"), {}, {{QStringLiteral("Restart"), Role::plain}, cancel}}, 1},
        {"one plain button", {QStringLiteral("Couldn't save."), {}, {{QStringLiteral("OK"), Role::plain}}}, 0},
        {"one default button",
         {QStringLiteral("Couldn't push."), {}, {{QStringLiteral("OK"), Role::defaultAction}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.alert.cancelButton(), c.cancelled);
        // Each way of dismissing gets a window of its own, so the answers start out empty.
        for (const auto& dismiss : {pressEscape, closeBox}) {
            Shown shown;
            QDialog* box = shown.present(c.alert);
            ASSERT_TRUE(box);
            dismiss(box);
            if (c.cancelled) {
                EXPECT_EQ(shown.answers, (QList<AlertAnswer>{{*c.cancelled, false, {}}}));
                // The answer is there at once, but the dialog is deleted later, so this waits for
                // it.
                EXPECT_TRUE(Testing::eventually([&] { return !shown.window->findChild<QDialog*>(); })) << "it closes";
            } else {
                EXPECT_TRUE(shown.answers.isEmpty()) << "nothing answered";
                EXPECT_TRUE(box->isVisible()) << "still asking";
                // The ignored Escape or close must leave the box working: a click still gives its
                // answer, and only one.
                button(box, c.alert.buttons.first().title)->click();
                EXPECT_EQ(shown.answers, (QList<AlertAnswer>{{0, false, {}}}));
            }
        }
    }
}

TEST(AlertPresenter, AMessageBoxShowsTheTextsRolesAndCheckBox) {
    Shown shown;
    const Alert alert{QStringLiteral("Do you want to save the changes you made to “notes.md”?"),
                      QStringLiteral("Your changes will be lost if you don't save them."),
                      {save, dontSave, cancel},
                      QStringLiteral("Don't ask again")};
    auto* box = qobject_cast<QMessageBox*>(shown.present(alert));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), alert.title);
    EXPECT_EQ(box->informativeText(), alert.message);
    EXPECT_EQ(box->icon(), QMessageBox::Warning) << "a destructive button warns";
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(box->defaultButton());
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Save"));
    QList<QAbstractButton*> placed = box->buttons();
    // buttons() does not promise the order on screen, which the platform's layout decides. Sorting
    // by x gives the order a person sees.
    std::ranges::sort(placed, {}, [](const QAbstractButton* shownButton) { return shownButton->x(); });
    QStringList titles;
    for (const QAbstractButton* shownButton : placed) titles << shownButton->text();
    EXPECT_EQ(titles, buttonTitles(alert)) << "left to right";
    ASSERT_TRUE(box->checkBox());
    EXPECT_EQ(box->checkBox()->text(), alert.suppression);
    shown.window->grab().save(QDir::temp().filePath(QStringLiteral("tolva-alert-window.png")));
    box->grab().save(QDir::temp().filePath(QStringLiteral("tolva-alert-box.png")));
    // Ticked before the click, since the click sends the answer. The 1 expected below is the place
    // of Don't Save in the alert's list, not its place on screen.
    box->checkBox()->setChecked(true);
    button(box, QStringLiteral("Don't Save"))->click();
    EXPECT_EQ(shown.answers, (QList<AlertAnswer>{{1, true, {}}}));

    const Alert plain{
        QStringLiteral("Terminals From Before You Logged Out"), {}, {{QStringLiteral("Restart"), Role::plain}, cancel}};
    // The same window takes a second alert. It has no destructive button and no suppression text,
    // so neither the icon nor the check box appears.
    auto* calm = qobject_cast<QMessageBox*>(shown.present(plain));
    ASSERT_TRUE(calm);
    EXPECT_EQ(calm->icon(), QMessageBox::NoIcon);
    EXPECT_FALSE(calm->checkBox());
}

TEST(AlertPresenter, TitlesAndMessagesNamingPicturesShowAsText) {
    const PictureMarkup named;
    const QString& markup = named.markup;
    for (const bool withField : {false, true}) {
        Shown shown;
        Alert alert{"Remove " + markup + "?", markup, {cancel}};
        // An empty placeholder still asks for a field: what counts is that the optional holds a
        // value, not what the text says.
        if (withField) alert.fieldPlaceholder = QString();
        QDialog* box = shown.present(alert);
        ASSERT_TRUE(box);
        int found = 0;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().contains(markup)) continue;
            ++found;
            // Were the markup read as rich text, the picture would make the label at least this
            // high.
            EXPECT_LT(label->sizeHint().height(), PictureMarkup::pictureHeight)
                << "the picture is drawn in " << label->text().toStdString();
        }
        // The title and the message must both have been found, or the loop above would pass
        // without having checked anything.
        EXPECT_EQ(found, 2) << "a field: " << withField;
        box->reject();
    }
}

TEST(AlertPresenter, AnAlertSaysItsTitleOnceAndTheTitleBarNamesTheApplication) {
    const Alert told{QStringLiteral("You have unsaved changes in 1 file."),
                     QStringLiteral("No agent took them."),
                     {{QStringLiteral("OK"), Role::defaultAction}}};
    // The same texts with a field added, so both kinds of dialog are held to the same rules.
    Alert asked = told;
    asked.fieldPlaceholder = QStringLiteral("Name");
    for (const Alert& alert : {told, asked}) {
        SCOPED_TRACE(alert.fieldPlaceholder ? "with a field" : "a message box");
        Shown shown;
        QDialog* box = shown.present(alert);
        ASSERT_TRUE(box);
        // Untitled, the title bar names the application.
        EXPECT_TRUE(box->windowTitle().isEmpty()) << box->windowTitle().toStdString();
        int shownTitle = 0;
        // Each comparison adds 0 or 1, so a title shown twice gives 2.
        for (const QLabel* label : box->findChildren<QLabel*>()) shownTitle += label->text() == alert.title;
        EXPECT_EQ(shownTitle, 1) << "in the box";
        if (!alert.fieldPlaceholder) {
            // The width may settle only after the box is shown, so it is polled and not read once.
            EXPECT_TRUE(Testing::eventually([&] { return box->width() >= 300; })) << "a short one " << box->width();
        }
        button(box, QStringLiteral("OK"))->click();
    }
}

TEST(AlertPresenter, AFieldAlertAnswersWithTheTextTyped) {
    Shown shown;
    const Alert alert{QStringLiteral("Rename Terminal"),
                      QStringLiteral("Leave it empty to use the automatic title."),
                      {{QStringLiteral("Rename"), Role::plain}, cancel},
                      {},
                      QStringLiteral("Name"),
                      QStringLiteral("zsh")};
    QDialog* box = shown.present(alert);
    ASSERT_TRUE(box);
    auto* field = box->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("zsh"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
    field->setText(QStringLiteral("build"));
    button(box, QStringLiteral("Rename"))->click();
    // The answer carries the text as it was at the click, not the initial one.
    EXPECT_EQ(shown.answers, (QList<AlertAnswer>{{0, false, QStringLiteral("build")}}));

    QDialog* again = shown.present(alert);
    ASSERT_TRUE(again);
    pressEscape(again);
    // Answers are appended, so the first one is still there and the last belongs to the second
    // alert.
    ASSERT_EQ(shown.answers.size(), 2);
    EXPECT_EQ(shown.answers.last().button, 1) << "Escape cancels";
}

TEST(AlertPresenter, AnAlertWhoseWindowGoesAwayAnswersNoButton) {
    Shown shown;
    ASSERT_TRUE(shown.present({QStringLiteral("Save?"), {}, {save, dontSave}}));
    // Destroying the window ends the open alert, and its callback runs before reset() returns.
    shown.window.reset();
    EXPECT_EQ(shown.answers, (QList<AlertAnswer>{{-1, false, {}}}));
}

TEST(AlertPresenter, AskWaitsForTheApplicationModalAnswer) {
    const Alert alert{
        QStringLiteral("Programs are still running"), {}, {{QStringLiteral("Quit All"), Role::defaultAction}, cancel}};
    // ask() does not return until it is answered, so the key press is queued beforehand. The timer
    // fires inside the loop of ask(), when the box is already the active modal widget.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        pressEscape(box);
    });
    EXPECT_EQ(AlertPresenter::ask(alert), (AlertAnswer{1, false, {}}));

    // Created only after the real dialog has been tested: from here on the prepared answer is
    // returned and the alert is merely noted in shown.
    ScriptedAlerts scripted;
    scripted.prepared << AlertAnswer{0, true, {}};
    EXPECT_EQ(AlertPresenter::ask(alert), (AlertAnswer{0, true, {}})) << "a scripted answer needs no loop";
    EXPECT_EQ(scripted.shown, std::vector<Alert>{alert});
}
