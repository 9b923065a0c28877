/*
 * Checks how a quit alert becomes an Alert and then a modal message box. For each alert the
 * converted texts, button titles and roles are compared first; then the box is opened, examined by
 * a queued callback and closed with Escape, and the returned answer must name the last button.
 */
#include "Tolva/QuitAlertBox.h"

#include "QtPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using Role = AlertButton::Role;

TEST(QuitAlertBox, TheFirstButtonIsTheDefaultAndEscapePressesTheLast) {
    struct Case {
        QuitAlert alert;
        QList<Role> roles;
        const char* shot;
    };
    const Case cases[] = {
        {QuitFlow::confirmStopAlert(), {Role::defaultAction, Role::cancel}, "tolva-quit-confirm-stop.png"},
        {QuitFlow::keepOrStopAlert(), {Role::defaultAction, Role::plain, Role::cancel}, "tolva-quit-keep-or-stop.png"},
        {QuitFlow::unsavedChangesAlert(2), {Role::defaultAction, Role::plain, Role::cancel}, "tolva-quit-unsaved.png"},
    };
    for (const Case& c : cases) {
        const Alert shown = presentable(c.alert);
        EXPECT_EQ(shown.title, c.alert.message);
        EXPECT_EQ(shown.message, c.alert.informativeText);
        EXPECT_EQ(shown.suppression, c.alert.suppression);
        QList<Role> roles;
        QStringList titles;
        for (const AlertButton& button : shown.buttons) {
            roles << button.role;
            titles << button.title;
        }
        EXPECT_EQ(titles, c.alert.buttons);
        EXPECT_EQ(roles, c.roles);

        // The real box, answered by Escape.
        QTimer::singleShot(0, [&] {
            // Queued before presentQuitAlert() is called, since that call returns only once the
            // box is answered; this runs in the box's own event loop.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            EXPECT_EQ(box->defaultButton()->text(), c.alert.buttons.first());
            EXPECT_EQ(box->checkBox() != nullptr, !c.alert.suppression.isEmpty());
            // Ticked before Escape, so the answer must carry the tick even when the box is
            // cancelled.
            if (box->checkBox()) box->checkBox()->setChecked(true);
            box->grab().save(QDir::temp().filePath(c.shot));
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        });
        const QuitAlert::Answer answer = presentQuitAlert(c.alert);
        // Buttons count from 0, so Cancel is 1 in the two-button alert and 2 in the others.
        EXPECT_EQ(answer.button, c.alert.buttons.size() - 1) << "Cancel";
        EXPECT_EQ(answer.suppressed, !c.alert.suppression.isEmpty());
    }
}
