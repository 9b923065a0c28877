#pragma once

#include "Platform/Async/MainExecutor.h"
#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/AgentStatus.h"

#include <QWidget>

#include <array>
#include <optional>

class AgentAvatar;
class IndicatorClock;
class InterfaceStyle;
namespace Platform {
class DesktopSettings;
}

namespace PromoMetrics {
inline constexpr int width = 88;
inline constexpr int height = 176;
inline constexpr auto stepInterval = std::chrono::milliseconds(1400);
}  // namespace PromoMetrics

// A miniature phone whose rows of agents change status in a fixed cycle of seven steps;
// still at the step with the banner when the desktop asks for less motion.
class PhoneIllustration final : public QWidget {
    Q_OBJECT
public:
    struct Frame {
        std::array<AgentStatus, 5> rows;
        bool banner;
    };
    static const std::array<Frame, 7> frames;
    static const std::array<AgentKind, 5> rowAgents;
    static constexpr int stillStep = 2;

    PhoneIllustration(Platform::DesktopSettings& desktop, IndicatorClock& clock, const InterfaceStyle& style,
                      Platform::MainExecutor& executor = Platform::MainExecutor::main(), QWidget* parent = nullptr);
    ~PhoneIllustration() override { next_.cancel(); }
    int step() const { return step_; }
    QSize sizeHint() const override { return {PromoMetrics::width, PromoMetrics::height}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void advance();
    void show(int step);

    Platform::DesktopSettings& desktop_;
    Platform::MainExecutor& executor_;
    int step_ = 0;
    std::array<AgentAvatar*, 5> avatars_{};
    AgentAvatar* bannerAvatar_;
    Platform::ScheduledAction next_;
};

// The picture beside "Get the App": the app's looping promo video when the application
// carries one, else the illustration.
class MobilePromo final : public QWidget {
    Q_OBJECT
public:
    MobilePromo(Platform::DesktopSettings& desktop, IndicatorClock& clock, const InterfaceStyle& style,
                QWidget* parent = nullptr);
    // "MobilePromo.mp4" among the resources, looked up once.
    static const std::optional<QString>& videoPath();
};
