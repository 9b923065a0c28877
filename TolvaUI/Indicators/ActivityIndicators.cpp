/*
 * Draws the small activity indicators, whose motion comes from a shared clock. A ClockedIndicator
 * attaches to the clock while it is visible and moving and detaches otherwise; its subclasses turn
 * seconds() into a picture when they paint. They keep no animation state of their own, so
 * indicators with the same clock and delay stay in step. The clock and the desktop settings are
 * held by reference and must outlive the widgets. SubagentDots is laid out once, in its
 * constructor, from breathing dots, still dots and counts.
 */
#include "TolvaUI/Indicators/ActivityIndicators.h"

#include "Platform/Desktop/DesktopSettings.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

using namespace Style::Indicator;

QColor secondaryInk(const QWidget& widget) { return ViewEnvironment::ink(widget, InkLevel::secondary); }

// The platform's ease-in-ease-out.
double eased(double t) {
    // Built on the first call and kept. The curve leaves 0 and 1 where they are, so the two halves
    // in BreathingDot::frame() meet without a jump.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}

double phase(double seconds, double period) {
    const double remainder = std::fmod(seconds, period);
    // std::fmod keeps the sign of its first argument, and a delay can make the time negative: -0.3
    // s in a 1.4 s period becomes 1.1 s.
    return remainder < 0 ? remainder + period : remainder;
}

// A still dot; without a colour it takes the secondary level of the surrounding text.
class FilledDot final : public QWidget {
public:
    FilledDot(std::optional<QColor> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setFixedSize(subagentDot, subagentDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The secondary ink is looked up at each paint, so the dot follows a change in the
        // surrounding text.
        painter.setBrush(color_.value_or(secondaryInk(*this)));
        painter.drawEllipse(rect());
    }

private:
    std::optional<QColor> color_;
};

// A count in the secondary level of the surrounding text.
class CountLabel final : public QLabel {
public:
    CountLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(ControlPainting::designFont(font(), Style::Indicator::captionPointSize));
    }

protected:
    // Draws the text itself so that its colour is looked up at each paint and not taken from the
    // label's palette.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(secondaryInk(*this));
        painter.drawText(contentsRect(), int(alignment()), text());
    }
};

enum class StatusGroup { running, failed, finished };

// An agent waiting for input counts as running, so its dot breathes too. The switch has no
// default, which lets a compiler warn about a status added later; the last return only serves
// values outside the enumeration.
StatusGroup groupOf(AgentStatus status) {
    switch (status) {
    case AgentStatus::working:
    case AgentStatus::needsInput: return StatusGroup::running;
    case AgentStatus::failed: return StatusGroup::failed;
    case AgentStatus::idle:
    case AgentStatus::done: return StatusGroup::finished;
    }
    return StatusGroup::finished;
}

}  // namespace

ClockedIndicator::ClockedIndicator(IndicatorClock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// refreshMotion() may have handed this pointer to the clock, so it is taken back before the widget
// goes. detach() is therefore also called for indicators that are not attached.
ClockedIndicator::~ClockedIndicator() { clock_.detach(this); }

double ClockedIndicator::seconds() const { return clock_.seconds(); }

// To be called whenever isMoving() may have changed; showing the widget calls it too. It may
// attach or detach several times in a row.
void ClockedIndicator::refreshMotion() {
    if (isVisible() && isMoving())
        clock_.attach(this);
    else
        clock_.detach(this);
    // Needed above all when motion stops: no further tick comes, and a dot would stay as faded and
    // small as its last frame left it.
    update();
}

void ClockedIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshMotion();
}

void ClockedIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clock_.detach(this);
}

BreathingDot::BreathingDot(QColor color, double delay, IndicatorClock& clock, Platform::DesktopSettings& desktop,
                           QWidget* parent)
    : ClockedIndicator(clock, parent), color_(std::move(color)), delay_(delay), desktop_(desktop) {
    // A change of the setting starts or stops the ticks and repaints the dot at once.
    connect(&desktop_, &Platform::DesktopSettings::reducesMotionChanged, this, &BreathingDot::refreshMotion);
}

void BreathingDot::setColor(const QColor& color) {
    color_ = color;
    update();
}

bool BreathingDot::isMoving() const { return !desktop_.reducesMotion(); }

BreathingDot::Frame BreathingDot::frame(double seconds, double delay) {
    // With the 1.4 s period and no delay, 0.35 s gives t = 0.25 and toward = 0.5, half way down;
    // 0.7 s gives the low values, 1.05 s is half way back. A positive delay makes the dot run that
    // much later.
    const double t = phase(seconds - delay, breathPeriod) / breathPeriod;
    // Key times 0, 0.5, 1: down to the low values and back, eased on each half.
    const double toward = t < 0.5 ? eased(t * 2) : 1 - eased((t - 0.5) * 2);
    return {1 + (breathLowOpacity - 1) * toward, 1 + (breathLowScale - 1) * toward};
}

