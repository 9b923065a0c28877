#pragma once

#include "TolvaCore/Agents/AgentKind.h"
#include "TolvaCore/Agents/AgentStatus.h"

#include <QIcon>
#include <QWidget>

class IndicatorClock;
class InterfaceStyle;
class QVariantAnimation;
class SpinningArc;

// An agent's mark, fitted into the widget: white on a dark scheme, black on a light one.
// A missing drawing leaves it empty.
class AgentMark final : public QWidget {
    Q_OBJECT
public:
    explicit AgentMark(AgentKind kind, QWidget* parent = nullptr);
    AgentKind kind() const { return kind_; }

    // The drawing of the kind, "marks/agent-<raw word>.svg" in the module bundle.
    static QString resourcePath(AgentKind kind);
    // The mark in the colour, fitted into the rectangle; each size, colour and ratio is rendered
    // once and then kept.
    static void paint(QPainter& painter, AgentKind kind, const QRectF& rect, const QColor& color, qreal pixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentKind kind_;
};

// The icon of an agent in menus, 16 × 16; the sparkles symbol without a drawing.
QIcon agentMenuIcon(AgentKind kind, const QColor& color);

// The mark in a square of the given size with a status badge at its bottom right, which
// reaches a little past the square; idle shows no badge.
class AgentAvatar final : public QWidget {
    Q_OBJECT
public:
    AgentAvatar(AgentKind kind, AgentStatus status, int size, IndicatorClock& clock, const InterfaceStyle& style,
                QWidget* parent = nullptr);
    // A done agent whose result was seen shows as idle.
    AgentAvatar(AgentKind kind, AgentStatus status, bool isSeen, int size, IndicatorClock& clock,
                const InterfaceStyle& style, QWidget* parent = nullptr);

    AgentStatus status() const { return status_; }
    void setStatus(AgentStatus status);
    // 0 without a badge, 1 with one; between while the badge comes or goes.
    double badgeScale() const { return badgeScale_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void describe();
    void placeArc();
    AgentKind kind_;
    AgentStatus status_;
    int size_;
    const InterfaceStyle& style_;
    SpinningArc* arc_;
    QVariantAnimation* badge_;
    double badgeScale_;
    // The status the badge draws while it leaves.
    AgentStatus shown_;
};
