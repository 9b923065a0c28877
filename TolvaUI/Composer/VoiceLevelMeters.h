#pragma once

#include "Platform/Async/MainExecutor.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <vector>

class VoiceInput;

// The recent microphone levels as rounded bars, newest at the right edge, sliding left
// between two samples and fading out over the leftmost 30 per cent. Decoration only.
class VoiceWaveform final : public QWidget {
    Q_OBJECT
public:
    struct Bar {
        QRectF rect;
        double opacity;
        bool operator==(const Bar&) const = default;
    };

    VoiceWaveform(VoiceInput& voice, QColor color, double bar, QWidget* parent = nullptr);
    ~VoiceWaveform() override;

    void setColor(const QColor& color);
    double barWidth() const { return bar_; }
    // The bars drawn now.
    std::vector<Bar> bars() const;

    // How far the row has slid since the last sample, 0 to 1; 0 while not recording.
    static double phase(bool recording, Platform::MainExecutor::Clock::time_point now,
                        Platform::MainExecutor::Clock::time_point updatedAt);
    // The bars of a canvas, newest level last; they stop at the first one out of sight.
    static std::vector<Bar> bars(QSizeF canvas, double bar, const QList<float>& levels, double phase);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Repaints every frame while recording and shown.
    void refreshTicking();

    VoiceInput& voice_;
    QColor color_;
    double bar_;
    Platform::ScheduledAction frame_;
};

// A microphone disc with two halos that swell with the newest level, easing out over
// 0.12 s. Decoration only.
class VoiceOrb final : public QWidget {
    Q_OBJECT
public:
    VoiceOrb(VoiceInput& voice, QColor color, QWidget* parent = nullptr);
    ~VoiceOrb() override;

    void setColor(const QColor& color);
    // The level the halos are drawn at now.
    double shownLevel() const;
    // The outer and inner halo's share of the frame at a level.
    static double outerScale(double level) { return 0.62 + 0.38 * level; }
    static double innerScale(double level) { return 0.6 + 0.22 * level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void scheduleFrame();
    // How far the easing toward the target has come, 0 to 1.
    double progress() const;
    // The window's background, which the microphone is cut out in.
    QColor background() const;

    VoiceInput& voice_;
    QColor color_;
    double from_ = 0;
    double target_ = 0;
    Platform::MainExecutor::Clock::time_point easedSince_{};
    Platform::ScheduledAction frame_;
};
