/*
 * Checks the looks of the composer's chips and send button, and how two chat contexts compare. The
 * looks are tables run against plain style values and one fixed palette, with no widget involved.
 * The widget tests put real controls into a ComposerHost, show it so that the layout has run, and
 * then read palettes, click counts, sizes or pixels of the grabbed window.
 */
#include "TolvaUI/tests/ComposerShots.h"

#include "TolvaUI/Composer/ChatContext.h"
#include "TolvaUI/Composer/ChatSendButton.h"
#include "TolvaUI/Composer/ComposerChip.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const WindowTheme theme{QColor("#202020"), QColor("#f0f0f0"), true, 1, WindowMaterial::solid, {}, {}, 1};
// Built from the theme above, so it has to stay below it: objects at namespace scope are
// initialised in the order they are written.
const ChatPalette palette = ChatPalette::make(theme, Qt::black);

// Sends the enter event straight to the widget without moving the pointer. Delivery is
// synchronous, so the hovering look is in place when this returns.
void hover(QWidget& widget) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &enter);
}

TEST(ComposerChipStyle, LooksByState) {
    using State = ComposerChipStyle::State;
    using Look = ComposerChipStyle::Look;
    const auto none = std::nullopt;
    // A state reads hovering, pressed, enabled. In the enabled rows hovering alone picks the label
    // colour and pressing alone the raised fill, so {false, true, true} is a quiet label on a
    // raised fill. A prominent chip keeps a fill and a border even at rest.
    const struct {
        bool prominent;
        State state;
        Look look;
    } cases[] = {
        {false, {false, false, true}, {palette.secondary, none, none, 1}},
        {false, {true, false, true}, {palette.text, palette.surface, none, 1}},
        {false, {true, true, true}, {palette.text, palette.raised, none, 1}},
        {false, {false, true, true}, {palette.secondary, palette.raised, none, 1}},
        // Disabled: half opacity and the quiet label, while the fill still follows hovering.
        {false, {true, false, false}, {palette.secondary, palette.surface, none, 0.5}},
        {false, {false, false, false}, {palette.secondary, none, none, 0.5}},
        {true, {false, false, true}, {palette.secondary, palette.surface, palette.border, 1}},
        {true, {false, true, true}, {palette.secondary, palette.raised, palette.border, 1}},
        {true, {true, false, true}, {palette.text, palette.surface, palette.border, 1}},
    };
    // The streamed values name the failing row, as every row reports the same source line.
    for (const auto& [prominent, state, look] : cases)
        EXPECT_EQ(ComposerChipStyle{prominent}.look(palette, state), look)
            << prominent << state.isHovering << state.isPressed << state.isEnabled;
}

TEST(ComposerChip, IsAtLeast26SquareAndWidensWithItsLabel) {
    ComposerChip narrow({});
    narrow.content().addWidget(new QLabel("i"));
    // The label and its padding need less than 26 points here, so the minimum decides both sides.
    EXPECT_EQ(narrow.sizeHint(), QSize(26, 26));
    ComposerChip wide({});
    auto* label = new QLabel("New Conversation");
    wide.content().addWidget(label);
    // 16 is the padding of both sides together; past the minimum the width is the label's plus
    // that.
    EXPECT_EQ(wide.sizeHint().width(), label->sizeHint().width() + 16);
    EXPECT_EQ(wide.sizeHint().height(), 26);
}

TEST(ComposerChip, LabelTakesTheChipColourAndLetsClicksThrough) {
    ComposerHost host;
    auto* chip = new ComposerChip({});
    auto* label = new QLabel("Attach");
    chip->content().addWidget(label);
    host.layout->addWidget(chip);
    host.show();
    // Read from the chip after it is shown, because the host's theme applies here and not the
    // constant palette above.
    const ChatPalette themed = ChatPalette::of(*chip);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), themed.secondary);
    hover(*chip);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), themed.text);
    QSignalSpy clicked(chip, &QAbstractButton::clicked);
    // The click goes to the label, yet the chip has to count it.
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(clicked.count(), 1);
    chip->setEnabled(false);
    EXPECT_EQ(label->palette().color(QPalette::Disabled, QPalette::WindowText), themed.secondary);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(chip->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    chip->setEnabled(true);
    // The effect is taken away, not set to full opacity. The widget owns it and deletes it, so the
    // pointer above is dead from here on.
    EXPECT_EQ(chip->graphicsEffect(), nullptr);
}

