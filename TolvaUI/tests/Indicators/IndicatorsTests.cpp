/*
 * Checks the timing, reduced motion and grouping of the activity indicators. The fixture moves a
 * fake executor forward by hand and the shared clock runs on it, so no test waits in real time.
 * Between steps the tests read a painted pixel, the tick count or the child widgets.
 */
#include "TestSupport/FakeDesktopSettings.h"
#include "TestSupport/FakeMainExecutor.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

struct Indicators : ::testing::Test {
    Platform::FakeMainExecutor executor;
    IndicatorClock clock{executor};
    Platform::FakeDesktopSettings desktop;
    InterfaceStyle style;

    // The dot's centre pixel, painted over white.
    QColor centre(QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        // On white, a black dot at full opacity gives pure black and a fainter one a grey, so the
        // colour tells the opacity.
        image.fill(Qt::white);
        widget.render(&image);
        return image.pixelColor(widget.width() / 2, widget.height() / 2);
    }

    std::unique_ptr<BreathingDot> dot(double delay = 0) {
        auto made = std::make_unique<BreathingDot>(Qt::black, delay, clock, desktop);
        made->resize(20, 20);
        made->show();
        return made;
    }
};

QList<Subagent> subagents(int count, AgentStatus status = AgentStatus::working) {
    QList<Subagent> list;
    for (int i = 0; i < count; ++i) list.append({QString::number(i), "worker", "task " + QString::number(i), status});
    return list;
}

}  // namespace

TEST_F(Indicators, DotsMadeASecondApartBreatheInStep) {
    executor.advance(300ms);
    auto first = dot();
    executor.advance(1s);
    auto second = dot();
    executor.advance(200ms);
    // The phase comes from the shared clock and not from the moment of creation; otherwise the
    // dots would be 1.2 s and 0.2 s into their breath.
    EXPECT_EQ(centre(*first), centre(*second));
    EXPECT_NE(centre(*first), QColor(Qt::black));  // mid-breath, not at full opacity

    auto late = dot(0.7);
    EXPECT_NE(centre(*late), centre(*first));
    const auto a = BreathingDot::frame(10.0, 0);
    const auto b = BreathingDot::frame(10.7, 0.7);
    EXPECT_DOUBLE_EQ(a.opacity, b.opacity);
}

TEST_F(Indicators, BreathFollowsItsKeyframes) {
    EXPECT_NEAR(BreathingDot::frame(0, 0).opacity, 1, 1e-9);
    EXPECT_NEAR(BreathingDot::frame(0.7, 0).opacity, 0.3, 1e-9);
    EXPECT_NEAR(BreathingDot::frame(0.7, 0).scale, 0.65, 1e-9);
    EXPECT_NEAR(BreathingDot::frame(1.4, 0).opacity, 1, 1e-9);
    // 0.1 - 0.8 is -0.7, and adding the period of 1.4 gives 0.7, the faintest point.
    EXPECT_NEAR(BreathingDot::frame(0.1, 0.8).opacity, BreathingDot::frame(0.7, 0).opacity, 1e-9);  // -0.7 wraps
}

TEST_F(Indicators, ReducedMotionStillsTheDot) {
    desktop.setReducesMotion(true);
    auto still = dot();
    executor.advance(700ms);
    EXPECT_EQ(centre(*still), QColor(Qt::black));
    EXPECT_FALSE(clock.isTicking());
    // The change has to reach a dot that is already shown: no time passes before the next two
    // checks.
    desktop.setReducesMotion(false);
    EXPECT_TRUE(clock.isTicking());
    EXPECT_NE(centre(*still), QColor(Qt::black));
}

TEST_F(Indicators, TheClockTicksOnlyWhileAnIndicatorShows) {
    auto arc = std::make_unique<SpinningArc>(Qt::red, 2, clock);
    arc->resize(16, 16);
    EXPECT_FALSE(clock.isTicking());
    arc->show();
    executor.advance(1s);
    // A lower bound only, so the exact tick rate may change.
    EXPECT_GE(clock.tickCount(), 25u);
    arc->hide();
    const auto ticks = clock.tickCount();
    executor.advance(1s);
    EXPECT_EQ(clock.tickCount(), ticks);
    // A stopped clock must also leave no call waiting in the executor.
    EXPECT_EQ(executor.pendingCount(), 0u);
    arc->show();
    // Destroying a visible indicator has to release the clock just as hiding it does.
    arc.reset();
    EXPECT_FALSE(clock.isTicking());
}

TEST_F(Indicators, SubagentDotsGroupPastTheirLimit) {
    SubagentDots five(subagents(5), clock, desktop, style);
    EXPECT_EQ(five.findChildren<BreathingDot*>().size(), 5);
    EXPECT_TRUE(five.findChildren<QLabel*>().isEmpty());

    QList<Subagent> mixed = subagents(4);
    mixed.append(subagents(2, AgentStatus::done));
    SubagentDots six(mixed, clock, desktop, style);
    // Six agents are past the limit, so each status present gets one mark with a count: 4 working
    // and 2 done. Only the working group breathes.
    EXPECT_EQ(six.findChildren<BreathingDot*>().size(), 1);
    QStringList counts;
    for (QLabel* label : six.findChildren<QLabel*>()) counts.append(label->text());
    EXPECT_EQ(counts, QStringList({"4", "2"}));  // no failed group, no gap
    EXPECT_EQ(six.accessibleName(), "Subagents: 6");
}

TEST_F(Indicators, SubagentTooltipEndsWithTheOthers) {
    const QString twelve = SubagentDots::tooltip(subagents(12), 10);
    const QStringList lines = twelve.split('\n');
    // One title, ten agents and the closing "2 more" make 12 lines.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), "Subagents");
    EXPECT_EQ(lines[1], "worker — task 0 · Working");
    EXPECT_EQ(lines.last(), "2 more");
    EXPECT_EQ(SubagentDots::tooltip({}, 10), "Subagents");
    SubagentDots none({}, clock, desktop, style);
    EXPECT_EQ(none.accessibleName(), "Subagents: 0");
    EXPECT_EQ(none.toolTip(), "Subagents");
}
