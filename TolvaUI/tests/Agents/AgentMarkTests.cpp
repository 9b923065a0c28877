/*
 * Checks how agent marks and avatars are drawn by rendering them into images and reading the
 * pixels back. The fixture gives the avatars a clock on a fake executor and a style object the
 * test can change under them. The mark tests look at the tint and compare whole images with a
 * fresh rendering of the drawing file. The avatar tests sample fixed points in and around the
 * badge, and step its animation by hand to see it leave and return.
 */
#include "TestSupport/FakeMainExecutor.h"
#include "Platform/Desktop/SymbolImage.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

struct Marks : ::testing::Test {
    Platform::FakeMainExecutor executor;
    // Made from the executor, so it must be declared after it: members are built in this order and
    // destroyed in reverse.
    IndicatorClock clock{executor};
    InterfaceStyle style;

    static QImage render(QWidget& widget, const QColor& under = Qt::transparent) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(under);
        // DrawChildren alone leaves out the window background, so whatever the widget does not
        // paint keeps the colour under it. The avatar test needs this to find alpha 0 in the gap.
        widget.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    }
};

TEST_F(Marks, EveryKindHasASingleColourDrawingTintedByTheScheme) {
    for (AgentKind kind : allAgentKinds) {
        EXPECT_TRUE(QFileInfo::exists(AgentMark::resourcePath(kind))) << rawValue(kind).toStdString();
        EXPECT_FALSE(agentMenuIcon(kind, Qt::black).pixmap(16, 16).isNull());
    }
    QWidget window;
    WindowTheme dark;
    dark.isDark = true;
    ViewEnvironment::setWindowTheme(window, dark);
    AgentMark mark(AgentKind::codex, &window);
    mark.resize(24, 24);
    EXPECT_EQ(mark.accessibleName(), displayName(AgentKind::codex));
    const QImage image = render(mark);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Partly covered edge pixels are left out; only opaque ones count towards the tint and
            // the total.
            if (qAlpha(pixel) < 255) continue;
            ++drawn;
            EXPECT_GE(std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}), 0xe0) << x << "," << y;
        }
    EXPECT_GT(drawn, 20);
}

// Marks are rendered once per kind, size, colour and ratio and then kept: each paint, in an order
// where a kept image of the case before would show, draws what a fresh rendering of the drawing draws.
TEST_F(Marks, AKeptMarkIsTheDrawingInTheSizeColourAndRatioAskedFor) {
    struct Case {
        AgentKind kind;
        double side;
        QColor color;
        qreal ratio;
    };
    // The first two are equal; after them each differs from the one before in colour, then kind,
    // then side, then side and ratio together. The last returns to the first after others were
    // drawn in between.
    const Case cases[] = {
        {AgentKind::claude, 24, Qt::black, 1}, {AgentKind::claude, 24, Qt::black, 1},  // kept
        {AgentKind::claude, 24, Qt::white, 1},                                         // the scheme turned dark
        {AgentKind::codex, 24, Qt::white, 1},  {AgentKind::codex, 16, Qt::white, 1},
        {AgentKind::codex, 12, Qt::white, 2},   // as many pixels as 24 at 1, drawn half as large
        {AgentKind::claude, 24, Qt::black, 1},  // the first again
    };
    const auto paint = [](const Case& c, const std::function<void(QPainter&, const QRectF&)>& draw) {
        QImage image(QSize(40, 40) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::gray);
        QPainter painter(&image);
        // The rectangle is 6 taller than the mark, which is expected centred in it: hence the 3
        // added to the top in the fresh drawing below.
        draw(painter, QRectF(3, 5, c.side, c.side + 6));
        return image;
    };
    for (const Case& c : cases) {
        const QImage kept = paint(c, [&](QPainter& painter, const QRectF& rect) {
            AgentMark::paint(painter, c.kind, rect, c.color, c.ratio);
        });
        const QImage fresh = paint(c, [&](QPainter& painter, const QRectF& rect) {
            // A side of 12 at a ratio of 2 gives 24 pixels, the same as 24 at 1; the device pixel
            // ratio set on the image halves its drawn size.
            const int pixels = int(std::ceil(c.side * c.ratio));
            QImage drawing =
                Platform::SymbolImage::renderFile(AgentMark::resourcePath(c.kind), {pixels, pixels}, c.color);
            drawing.setDevicePixelRatio(c.ratio);
            painter.drawImage(QPointF(rect.left(), rect.top() + 3), drawing);
        });
        EXPECT_EQ(kept, fresh) << rawValue(c.kind).toStdString() << " " << c.side << " " << c.ratio;
    }
}