TEST(ComposerChip, WithoutAThemeUsesTheSystemText) {
    ComposerChip chip({});
    EXPECT_EQ(chip.look().label,
              ChatPalette::make(std::nullopt, QApplication::palette().color(QPalette::WindowText)).secondary);
}

TEST(ChatSendButtonStyle, LooksByState) {
    InterfaceStyle style;
    // The theme may name no accent, in which case the platform's stands in. The expected colour is
    // therefore worked out at run time.
    const QColor accent = style.themeAccentColor().value_or(InterfaceStyle::platformAccentColor());
    using Look = ChatSendButtonStyle::Look;
    // Pressing changes only the opacity, to 0.75. Once disabled, both kinds look the same: the
    // prominent one gives up its accent.
    const struct {
        bool prominent, enabled, pressed;
        Look look;
    } cases[] = {
        {true, true, false, {style.onAccentColor(), accent, 1}},
        {true, true, true, {style.onAccentColor(), accent, 0.75}},
        {true, false, false, {palette.tertiary, palette.raised, 1}},
        {false, true, false, {palette.text, palette.raised, 1}},
        {false, false, false, {palette.tertiary, palette.raised, 1}},
        {false, true, true, {palette.text, palette.raised, 0.75}},
    };
    for (const auto& [prominent, enabled, pressed, look] : cases)
        EXPECT_EQ(ChatSendButtonStyle{prominent}.look(palette, style, enabled, pressed), look)
            << prominent << enabled << pressed;
}

TEST(ChatSendButton, IsA28CircleThatTakesClicksOnlyInside) {
    InterfaceStyle style;
    ComposerHost host;
    auto* send = new ChatSendButton("arrow.up", 13, {true}, style);
    auto* stop = new ChatSendButton("stop.fill", 10, {false}, style);
    auto* disabled = new ChatSendButton("arrow.up", 13, {true}, style);
    disabled->setEnabled(false);
    for (auto* button : {send, stop, disabled}) host.layout->addWidget(button);
    host.show();
    EXPECT_EQ(send->size(), QSize(28, 28));
    QSignalSpy clicked(send, &QAbstractButton::clicked);
    // The circle has its centre at (14, 14) and a radius of 14. The point (1, 1) is about 18.4
    // away, inside the square but outside the circle.
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(send, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(clicked.count(), 1);
    const QImage image = host.snap("composer send buttons");
    // The button is a direct child of the window, so its geometry is also its place in the
    // picture.
    const QPoint centre = send->geometry().center();
    const QColor accent = style.themeAccentColor().value_or(InterfaceStyle::platformAccentColor());
    EXPECT_EQ(image.pixelColor(centre + QPoint(-10, 0)), accent);  // off the glyph, on the fill
    EXPECT_EQ(image.pixelColor(send->geometry().topLeft()), host.window.palette().color(QPalette::Window));
}

TEST(ComposerChip, Screenshot) {
    ComposerHost host;
    // The layout hands each chip to the window, which owns it. The pointer is returned so that a
    // caller can still change the chip's state.
    const auto chip = [&](bool prominent, const QString& text) {
        auto* made = new ComposerChip({prominent});
        made->content().addWidget(new QLabel(text));
        host.layout->addWidget(made);
        return made;
    };
    chip(false, "Rest");
    hover(*chip(false, "Hovered"));
    auto* prominent = chip(true, "Prominent");
    chip(false, "Disabled")->setEnabled(false);
    host.show();
    const QImage image = host.snap("composer chips");
    // The hairline of the prominent chip is lighter than the window behind it.
    const QColor edge = image.pixelColor(prominent->geometry().center().x(), prominent->geometry().top());
    EXPECT_GT(edge.lightness(), host.window.palette().color(QPalette::Window).lightness());
}

TEST(ChatContext, AbsentBranchDiffersFromAnEmptyOne) {
    EXPECT_EQ((ChatContext{"tolva", "main"}), (ChatContext{"tolva", "main"}));
    // A null and an empty QString compare equal in Qt, so only the optional can tell a missing
    // branch from an empty one.
    EXPECT_NE((ChatContext{"tolva", std::nullopt}), (ChatContext{"tolva", QString("")}));
    EXPECT_NE((ChatContext{"~", "main"}), (ChatContext{std::nullopt, "main"}));
}

}  // namespace
