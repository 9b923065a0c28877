#pragma once

#include "Projects/Sidebar/SidebarSection.h"
#include "TolvaUI/Theme/ViewEnvironment.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class IndicatorClock;
class InterfaceStyle;
class QPainter;
namespace Platform {
class DesktopSettings;
}

// What the sidebar's rows draw with: the sidebar text colours are the window's ink levels
// (the chrome text of a glass theme, else the system's label colours).
struct SidebarPaint {
    QWidget* host;  // what the kit's widgets drawn into rows take their environment from
    Ink ink;
    QColor guide;  // tree guides and connector lines
    QFont font;    // the widget's font, sized per piece
    const InterfaceStyle& style;
    IndicatorClock& clock;
    Platform::DesktopSettings& desktop;
    bool isDark = true;
    qreal pixelRatio = 1;

    static SidebarPaint of(QWidget& widget, IndicatorClock& clock, Platform::DesktopSettings& desktop);
    QColor status(AgentStatus status) const;
    QFont sized(double size, QFont::Weight weight = QFont::Normal) const;
};

enum class SidebarGuide { middle, last };

// The status column: none without an agent; a done agent whose result was seen reads idle.
std::optional<AgentStatus> shownStatus(const SidebarItem& item);

// A terminal, agent session or document under its project or worktree.
struct SidebarRow {
    SidebarItem item;
    qreal indent = 0;
    std::optional<SidebarGuide> guide;

    static constexpr int height = 28;

    struct Layout {
        QRectF status;
        QRectF icon;
        QRectF label;
        QRectF subagents;  // empty without subagents
    };
    Layout layout(const QRectF& rect, const SidebarPaint& paint) const;
    void paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const;
    // The tip of the piece under the point; empty over nothing that has one.
    QString tooltip(const QPointF& point, const QRectF& rect, const SidebarPaint& paint) const;
    // Title and subtitle on one line, the subtitle cut first.
    static QString label(const SidebarItem& item);
    bool operator==(const SidebarRow&) const = default;
};

// Whether a task's agents are still at it, or all finished with a result seen or not.
enum class SidebarTaskProgress { working, unread, read };
SidebarTaskProgress taskProgress(const QList<SidebarItem>& items);

// The row that heads a worktree task or another git worktree of a project.
struct SidebarWorktreeRow {
    GitWorktree worktree;
    std::optional<SidebarTask> task;
    bool hasRows = false;
    SidebarTaskProgress progress = SidebarTaskProgress::working;
    bool offersNewTerminal = false;

    int height() const;
    QString title() const;
    // The second line without the line counts; none when there is nothing to say.
    std::optional<QString> subtitle() const;
    // "  +12 −3": the changed lines of a ready task; empty otherwise.
    QString counts() const;
    QString tooltip() const;
    QString accessibleName() const;
    QRectF newTerminalButton(const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint, bool isHovering,
               bool isOverButton) const;
    bool operator==(const SidebarWorktreeRow&) const = default;
};

// A small quiet icon button drawn by a row: 18 square, the symbol at 9 bold.
void paintSidebarIconButton(QPainter& painter, const QRectF& rect, const QString& symbol, qreal rotation,
                            bool isHovered, const SidebarPaint& paint);

// A stand-in widget of the kit drawn into a row at a point, since the kit's indicators are widgets.
void stampWidget(QPainter& painter, QWidget& widget, const QPointF& at);

// A square of the side around the point.
QRectF centredSquare(const QPointF& centre, qreal side);
