#include "Tolva/Phone/MobilePromo.h"

#include "Platform/Bundle.h"
#include "Platform/Desktop/DesktopSettings.h"
#include "TolvaUI/Agents/AgentMark.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

using enum AgentStatus;

// The drawing's own measures, in points.
namespace Drawing {
constexpr qreal radius = 17;
constexpr qreal screenInset = 4;
constexpr qreal screenRadius = 14;
constexpr qreal columnInset = 12;
constexpr qreal spacing = 7;
constexpr qreal bar = 3.5;
constexpr qreal barSpacing = 3;
constexpr int avatar = 13;
constexpr qreal avatarSpacing = 6;
constexpr int bannerAvatar = 11;
constexpr qreal bannerPadding = 5;
constexpr qreal bannerInset = 8;
constexpr qreal bannerTop = 20;
constexpr qreal bannerRadius = 7;
constexpr std::array<std::pair<qreal, qreal>, 5> lineWidths{{{34, 24}, {28, 30}, {38, 20}, {30, 26}, {36, 22}}};
}  // namespace Drawing

QColor white(qreal level, qreal opacity = 1) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& color) {
    painter.setBrush(color);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// Where each row starts, from the top of the phone: the notch, the title bar, then the
// rows, with a heading bar before the first and the fourth.
std::array<qreal, 5> rowTops() {
    using namespace Drawing;
    std::array<qreal, 5> tops{};
    qreal y = screenInset + 8 + 7 + spacing + 2 + 5 + spacing;  // below the notch and the title bar
    for (int row = 0; row < 5; ++row) {
        if (row == 0) y += bar + spacing;
        if (row == 3) y += 3 + bar + spacing;
        tops[row] = y;
        y += avatar + spacing;
    }
    return tops;
}

}  // namespace

const std::array<PhoneIllustration::Frame, 7> PhoneIllustration::frames{{
    {{working, idle, done, working, idle}, false},
    {{working, working, done, working, idle}, false},
    {{needsInput, working, done, done, idle}, true},
    {{needsInput, working, done, done, working}, true},
    {{working, working, idle, done, working}, false},
    {{working, done, idle, idle, working}, false},
    {{done, done, idle, idle, done}, false},
}};

const std::array<AgentKind, 5> PhoneIllustration::rowAgents{AgentKind::claude, AgentKind::codex, AgentKind::gemini,
                                                            AgentKind::claude, AgentKind::cursor};

PhoneIllustration::PhoneIllustration(Platform::DesktopSettings& desktop, IndicatorClock& clock,
                                     const InterfaceStyle& style, Platform::MainExecutor& executor, QWidget* parent)
    : QWidget(parent), desktop_(desktop), executor_(executor),
      bannerAvatar_(new AgentAvatar(AgentKind::claude, needsInput, Drawing::bannerAvatar, clock, style, this)) {
    setFixedSize(sizeHint());
    setAccessibleName(QString());
    const auto tops = rowTops();
    for (int row = 0; row < 5; ++row) {
        avatars_[row] = new AgentAvatar(rowAgents[row], frames[0].rows[row], Drawing::avatar, clock, style, this);
        avatars_[row]->move(int(Drawing::screenInset + Drawing::columnInset), int(tops[row]));
    }
    bannerAvatar_->move(int(Drawing::bannerInset + Drawing::bannerPadding),
                        int(Drawing::bannerTop + Drawing::bannerPadding));
    connect(&desktop_, &Platform::DesktopSettings::reducesMotionChanged, this, &PhoneIllustration::follow);
    show(0);
    follow();
}

void PhoneIllustration::follow() {
    next_.cancel();
    if (desktop_.reducesMotion()) return show(stillStep);
    next_ = executor_.schedule(PromoMetrics::stepInterval, [this] { advance(); });
}

void PhoneIllustration::advance() {
    show((step_ + 1) % int(frames.size()));
    next_ = executor_.schedule(PromoMetrics::stepInterval, [this] { advance(); });
}

