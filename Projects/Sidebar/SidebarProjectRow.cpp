/*
 * Draws a project's row, a machine's heading and a group's title, and finds the tooltip under a
 * point for the first two. Nothing about the geometry is stored: painting and tooltips derive it
 * again from the same row rectangle through shared helpers, so what is drawn and what reacts to
 * the pointer stay in step. At its trailing end a project row shows either its buttons, under the
 * pointer, or a cluster of git counts and agent avatars. The cluster is measured first and drawn
 * later, and both steps must use the same fonts, spacing and skipped items.
 */
#include "Projects/Sidebar/SidebarProjectRow.h"

#include "Platform/UserDefaults.h"
#include "Projects/Artwork/ProjectArtworks.h"
#include "Projects/Artwork/ProjectAvatar.h"
#include "TolvaCore/LocalizedText.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

using ControlPainting::withOpacity;

namespace {

constexpr qreal iconSide = 16;
constexpr qreal gap = 7;
constexpr qreal buttonSide = 18;
constexpr qreal buttonSpacing = 2;
constexpr qreal clusterSpacing = 8;
constexpr qreal avatarSpacing = 4;
constexpr qreal nameSize = 12;
constexpr qreal badgeSize = 10;
constexpr qreal badgePadding = 5;
constexpr qreal badgeHeight = 15;
constexpr qreal captionSize = 10;

// The measured trailing content of a row that is not hovered. Both paint and tooltip work from it.
struct Cluster {
    QStringList counts;  // the git badge's texts
    qreal badgeWidth = 0;
    QList<SidebarItem> avatars;  // at most the limit
    // How many agents did not fit, drawn as "+N" after the avatars.
    qsizetype overflow = 0;
    qreal width = 0;
};

// Measures the badge and the avatars without drawing them. For a collapsed project with six agents
// and a limit of four, four avatars take 4 × 16 + 3 × 4 = 76, then "+2" adds 4 and its text width.
// A badge in front adds its own width and 8 between the two.
Cluster statusCluster(const SidebarProjectRow& row, const SidebarPaint& paint) {
    Cluster cluster;
    cluster.counts = SidebarProjectRow::gitCounts(row.section.git);
    const QFontMetricsF badge(paint.sized(badgeSize, QFont::DemiBold));
    // The counts are joined by one space because paint moves on by each count plus a space.
    // Changing one without the other shifts the text inside the badge.
    if (!cluster.counts.isEmpty())
        cluster.badgeWidth = badge.horizontalAdvance(cluster.counts.join(u' ')) + 2 * badgePadding;
    const QList<SidebarItem> agents = row.isCollapsed ? row.section.agentItems() : QList<SidebarItem>();
    cluster.avatars = agents.mid(0, SidebarProjectRow::agentLimit);
    cluster.overflow = std::max<qsizetype>(agents.size() - SidebarProjectRow::agentLimit, 0);
    qreal width = cluster.badgeWidth;
    // Spacing goes only between pieces, so a cluster without a badge starts directly with its
    // avatars.
    const auto add = [&](qreal piece) { width += (width > 0 ? clusterSpacing : 0) + piece; };
    qreal stack = 0;
    for (const SidebarItem& item : std::as_const(cluster.avatars))
        if (item.agent) stack += (stack > 0 ? avatarSpacing : 0) + iconSide;
    if (cluster.overflow > 0)
        stack += (stack > 0 ? avatarSpacing : 0) +
                 QFontMetricsF(paint.sized(captionSize)).horizontalAdvance(u'+' + QString::number(cluster.overflow));
    if (stack > 0) add(stack);
    cluster.width = width;
    return cluster;
}

QRectF iconRect(const QRectF& rect) { return {rect.left(), rect.center().y() - iconSide / 2, iconSide, iconSide}; }

}  // namespace

// The exact middle counts as the lower half: in a row 28 high, 13.9 gives top and 14 gives bottom.
SidebarDropEdge sidebarDropEdge(qreal y, qreal rowHeight) {
    return y < rowHeight * 0.5 ? SidebarDropEdge::top : SidebarDropEdge::bottom;
}

// A direction with no commits is left out, so 2 ahead and 0 behind gives just "↑2". A non-empty
// result also means that `git` has a value, which paint and tooltip depend on when they read it.
QStringList SidebarProjectRow::gitCounts(const std::optional<SidebarGitStatus>& git) {
    QStringList counts;
    if (!git) return counts;
    if (git->ahead > 0) counts.append(u'\u2191' + QString::number(git->ahead));
    if (git->behind > 0) counts.append(u'\u2193' + QString::number(git->behind));
    return counts;
}

