/*
 * Draws the levels of a VoiceInput in two ways, as a sliding row of bars and as a disc with
 * swelling halos. Both widgets follow its changed signal and fill the time between samples with
 * frames scheduled on its executor, one frame arranging the next. Positions and sizes are worked
 * out from the executor's clock at paint time, so a late frame does not slow the motion. The
 * VoiceInput is held by reference and must outlive both widgets.
 */
#include "TolvaUI/Composer/VoiceLevelMeters.h"

#include "TolvaCore/Voice/VoiceInput.h"
#include "TolvaUI/Composer/VoiceRecorderStyle.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

namespace Style = VoiceRecorderStyle;
using Clock = Platform::MainExecutor::Clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

VoiceWaveform::VoiceWaveform(VoiceInput& voice, QColor color, double bar, QWidget* parent)
    : QWidget(parent), voice_(voice), color_(std::move(color)), bar_(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The repaint matters when recording ends as well: no frame follows then, and the row has to
    // settle at phase 0.
    connect(&voice_, &VoiceInput::changed, this, [this] {
        refreshTicking();
        update();
    });
}

VoiceWaveform::~VoiceWaveform() { frame_.cancel(); }

void VoiceWaveform::setColor(const QColor& color) {
    color_ = color;
    update();
}

double VoiceWaveform::phase(bool recording, Clock::time_point now, Clock::time_point updatedAt) {
    if (!recording) return 0;
    const double steps =
        secondsBetween(updatedAt, now) / std::chrono::duration<double>(VoiceInput::levelInterval).count();
    return std::clamp(steps, 0.0, 1.0);
}

// Places the bars from the right edge with a gap of one bar between them. On a canvas 100 wide
// with bars of 2, the newest starts at x = 98 and the next at 94; at phase 0.5 they stand at 96
// and 92. At phase 1 the newest is at 94, just where it stands as the second bar once a new level
// arrives at phase 0, so the row moves on without a jump.
std::vector<VoiceWaveform::Bar> VoiceWaveform::bars(QSizeF canvas, double bar, const QList<float>& levels,
                                                    double phase) {
    std::vector<Bar> drawn;
    const double width = canvas.width(), height = canvas.height(), step = 2 * bar;
    for (qsizetype k = 0; k < levels.size(); ++k) {
        const double x = (width - bar) - step * (phase + double(k));
        // On a canvas of no width the first bar already ends the loop, ahead of the division by
        // width below.
        if (x <= -bar) break;
        const float level = levels[levels.size() - 1 - k];
        // Silence leaves a dot as high as it is wide. The power lifts middle levels: 0.5 becomes
        // about 0.57, so a canvas 26 high with bars of 2 gives a bar of about 15.8.
        const double barHeight = bar + (height - bar) * double(std::pow(level, 0.8f));
        const double fade = x / (Style::Waveform::fadeShare * width);
        const double opacity = fade >= 0 ? Style::Waveform::opacity * std::min(fade, 1.0) : 0;
        drawn.push_back({QRectF(x, (height - barHeight) / 2, bar, barHeight), opacity});
    }
    return drawn;
}

std::vector<VoiceWaveform::Bar> VoiceWaveform::bars() const {
    const double p = phase(voice_.isRecording(), voice_.executor().now(), voice_.levelsUpdatedAt());
    return bars(QSizeF(size()), bar_, voice_.levels(), p);
}

void VoiceWaveform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTicking();
}

void VoiceWaveform::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frame_.cancel();
}

void VoiceWaveform::refreshTicking() {
    if (!isVisible() || !voice_.isRecording()) {
        frame_.cancel();
        return;
    }
    if (frame_.isPending()) return;
    frame_ = voice_.executor().schedule(Style::frameInterval, [this] {
        update();
        refreshTicking();
    });
}

void VoiceWaveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Bar& bar : bars()) {
        if (bar.opacity <= 0) continue;
        ControlPainting::fillRounded(painter, bar.rect, bar_ / 2, ControlPainting::withOpacity(color_, bar.opacity));
    }
}

VoiceOrb::VoiceOrb(VoiceInput& voice, QColor color, QWidget* parent)
    : QWidget(parent), voice_(voice), color_(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&voice_, &VoiceInput::changed, this, &VoiceOrb::follow);
    follow();
    // Starts at rest on the current level instead of swelling up to it.
    from_ = target_;
}

VoiceOrb::~VoiceOrb() { frame_.cancel(); }

void VoiceOrb::setColor(const QColor& color) {
    color_ = color;
    update();
}

double VoiceOrb::progress() const {
    return std::clamp(secondsBetween(easedSince_, voice_.executor().now()) / Style::Orb::easeSeconds, 0.0, 1.0);
}

// Fast at first and slower toward the goal: going from 0.2 to 0.8, half the time gives 0.2 + 0.6 *
// 0.75 = 0.65.
double VoiceOrb::shownLevel() const {
    const double t = progress();
    if (t >= 1) return target_;
    return from_ + (target_ - from_) * (1 - (1 - t) * (1 - t));
}

void VoiceOrb::follow() {
    const double level = voice_.levels().isEmpty() ? 0.0 : double(voice_.levels().last());
    if (level == target_) return;
    // Taken before the target and the start time change, since shownLevel() reads both; a level
    // that arrives mid-ease then carries on from the size on screen.
    from_ = shownLevel();
    target_ = level;
    easedSince_ = voice_.executor().now();
    scheduleFrame();
}

// Repaints before testing progress, so the last frame of a chain draws the halos at the target.
void VoiceOrb::scheduleFrame() {
    update();
    // One chain of frames at a time: a level that comes while easing only moves the goal.
    if (progress() >= 1 || frame_.isPending()) return;
    frame_ = voice_.executor().schedule(Style::frameInterval, [this] { scheduleFrame(); });
}

QColor VoiceOrb::background() const {
    const auto theme = ViewEnvironment::windowTheme(*this);
    return theme ? theme->background : palette().color(QPalette::Window);
}

void VoiceOrb::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    const double side = std::min(width(), height());
    const double level = shownLevel();
    const auto disc = [&](double diameter, double opacity) {
        painter.setBrush(ControlPainting::withOpacity(color_, opacity));
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
    };
    // Largest first, so the outer halo does not cover the inner one. With a side of 100, level 0.5
    // gives diameters of 81 and 71.
    disc(side * outerScale(level), Style::Orb::outerOpacity);
    disc(side * innerScale(level), Style::Orb::innerOpacity);
    disc(Style::Orb::discSide, Style::Orb::discOpacity);
    const double mic = Style::Orb::micSize;
    ControlPainting::drawSymbol(painter, QStringLiteral("mic.fill"),
                                QRectF(centre - QPointF(mic / 2, mic / 2), QSizeF(mic, mic)), background(),
                                devicePixelRatioF());
}