void PhoneIllustration::show(int step) {
    step_ = step;
    for (int row = 0; row < 5; ++row) avatars_[row]->setStatus(frames[step].rows[row]);
    bannerAvatar_->setVisible(frames[step].banner);
    bannerAvatar_->raise();
    update();
}

void PhoneIllustration::paintEvent(QPaintEvent*) {
    using namespace Drawing;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, PromoMetrics::width, PromoMetrics::height);
    QPainterPath outline;
    outline.addRoundedRect(frame, radius, radius);
    painter.setClipPath(outline);
    painter.setPen(Qt::NoPen);
    painter.fillPath(outline, white(0.16));
    painter.setPen(QPen(white(0.32), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(0.07));
    painter.drawRoundedRect(frame.adjusted(screenInset, screenInset, -screenInset, -screenInset), screenRadius,
                            screenRadius);

    const qreal left = screenInset + columnInset;
    const qreal notchTop = screenInset + 8;
    capsule(painter, QRectF((frame.width() - 26) / 2, notchTop, 26, 7), Qt::black);
    capsule(painter, QRectF(left, notchTop + 7 + spacing + 2, 30, 5), white(1, 0.9));
    const auto tops = rowTops();
    capsule(painter, QRectF(left, tops[0] - spacing - bar, 22, bar), white(1, 0.3));
    capsule(painter, QRectF(left, tops[3] - spacing - bar, 18, bar), white(1, 0.3));
    for (int row = 0; row < 5; ++row) {
        const qreal x = left + avatar + avatarSpacing;
        const qreal y = tops[row] + (avatar - 2 * bar - barSpacing) / 2;
        capsule(painter, QRectF(x, y, lineWidths[row].first, bar), white(1, 0.85));
        capsule(painter, QRectF(x, y + bar + barSpacing, lineWidths[row].second, bar), white(1, 0.3));
    }
    if (!frames[step_].banner) return;
    const qreal height = bannerAvatar + 2 * bannerPadding;
    const QRectF banner(bannerInset, bannerTop, frame.width() - 2 * bannerInset, height);
    painter.setBrush(white(0.24));
    painter.drawRoundedRect(banner, bannerRadius, bannerRadius);
    const qreal x = banner.left() + bannerPadding + bannerAvatar + 5;
    const qreal y = banner.top() + (height - 2 * bar - 2) / 2;
    capsule(painter, QRectF(x, y, 30, bar), white(1, 0.9));
    capsule(painter, QRectF(x, y + bar + 2, 20, bar), white(1, 0.4));
}

const std::optional<QString>& MobilePromo::videoPath() {
    static const std::optional<QString> path = []() -> std::optional<QString> {
        const QString candidate = Platform::Bundle::main().resourcesPath() + QStringLiteral("/MobilePromo.mp4");
        if (!QFileInfo::exists(candidate)) return std::nullopt;
        return candidate;
    }();
    return path;
}

MobilePromo::MobilePromo(Platform::DesktopSettings& desktop, IndicatorClock& clock, const InterfaceStyle& style,
                         QWidget* parent)
    : QWidget(parent) {
    setFixedSize(PromoMetrics::width, PromoMetrics::height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto& video = videoPath();
    if (!video) {
        layout->addWidget(new PhoneIllustration(desktop, clock, style, Platform::MainExecutor::main(), this));
        return;
    }
    // Muted (no audio output at all), looping, without controls, its aspect kept.
    auto* view = new QVideoWidget(this);
    view->setAspectRatioMode(Qt::KeepAspectRatio);
    auto* player = new QMediaPlayer(this);
    player->setVideoOutput(view);
    player->setLoops(QMediaPlayer::Infinite);
    player->setSource(QUrl::fromLocalFile(*video));
    layout->addWidget(view);
    auto follow = [player, &desktop] {
        if (desktop.reducesMotion())
            player->pause();
        else
            player->play();
    };
    connect(&desktop, &Platform::DesktopSettings::reducesMotionChanged, player, follow);
    follow();
}