void BreathingDot::paintEvent(QPaintEvent*) {
    const Frame now = isMoving() ? frame(seconds(), delay_) : Frame{1, 1};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.setOpacity(now.opacity);
    const qreal side = std::min(width(), height()) * now.scale;
    painter.drawEllipse(
        QRectF(0, 0, side, side).translated(rect().center() - QPointF(side / 2, side / 2) + QPointF(0.5, 0.5)));
}

SpinningArc::SpinningArc(QColor color, qreal lineWidth, IndicatorClock& clock, QWidget* parent)
    : ClockedIndicator(clock, parent), color_(std::move(color)), lineWidth_(lineWidth) {}

void SpinningArc::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SpinningArc::setLineWidth(qreal width) {
    lineWidth_ = width;
    update();
}

void SpinningArc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), color_, lineWidth_, seconds());
}

void SpinningArc::paint(QPainter& painter, const QRectF& rect, const QColor& color, qreal lineWidth, double seconds) {
    // The painter may belong to a view that goes on drawing with it, so pen, brush and hints are
    // put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen runs along the middle of the path, so the path is drawn in by half a line: a 2-wide
    // line in a 16-wide rectangle follows an arc 14 wide and is not cut off at the edges.
    const QRectF bounds = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    // One clockwise turn a second; Qt's angles run counter-clockwise in sixteenths of a degree.
    const double turn = phase(seconds, spinPeriod) / spinPeriod;
    // Zero is at three o'clock and negative angles go clockwise. A quarter turn starts at 0.25 *
    // -360 * 16 = -1440, at six o'clock, and three tenths of a circle span -1728.
    painter.drawArc(bounds, int(turn * -360 * 16), int(-arcLength * 360 * 16));
    painter.restore();
}

SubagentDots::SubagentDots(QList<Subagent> subagents, IndicatorClock& clock, Platform::DesktopSettings& desktop,
                           const InterfaceStyle& style, int individualLimit, int tooltipLimit, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // delayIndex shifts a breathing dot by whole steps, so that neighbours breathe one after
    // another. The still dots ignore it.
    auto dot = [&](StatusGroup group, int delayIndex, QWidget* owner) -> QWidget* {
        switch (group) {
        case StatusGroup::running: {
            auto* breathing = new BreathingDot(InterfaceStyle::platformAccentColor(), subagentDelayStep * delayIndex,
                                               clock, desktop, owner);
            breathing->setFixedSize(subagentDot, subagentDot);
            return breathing;
        }
        case StatusGroup::failed: return new FilledDot(AgentPresentation::color(AgentStatus::failed, style), owner);
        case StatusGroup::finished: return new FilledDot(std::nullopt, owner);
        }
        return nullptr;
    };
    // The limit itself still gets single dots: with 5, five subagents show five dots and a sixth
    // brings the groups. The index counts still dots too, so a running one at index 2 is two steps
    // late whatever stands before it.
    if (subagents.size() <= individualLimit) {
        row->setSpacing(subagentSpacing);
        for (int index = 0; index < subagents.size(); ++index)
            row->addWidget(dot(groupOf(subagents[index].status), index, this));
    } else {
        row->setSpacing(subagentGroupSpacing);
        // The groups keep this order whatever the order of the list. Two working, one needing
        // input and three done give a breathing dot with 3 and a still dot with 3; the empty
        // failed group is left out.
        for (StatusGroup group : {StatusGroup::running, StatusGroup::failed, StatusGroup::finished}) {
            const auto count = std::count_if(subagents.begin(), subagents.end(),
                                             [&](const Subagent& s) { return groupOf(s.status) == group; });
            if (count == 0) continue;
            auto* item = new QWidget(this);
            auto* itemRow = new QHBoxLayout(item);
            itemRow->setContentsMargins(0, 0, 0, 0);
            itemRow->setSpacing(subagentSpacing);
            itemRow->addWidget(dot(group, 0, item));
            itemRow->addWidget(new CountLabel(QLocale().toString(qlonglong(count)), item));
            row->addWidget(item);
        }
    }
    const QString text = tooltip(subagents, tooltipLimit);
    setToolTip(text);
    // Dots say nothing to a screen reader, so the total becomes the name and the tooltip's text
    // the description.
    setAccessibleName(tr("Subagents: %1").arg(subagents.size()));
    setAccessibleDescription(text);
}

// With 12 subagents and a limit of 10 this gives the heading, ten lines in list order and a last
// line counting 2 more. An empty list leaves the heading alone.
QString SubagentDots::tooltip(const QList<Subagent>& subagents, int tooltipLimit) {
    QStringList lines = {tr("Subagents")};
    for (int index = 0; index < subagents.size() && index < tooltipLimit; ++index) {
        const Subagent& s = subagents[index];
        lines.append(s.name + QStringLiteral(" — ") + s.summary + QStringLiteral(" · ") +
                     AgentPresentation::label(s.status));
    }
    if (subagents.size() > tooltipLimit) lines.append(tr("%1 more").arg(subagents.size() - tooltipLimit));
    return lines.join(u'\n');
}
