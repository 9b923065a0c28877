#include "Tolva/QuitAlertBox.h"

#include "QtPrinting.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(QuitAlertBox, ShowsTheAlertsButtonsDefaultEscapeAndCheckBox) {
    struct Case {
        QuitAlert alert;
        const char* shot;
    };
    const Case cases[] = {
        {QuitFlow::confirmStopAlert(), "tolva-quit-confirm-stop.png"},
        {QuitFlow::keepOrStopAlert(), "tolva-quit-keep-or-stop.png"},
        {QuitFlow::unsavedChangesAlert(2), "tolva-quit-unsaved.png"},
    };
    for (const Case& c : cases) {
        const auto box = makeQuitAlertBox(c.alert);
        EXPECT_EQ(box->text(), c.alert.message);
        EXPECT_EQ(box->informativeText(), c.alert.informativeText);
        QStringList titles;
        for (QAbstractButton* button : box->buttons()) titles << button->text();
        titles.sort();
        QStringList expected = c.alert.buttons;
        expected.sort();
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(box->defaultButton()->text(), c.alert.buttons.first());
        EXPECT_EQ(box->escapeButton()->text(), c.alert.buttons.last());
        EXPECT_EQ(box->checkBox() != nullptr, !c.alert.suppression.isEmpty());
        EXPECT_EQ(box->checkBox() ? box->checkBox()->text() : QString(), c.alert.suppression);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        box->grab().save(QDir::temp().filePath(c.shot));
    }
}