QString SidebarProjectRow::gitTooltip(const SidebarGitStatus& git) {
    QStringList lines;
    if (git.ahead > 0)
        lines.append(LocalizedText::counted(git.ahead, QStringLiteral("1 commit to push"),
                                            QStringLiteral("%1 commits to push")));
    if (git.behind > 0)
        lines.append(LocalizedText::counted(git.behind, QStringLiteral("1 commit to pull"),
                                            QStringLiteral("%1 commits to pull")));
    return lines.join(u'\n');
}

// Collects the buttons that apply, then places them as a group against the trailing edge. "New
// Terminal" is always among them, so the list is never empty and paint can take its first element.
QList<SidebarProjectRow::ButtonSpot> SidebarProjectRow::buttons(const QRectF& rect) const {
    QList<ButtonSpot> spots;
    if (offersNewTask)
        spots.append({Button::newTask, QStringLiteral("New Task…"), QStringLiteral("arrow.triangle.branch"), 0, {}});
    spots.append({Button::newTerminal, QStringLiteral("New Terminal"), QStringLiteral("plus"), 0, {}});
    if (offersClose) spots.append({Button::close, QStringLiteral("Close Project…"), QStringLiteral("xmark"), 0, {}});
    // A project without rows has nothing to fold, so it gets no toggle. The quarter turn makes the
    // chevron point down while the project is expanded.
    if (hasRows())
        spots.append({Button::toggle,
                      isCollapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"),
                      QStringLiteral("chevron.right"),
                      isCollapsed ? 0.0 : 90.0,
                      {}});
    // The rectangles come last because the starting point depends on the number of buttons. Four
    // of them take 4 × 18 + 3 × 2 = 78, so the first starts 78 before the right edge.
    qreal x = rect.right() - (spots.size() * buttonSide + (spots.size() - 1) * buttonSpacing);
    for (ButtonSpot& spot : spots) {
        spot.rect = QRectF(x, rect.center().y() - buttonSide / 2, buttonSide, buttonSide);
        x += buttonSide + buttonSpacing;
    }
    return spots;
}

// The terminal symbol is drawn at two thirds of the icon's side, about 10.7 for an icon of 16,
// while an avatar gets the whole square.
void SidebarProjectRow::paintIcon(QPainter& painter, const QRectF& icon, const SidebarPaint& paint) const {
    if (section.project.isTerminal())
        ControlPainting::drawSymbol(painter, QStringLiteral("terminal"),
                                    centredSquare(icon.center(), 2 * icon.width() / 3), paint.ink.secondary,
                                    paint.pixelRatio);
    else
        ProjectAvatar::paint(painter, icon, section.project, {paint.isDark, paint.pixelRatio},
                             ProjectArtworks::shared(), Platform::UserDefaults::standard());
}

