/*
 * Builds a two-button notice card and checks its button order and kinds, the callback behind each
 * button, and its colours. The colours are read twice: first with no parent, where the tint is the
 * application's text colour, then inside a window with a dark glass theme.
 */
#include "TolvaUI/Chrome/NoticeCard.h"
#include "TolvaUI/Controls/PanelButton.h"
#include "TolvaCore/Theme/TerminalTheme.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QApplication>

#include <QLabel>

#include <gtest/gtest.h>

TEST(NoticeCard, AnswersAndTintsWithTheInk) {
    InterfaceStyle style;
    QStringList answers;
    NoticeCard card(
        "Update Available", "Ready to install.", "Later", "Update Now", [&] { answers.append("later"); },
        [&] { answers.append("update"); }, style);
    const QList<PanelButton*> buttons = card.findChildren<PanelButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Later");
    EXPECT_EQ(buttons[0]->kind(), PanelButton::Kind::secondary);
    EXPECT_EQ(buttons[1]->kind(), PanelButton::Kind::primary);
    // Clicked in reverse of their layout order, so swapped callbacks would show up in the recorded
    // answers.
    buttons[1]->click();
    buttons[0]->click();
    EXPECT_EQ(answers, QStringList({"update", "later"}));

    EXPECT_EQ(card.tint(), QApplication::palette().color(QPalette::WindowText));
    EXPECT_NEAR(card.fillColor().alphaF(), 0.055, 1e-3);
    EXPECT_NEAR(card.borderColor().alphaF(), 0.08, 1e-3);
    QWidget window;
    card.setParent(&window);
    const auto dark = WindowTheme::make(*TerminalTheme::builtIn("Default Dark"), WindowMaterial::glass, {}, 0);
    ViewEnvironment::setWindowTheme(window, dark);
    ViewEnvironment::setInk(window, dark->inkColor(), InkSurface::chrome, true);
    EXPECT_EQ(card.tint(), dark->foreground);  // a light tint on a dark window, not the chrome's ink
    EXPECT_NE(dark->foreground, *dark->inkColor());
    // The window is destroyed before the card and would delete it as a child, although the card
    // lives on the stack.
    card.setParent(nullptr);
}
