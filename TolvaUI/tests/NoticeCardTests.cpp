/*
 * Checks that each of the card's two buttons reaches its own callback, and that the fill and
 * border take their colour from the palette's text.
 */
#include "TolvaUI/Chrome/NoticeCard.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(NoticeCard, AnswersAndTintsWithTheInk) {
    InterfaceStyle style;
    QStringList answers;
    NoticeCard card("Update Available", "Ready to install.", "Later", "Update Now", [&] { answers.append("later"); },
                    [&] { answers.append("update"); }, style);
    const QList<PanelButton*> buttons = card.findChildren<PanelButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Later");
    EXPECT_EQ(buttons[0]->kind(), PanelButton::Kind::secondary);
    EXPECT_EQ(buttons[1]->kind(), PanelButton::Kind::primary);
    // Clicked in the opposite order to their places in the card, so swapped callbacks would show
    // in the list.
    buttons[1]->click();
    buttons[0]->click();
    EXPECT_EQ(answers, QStringList({"update", "later"}));

    const QColor ink = card.palette().color(QPalette::WindowText);
    // The tint's strength is multiplied by the ink's own alpha, so half-transparent ink would give
    // a fill of 0.0275.
    EXPECT_NEAR(card.fillColor().alphaF(), 0.055 * ink.alphaF(), 1e-3);
    EXPECT_NEAR(card.borderColor().alphaF(), 0.08 * ink.alphaF(), 1e-3);
    QPalette light;
    light.setColor(QPalette::WindowText, Qt::white);
    card.setPalette(light);
    EXPECT_EQ(card.fillColor().rgb(), QColor(Qt::white).rgb());  // a light tint on a dark window
}