QPixmap SidebarProjectRow::dragPreview(const SidebarPaint& paint) const {
    constexpr qreal previewIcon = 18, spacing = 8, horizontal = 12, vertical = 4;
    const QFont font = paint.sized(13, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QSizeF size(horizontal * 2 + previewIcon + spacing + metrics.horizontalAdvance(section.project.name),
                      vertical * 2 + std::max(previewIcon, metrics.height()));
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below can stay
    // in logical units. At a ratio of 2, a preview of 150 by 28 becomes a pixmap of 300 by 56.
    QPixmap pixmap((size * paint.pixelRatio).toSize());
    pixmap.setDevicePixelRatio(paint.pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor plate = paint.host->palette().color(QPalette::Window);
    ControlPainting::fillRounded(painter, QRectF(QPointF(), size), 8, withOpacity(plate, 0.92));
    paintIcon(painter, QRectF(horizontal, (size.height() - previewIcon) / 2, previewIcon, previewIcon), paint);
    painter.setFont(font);
    painter.setPen(paint.ink.primary);
    painter.drawText(QRectF(horizontal + previewIcon + spacing, 0, size.width(), size.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, section.project.name);
    return pixmap;
}

// Draws in order the icon, the name, the buttons or the cluster, and last the drop line, which
// therefore lies over the rest.
void SidebarProjectRow::paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint, bool isHovering,
                              std::optional<Button> hovered, std::optional<SidebarDropEdge> dropEdge) const {
    const QRectF icon = iconRect(rect);
    paintIcon(painter, icon, paint);

    const QList<ButtonSpot> spots = buttons(rect);
    const Cluster cluster = statusCluster(*this, paint);
    const qreal buttonsWidth = rect.right() - spots.front().rect.left();
    // Space is kept for the wider of the two, whichever is showing, so the name is not cut
    // differently when the pointer enters or leaves. With a cluster of 40 and buttons of 58, the
    // name gives up 58 either way, plus a margin of 4.
    const qreal trailing = std::max(cluster.width, buttonsWidth);
    const QFont nameFont = paint.sized(nameSize, QFont::DemiBold);
    const qreal nameLeft = icon.right() + gap;
    const qreal nameWidth = std::max<qreal>(rect.right() - trailing - 4 - nameLeft, 0);
    painter.setFont(nameFont);
    painter.setPen(hasTerminals ? paint.ink.secondary : paint.ink.tertiary);
    painter.drawText(QRectF(nameLeft, rect.top(), nameWidth, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(nameFont).elidedText(section.project.name, Qt::ElideRight, nameWidth));

    if (isHovering) {
        for (const ButtonSpot& spot : spots)
            paintSidebarIconButton(painter, spot.rect, spot.symbol, spot.rotation, hovered == spot.button, paint);
    } else {
        qreal x = rect.right() - cluster.width;
        if (!cluster.counts.isEmpty()) {
            // The counts come from gitCounts, which returns none without a git status, so there is
            // a value to read here.
            const SidebarGitStatus git = *section.git;
            const QRectF badge(x, rect.center().y() - badgeHeight / 2, cluster.badgeWidth, badgeHeight);
            const QColor accent = paint.style.accentColor(), failed = paint.status(AgentStatus::failed);
            // Only ahead gives the accent colour, only behind the failed colour, and commits both
            // ways a neutral fill, in which the coloured counts tell the directions apart.
            const QColor fill = git.behind == 0 ? withOpacity(accent, 0.16)
                                : git.ahead > 0 ? withOpacity(paint.ink.primary, 0.08)
                                                : withOpacity(failed, 0.16);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            ControlPainting::fillRounded(painter, badge, badgeHeight / 2, fill);
            const QFont badgeFont = paint.sized(badgeSize, QFont::DemiBold);
            painter.setFont(badgeFont);
            qreal textX = badge.left() + badgePadding;
            for (const QString& count : cluster.counts) {
                // The arrow at the front is the only sign of a count's direction here, so it has
                // to match the one gitCounts writes.
                painter.setPen(count.front() == u'\u2191' ? accent : failed);
                painter.drawText(QRectF(textX, badge.top(), badge.right() - textX, badge.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, count);
                textX += QFontMetricsF(badgeFont).horizontalAdvance(count + u' ');
            }
            painter.restore();
            x = badge.right() + clusterSpacing;
        }
        for (const SidebarItem& item : cluster.avatars) {
            // statusCluster leaves out the same items when it adds up the width. Drawing one here
            // would push the rest past the trailing edge.
            if (!item.agent) continue;
            AgentAvatar avatar(*item.agent, item.status, !item.isUnread, int(iconSide), paint.clock, paint.style,
                               paint.host);
            // Saving around each avatar keeps the dimming of a sleeping agent from reaching the
            // next avatar or the overflow text.
            painter.save();
            painter.setOpacity(item.isSleeping ? 0.45 : 1);
            stampWidget(painter, avatar, QPointF(x, rect.center().y() - iconSide / 2));
            painter.restore();
            x += iconSide + avatarSpacing;
        }
        if (cluster.overflow > 0) {
            painter.setFont(paint.sized(captionSize));
            painter.setPen(paint.ink.secondary);
            painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             u'+' + QString::number(cluster.overflow));
        }
    }

    if (dropEdge) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The line is 2 high and stays inside the row at both edges, so the lower one starts 2
        // above the bottom.
        const qreal y = *dropEdge == SidebarDropEdge::top ? rect.top() : rect.bottom() - 2;
        ControlPainting::fillRounded(painter, QRectF(rect.left(), y, rect.width(), 2), 1, paint.style.accentColor());
        painter.restore();
    }
}

// Looks first at what the trailing end is showing, the buttons or the badge, and falls back to the
// project's path. A hovered row therefore still gives the path between its buttons, while a point
// over the icon gives nothing.
QString SidebarProjectRow::tooltip(const QPointF& point, const QRectF& rect, const SidebarPaint& paint,
                                   bool isHovering) const {
    if (isHovering) {
        for (const ButtonSpot& spot : buttons(rect))
            if (spot.rect.contains(point)) return spot.title;
    } else if (const Cluster cluster = statusCluster(*this, paint);
               !cluster.counts.isEmpty() && point.x() >= rect.right() - cluster.width &&
               point.x() <= rect.right() - cluster.width + cluster.badgeWidth) {
        return gitTooltip(*section.git);
    }
    if (point.x() > iconRect(rect).right()) return section.project.isTerminal() ? QString() : section.project.path;
    return {};
}

QString SidebarMachineHeading::symbol() const {
    if (!heading.machine) return QStringLiteral("laptopcomputer");
    return heading.isLinked ? QStringLiteral("desktopcomputer") : QStringLiteral("server.rack");
}

// A missing state gives no mark, just as a connected machine does. This differs from
// machineHeadingMenu, which takes a missing state for a disconnected one.
SidebarMachineHeading::Mark SidebarMachineHeading::mark() const {
    if (!heading.state) return Mark::none;
    switch (heading.state->state) {
    case RemoteConnectionState::Case::connected: return Mark::none;
    case RemoteConnectionState::Case::disconnected: return Mark::notConnected;
    case RemoteConnectionState::Case::connecting:
    case RemoteConnectionState::Case::installing:
    case RemoteConnectionState::Case::reconnecting: return Mark::spinning;
    case RemoteConnectionState::Case::failed: return Mark::failed;
    }
    return Mark::none;
}

// Only the failed and reconnecting states use the state's message; the failed one shows it alone,
// as the whole tooltip.
QString SidebarMachineHeading::tooltip() const {
    if (!heading.state) return {};
    switch (heading.state->state) {
    case RemoteConnectionState::Case::reconnecting:
        return QStringLiteral("Reconnecting… (%1)").arg(heading.state->message);
    case RemoteConnectionState::Case::failed: return heading.state->message;
    case RemoteConnectionState::Case::connecting: return QStringLiteral("Connecting…");
    case RemoteConnectionState::Case::installing: return QStringLiteral("Installing the background service…");
    case RemoteConnectionState::Case::disconnected:
    case RemoteConnectionState::Case::connected: return {};
    }
    return {};
}

void SidebarMachineHeading::paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const {
    const QRectF content = rect.adjusted(0, 4, 0, -4);
    const QRectF glyph(content.left(), content.center().y() - 5, 10, 10);
    ControlPainting::drawSymbol(painter, symbol(), glyph, paint.ink.secondary, paint.pixelRatio);
    const QFont nameFont = paint.sized(captionSize, QFont::DemiBold);
    const QFontMetricsF metrics(nameFont);
    const qreal nameLeft = glyph.right() + 4;
    // The name takes its natural width so that the mark follows it directly, and the 13 leaves
    // room for the gap of 4 and a mark of 9. With the right edge at 200 and the name starting at
    // 14, a long name is cut at 187 and the mark runs from 191 to 200.
    const qreal nameWidth =
        std::min(metrics.horizontalAdvance(heading.name), std::max<qreal>(content.right() - nameLeft - 13, 0));
    painter.setFont(nameFont);
    painter.setPen(paint.ink.secondary);
    painter.drawText(QRectF(nameLeft, content.top(), nameWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(heading.name, Qt::ElideRight, nameWidth));
    const qreal markLeft = nameLeft + nameWidth + 4;
    switch (mark()) {
    case Mark::none: break;
    case Mark::notConnected:
        painter.setFont(paint.sized(captionSize - 1));
        // The pen is still the secondary ink set for the name.
        painter.drawText(QRectF(markLeft, content.top(), content.right() - markLeft, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Not Connected"));
        break;
    case Mark::spinning:
        // The arc's position is taken from the clock at the time of painting, so it turns only as
        // far as the heading keeps being repainted.
        SpinningArc::paint(painter, QRectF(markLeft, content.center().y() - 4.5, 9, 9), paint.ink.secondary, 1.5,
                           paint.clock.seconds());
        break;
    case Mark::failed:
        ControlPainting::drawSymbol(painter, QStringLiteral("exclamationmark.triangle.fill"),
                                    QRectF(markLeft, content.center().y() - 4.5, 9, 9), QColor(255, 149, 0),
                                    paint.pixelRatio);
        break;
    }
}

void SidebarGroupTitle::paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const {
    painter.setFont(paint.sized(11, QFont::DemiBold));
    painter.setPen(paint.ink.tertiary);
    // Taking 6 off the top moves the centre down by 3, so in a title 28 high the text is centred
    // at 17 instead of 14.
    painter.drawText(rect.adjusted(0, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}
