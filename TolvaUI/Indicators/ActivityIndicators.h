#pragma once

#include "TolvaCore/Agents/Subagent.h"

#include <QColor>
#include <QList>
#include <QWidget>

class IndicatorClock;
class QPainter;
class InterfaceStyle;
namespace Platform {
class DesktopSettings;
}

// The indicators' shared ground: shown ones move with the clock; clicks pass through.
class ClockedIndicator : public QWidget {
    Q_OBJECT
public:
    ClockedIndicator(IndicatorClock& clock, QWidget* parent);
    ~ClockedIndicator() override;

protected:
    // Whether the indicator moves at all; a still one never asks for ticks.
    virtual bool isMoving() const { return true; }
    void refreshMotion();
    double seconds() const;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    IndicatorClock& clock_;
};

// A dot that fades and shrinks and grows back every 1.4 s; a still dot under reduced motion.
class BreathingDot final : public ClockedIndicator {
    Q_OBJECT
public:
    BreathingDot(QColor color, double delay, IndicatorClock& clock, Platform::DesktopSettings& desktop,
                 QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // The dot's opacity and scale at a time.
    struct Frame {
        double opacity;
        double scale;
    };
    static Frame frame(double seconds, double delay);

protected:
    bool isMoving() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double delay_;
    Platform::DesktopSettings& desktop_;
};

// Three tenths of a circle turning clockwise once a second.
class SpinningArc final : public ClockedIndicator {
    Q_OBJECT
public:
    SpinningArc(QColor color, qreal lineWidth, IndicatorClock& clock, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    void setLineWidth(qreal width);
    // The arc at a time on the clock, for views that draw their rows themselves.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& color, qreal lineWidth, double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    qreal lineWidth_;
};

// An agent's subagents: one dot each up to a limit, else one dot and a count per group.
class SubagentDots final : public QWidget {
    Q_OBJECT
public:
    SubagentDots(QList<Subagent> subagents, IndicatorClock& clock, Platform::DesktopSettings& desktop,
                 const InterfaceStyle& style, int individualLimit = 5, int tooltipLimit = 10,
                 QWidget* parent = nullptr);

    static QString tooltip(const QList<Subagent>& subagents, int tooltipLimit);
};
