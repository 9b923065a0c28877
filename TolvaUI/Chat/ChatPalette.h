#pragma once

#include "TolvaUI/Theme/WindowTheme.h"

#include <QColor>

#include <optional>

class QPainter;
class QRectF;
class QWidget;

// The eight colours of the chat's views: the window theme's foreground (else the system's
// text colour) at fixed opacities.
struct ChatPalette {
    QColor text;
    QColor secondary;
    QColor tertiary;
    QColor surface;
    QColor raised;
    QColor border;
    QColor field;
    QColor fieldBorder;

    bool operator==(const ChatPalette&) const = default;

    static ChatPalette make(const std::optional<WindowTheme>& theme, const QColor& systemText);
    // The palette of the window theme the widget's environment holds.
    static ChatPalette of(const QWidget& widget);
    // The rounded box of code, tables and diagrams: the surface colour, the border inside its edge.
    void paintBox(QPainter& painter, const QRectF& rect, double cornerRadius, double borderWidth) const;
};