TEST_F(Marks, AvatarShowsABadgeOnlyOffIdle) {
    const int size = 40;
    // A point inside the badge, clear of its symbol, and one in the gap around it.
    const QPoint badge(int(0.9 * size + 0.35 * 0.44 * size), int(0.9 * size));
    // For a size of 40 the badge point is (42, 36) and this one (36, 26). The first lies past
    // column 39, so the avatar has to be wider than its nominal size.
    const QPoint gap(int(0.9 * size), int(0.65 * size));
    struct Case {
        AgentStatus status;
        bool isSeen;
        AgentStatus shown;
        bool spins;
    };
    const Case cases[] = {
        {AgentStatus::idle, false, AgentStatus::idle, false},
        {AgentStatus::working, false, AgentStatus::working, true},
        {AgentStatus::failed, true, AgentStatus::failed, false},
        {AgentStatus::needsInput, true, AgentStatus::needsInput, false},
        {AgentStatus::done, false, AgentStatus::done, false},
        {AgentStatus::done, true, AgentStatus::idle, false},  // a seen result needs no badge
    };
    for (const Case& c : cases) {
        AgentAvatar avatar(AgentKind::claude, c.status, c.isSeen, size, clock, style);
        avatar.show();
        EXPECT_EQ(avatar.status(), c.shown);
        // The arc is looked up and used unchecked in each case, so the avatar must have one even
        // when idle, and only hide it.
        EXPECT_EQ(avatar.findChild<SpinningArc*>()->isVisible(), c.spins);
        const QImage image = render(avatar);
        if (c.shown != AgentStatus::idle) {
            EXPECT_EQ(image.pixel(badge), AgentPresentation::color(c.shown, style).rgba()) << int(c.shown);
            EXPECT_EQ(qAlpha(image.pixel(gap)), 0);
        }
        EXPECT_EQ(avatar.toolTip(), displayName(AgentKind::claude) + " · " + AgentPresentation::label(c.shown));
    }
}

TEST_F(Marks, AvatarBadgeFollowsTheStyleAndLeavesWithItsStatus) {
    AgentAvatar avatar(AgentKind::gemini, AgentStatus::needsInput, 40, clock, style);
    avatar.show();
    // Left of the badge's centre this time: 36 less 6.16, cut to 29.
    const QPoint badge(int(0.9 * 40 - 0.35 * 0.44 * 40), int(0.9 * 40));
    // The style changes after the avatar is made and shown, so a colour kept from construction
    // would fail here.
    style.update("Gruvbox Dark");
    EXPECT_EQ(render(avatar).pixel(badge), AgentPresentation::color(AgentStatus::needsInput, style).rgba());
    // The spring, stepped to its end.
    const auto settle = [&] {
        auto* spring = avatar.findChild<QVariantAnimation*>();
        // Reaching the duration ends the animation on its final value at once, with no wait in
        // real time.
        spring->setCurrentTime(spring->duration());
    };
    avatar.setStatus(AgentStatus::idle);
    EXPECT_GT(avatar.badgeScale(), 0);  // still leaving
    settle();
    EXPECT_EQ(avatar.badgeScale(), 0);
    EXPECT_NE(render(avatar).pixel(badge), AgentPresentation::color(AgentStatus::needsInput, style).rgba());
    avatar.setStatus(AgentStatus::working);
    settle();
    EXPECT_EQ(avatar.badgeScale(), 1);
    EXPECT_TRUE(avatar.findChild<SpinningArc*>()->isVisible());
}

}  // namespace
