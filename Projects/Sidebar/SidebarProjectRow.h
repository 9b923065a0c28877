#pragma once

#include "Projects/Sidebar/SidebarRow.h"

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

// Where a project dragged over a project row would land: the upper half puts it above.
enum class SidebarDropEdge { top, bottom };
SidebarDropEdge sidebarDropEdge(qreal y, qreal rowHeight);

// The row that opens a project: its icon and name, and at the trailing end its branch's
// ahead and behind counts with the agents of a collapsed project, or, under the pointer,
// its buttons.
struct SidebarProjectRow {
    SidebarSection section;
    bool hasTerminals = false;
    bool isCollapsed = false;
    bool offersNewTask = false;
    bool offersClose = false;

    static constexpr int height = 28;
    static constexpr int agentLimit = 4;

    enum class Button { newTask, newTerminal, close, toggle };
    struct ButtonSpot {
        Button button;
        QString title;
        QString symbol;
        qreal rotation = 0;
        QRectF rect;
    };
    // In order from the leading end.
    QList<ButtonSpot> buttons(const QRectF& rect) const;
    bool hasRows() const { return !section.items.isEmpty() || !section.tasks.isEmpty(); }

    void paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint, bool isHovering,
               std::optional<Button> hovered, std::optional<SidebarDropEdge> dropEdge) const;
    QString tooltip(const QPointF& point, const QRectF& rect, const SidebarPaint& paint, bool isHovering) const;
    // What a drag of the project shows: its icon and name on a rounded plate.
    QPixmap dragPreview(const SidebarPaint& paint) const;

    // "↑2" and "↓3"; empty without commits either way.
    static QStringList gitCounts(const std::optional<SidebarGitStatus>& git);
    static QString gitTooltip(const SidebarGitStatus& git);
    bool operator==(const SidebarProjectRow&) const = default;

private:
    void paintIcon(QPainter& painter, const QRectF& icon, const SidebarPaint& paint) const;
};

// The heading over one machine's projects: its symbol, name and connection state.
struct SidebarMachineHeading {
    MachineHeading heading;

    static constexpr int height = 24;

    QString symbol() const;
    // "Not Connected", a spinning arc, an orange triangle or nothing.
    enum class Mark { none, notConnected, spinning, failed };
    Mark mark() const;
    QString tooltip() const;
    void paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const;
    bool operator==(const SidebarMachineHeading&) const = default;
};

// The title over a group of the status and ungrouped arrangements, and over their projects.
struct SidebarGroupTitle {
    QString title;

    static constexpr int height = 28;
    void paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const;
    bool operator==(const SidebarGroupTitle&) const = default;
};
