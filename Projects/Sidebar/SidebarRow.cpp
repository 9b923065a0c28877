/*
 * Draws the sidebar's session rows and worktree rows, and supplies the painting helpers that the
 * project rows share. A SidebarPaint is made from the hosting widget first and then handed to
 * every paint and tooltip call, carrying colours, fonts, the clock and the pixel ratio. A session
 * row computes one layout for both drawing and tooltips, while a worktree row derives its height,
 * text and button from its task, or from the worktree when it has none. Indicators that exist as
 * widgets are rendered into a pixmap and stamped onto the row.
 */
#include "Projects/Sidebar/SidebarRow.h"

#include "TolvaCore/VisibleName.h"
#include "TolvaUI/Agents/AgentMark.h"
#include "TolvaUI/Agents/AgentPresentation.h"
#include "TolvaUI/Controls/ControlPainting.h"
#include "TolvaUI/Controls/QuietIconButton.h"
#include "TolvaUI/Indicators/ActivityIndicators.h"
#include "TolvaUI/Indicators/IndicatorClock.h"
#include "TolvaUI/Style.h"
#include "TolvaUI/Theme/InterfaceStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QWidget>

#include <algorithm>

using ControlPainting::withOpacity;

namespace {

constexpr qreal statusColumn = 16;
constexpr qreal iconSide = 16;
constexpr qreal gap = 7;
// Half an icon's side, so the line runs under the centre of a worktree row's icon when both rows
// have the same left edge.
constexpr qreal guideShift = 8;
constexpr qreal guideBox = 32;
constexpr qreal guideTick = 10;
constexpr qreal trailingSpace = 6;
constexpr qreal buttonSide = 18;
constexpr qreal titleSize = 13;
constexpr qreal subtitleSize = 12;

// An idle agent gets a ring, a working one a spinning arc and the remaining states a glowing dot.
// Without a status the column stays empty but keeps its width.
void paintStatusDot(QPainter& painter, const QRectF& column, const std::optional<AgentStatus>& status,
                    const SidebarPaint& paint) {
    if (!status) return;
    const QPointF centre = column.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (*status) {
    case AgentStatus::idle:
        painter.setPen(QPen(withOpacity(paint.ink.secondary, 0.7), 1));
        painter.setBrush(Qt::NoBrush);
        // The inset of half a point makes room for the pen: an ellipse of 7 with an outline of 1
        // comes out 8 across, the size of the filled dot.
        painter.drawEllipse(centredSquare(centre, 8).adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    case AgentStatus::working:
        SpinningArc::paint(painter, centredSquare(centre, 10), paint.status(AgentStatus::working), 1.7,
                           paint.clock.seconds());
        break;
    case AgentStatus::needsInput:
    case AgentStatus::done:
    case AgentStatus::failed: {
        const QColor colour = paint.status(*status);
        // The glow: the dot's colour at 0.55 fading out over three points past its edge.
        QRadialGradient glow(centre, 4 + 3);
        // The gradient's radius is 7 and the dot's is 4, so 4/7 is exactly the dot's edge, where
        // the fading begins.
        glow.setColorAt(4.0 / 7, withOpacity(colour, 0.55));
        glow.setColorAt(1, withOpacity(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centredSquare(centre, 14));
        // The dot comes after the glow and covers its middle; the other way round the glow would
        // tint it.
        painter.setBrush(colour);
        painter.drawEllipse(centredSquare(centre, 8));
        break;
    }
    }
    painter.restore();
}

// Draws the line that ties a row to the one above it, with a short tick towards the row. With the
// row's centre at 100, a middle row's line runs from 84 to 116 and joins the next one, while any
// other guide stops at the tick, at 100.
void paintGuide(QPainter& painter, const QRectF& rect, SidebarGuide guide, const SidebarPaint& paint) {
    const qreal top = rect.center().y() - guideBox / 2;
    const qreal left = rect.left() + guideShift;
    painter.fillRect(QRectF(left, top, 1, guide == SidebarGuide::middle ? guideBox : guideBox / 2), paint.guide);
    painter.fillRect(QRectF(left, top + guideBox / 2, guideTick, 1), paint.guide);
}

// Builds a SubagentDots only to ask for its size. The empty size for a row without subagents tells
// layout to reserve no space.
QSizeF subagentsSize(const SidebarItem& item, const SidebarPaint& paint) {
    if (item.subagents.empty()) return {};
    const SubagentDots dots(QList(item.subagents.begin(), item.subagents.end()), paint.clock, paint.desktop,
                            paint.style);
    return dots.sizeHint();
}

}  // namespace

// The dark flag and the pixel ratio are read once here, so a value kept past a change of theme or
// screen would be out of date. The guide's colour comes from the widget's own palette, not from
// the ink of its view environment.
SidebarPaint SidebarPaint::of(QWidget& widget, IndicatorClock& clock, Platform::DesktopSettings& desktop) {
    const Ink system = Ink::system(widget.palette().color(QPalette::WindowText));
    return {&widget,       ViewEnvironment::ink(widget),    withOpacity(system.tertiary, 0.6),
            widget.font(), InterfaceStyle::shared(),        clock,
            desktop,       ViewEnvironment::isDark(widget), widget.devicePixelRatioF()};
}

QColor SidebarPaint::status(AgentStatus status) const { return AgentPresentation::color(status, style); }

QFont SidebarPaint::sized(double size, QFont::Weight weight) const {
    return ControlPainting::designFont(font, size, weight);
}

// A finished agent whose result has been seen is shown as idle, and a plain terminal has no status
// at all. Both the dot and its tooltip go through here, so they agree.
std::optional<AgentStatus> shownStatus(const SidebarItem& item) {
    if (!item.agent) return std::nullopt;
    if (item.status == AgentStatus::done && !item.isUnread) return AgentStatus::idle;
    return item.status;
}

QString SidebarRow::label(const SidebarItem& item) {
    return item.subtitle ? item.title + QStringLiteral("  ") + *item.subtitle : item.title;
}

// Places the pieces from left to right, then lets the label fill what remains. With the left edge
// at 0 and an indent of 20, the status column is 20 to 36, the icon 43 to 59, and the label starts
// at 66.
SidebarRow::Layout SidebarRow::layout(const QRectF& rect, const SidebarPaint& paint) const {
    Layout layout;
    const qreal middle = rect.center().y();
    qreal x = rect.left() + std::max<qreal>(indent, 0);
    layout.status = QRectF(x, middle - statusColumn / 2, statusColumn, statusColumn);
    x += statusColumn + gap;
    layout.icon = QRectF(x, middle - iconSide / 2, iconSide, iconSide);
    x += iconSide + gap;
    qreal right = rect.right() - trailingSpace;
    // The dots sit flush with the right edge and push the label back. With the edge at 240 and
    // dots 30 wide, the label ends at 204; without dots it ends at 234.
    if (const QSizeF dots = subagentsSize(item, paint); !dots.isEmpty()) {
        layout.subagents = QRectF(rect.right() - dots.width(), middle - dots.height() / 2, dots.width(), dots.height());
        right = layout.subagents.left() - trailingSpace;
    }
    layout.label = QRectF(x, rect.top(), std::max<qreal>(right - x, 0), rect.height());
    return layout;
}

void SidebarRow::paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint) const {
    const Layout pieces = layout(rect, paint);
    if (indent > 0 && guide) paintGuide(painter, rect, *guide, paint);
    paintStatusDot(painter, pieces.status, shownStatus(item), paint);

    painter.save();
    // The dimming covers the icon alone. The status dot is already drawn, and the text of a
    // sleeping session uses weaker inks instead.
    painter.setOpacity(item.isSleeping ? 0.45 : 1);
    if (item.agent)
        AgentMark::paint(painter, *item.agent, pieces.icon, paint.isDark ? Qt::white : Qt::black, paint.pixelRatio);
    else
        ControlPainting::drawSymbol(painter, QStringLiteral("terminal"), centredSquare(pieces.icon.center(), 11),
                                    paint.ink.secondary, paint.pixelRatio);
    painter.restore();

    // The subtitle gives way first; the title is cut only once no subtitle is left.
    const QFont titleFont = paint.sized(titleSize, item.isUnread ? QFont::DemiBold : QFont::Normal);
    const QFont subtitleFont = paint.sized(subtitleSize);
    const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    const QString title = titleMetrics.elidedText(item.title, Qt::ElideRight, pieces.label.width());
    painter.setFont(titleFont);
    painter.setPen(item.isSleeping ? paint.ink.secondary : paint.ink.primary);
    painter.drawText(pieces.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    // elidedText returns the text unchanged when it fits, so equality means that the title was not
    // cut and may leave room for the subtitle.
    if (item.subtitle && title == item.title) {
        const qreal used = titleMetrics.horizontalAdvance(title);
        const QRectF rest = pieces.label.adjusted(used, 0, 0, 0);
        const QString subtitle =
            subtitleMetrics.elidedText(QStringLiteral("  ") + *item.subtitle, Qt::ElideRight, rest.width());
        painter.setFont(subtitleFont);
        painter.setPen(item.isSleeping ? paint.ink.tertiary : paint.ink.secondary);
        painter.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subtitle);
    }

    if (!pieces.subagents.isEmpty()) {
        SubagentDots dots(QList(item.subagents.begin(), item.subagents.end()), paint.clock, paint.desktop, paint.style,
                          5, 10, paint.host);
        stampWidget(painter, dots, pieces.subagents.topLeft());
    }
}

// Uses the same layout as paint. Over the label it gives the subtitle if there is one and the
// title otherwise, in full even where the row shows them cut.
QString SidebarRow::tooltip(const QPointF& point, const QRectF& rect, const SidebarPaint& paint) const {
    const Layout pieces = layout(rect, paint);
    if (pieces.status.contains(point)) {
        const std::optional<AgentStatus> status = shownStatus(item);
        return status ? AgentPresentation::label(*status) : QString();
    }
    if (pieces.label.contains(point)) return item.subtitle.value_or(item.title);
    if (pieces.subagents.contains(point))
        return SubagentDots::tooltip(QList(item.subagents.begin(), item.subagents.end()), 10);
    return {};
}

// Reduces a group's agents to one mark, ignoring plain terminals. One done and seen beside an idle
// one gives read; if any done agent is unread the result is unread. A single agent that is
// working, failed or waiting for input keeps the group at working.
SidebarTaskProgress taskProgress(const QList<SidebarItem>& items) {
    QList<SidebarItem> agents;
    std::ranges::copy_if(items, std::back_inserter(agents),
                         [](const SidebarItem& item) { return item.agent.has_value(); });
    if (agents.isEmpty()) return SidebarTaskProgress::working;
    const auto finished = [](const SidebarItem& item) {
        return item.status == AgentStatus::idle || item.status == AgentStatus::done;
    };
    if (!std::ranges::all_of(agents, finished)) return SidebarTaskProgress::working;
    const auto done = [](const SidebarItem& item) { return item.status == AgentStatus::done; };
    // Agents that are all idle have finished nothing yet, so they don't earn a check mark.
    if (std::ranges::none_of(agents, done)) return SidebarTaskProgress::working;
    const bool unseen =
        std::ranges::any_of(agents, [&](const SidebarItem& item) { return done(item) && item.isUnread; });
    return unseen ? SidebarTaskProgress::unread : SidebarTaskProgress::read;
}

QString SidebarWorktreeRow::title() const { return task ? task->task.name : worktree.folderName(); }

// Without a task this is the worktree's own detail, if it has one. A task always has a subtitle:
// its branch once it has no state, otherwise a word on how its creation stands.
std::optional<QString> SidebarWorktreeRow::subtitle() const {
    if (!task) {
        const std::optional<QString> detail = worktree.detail();
        return detail ? std::optional(visibleName(*detail)) : std::nullopt;
    }
    if (!task->state) return visibleName(task->task.branch);
    if (task->state->kind == TaskState::Kind::preparing) return QStringLiteral("Preparing…");
    return QStringLiteral("Couldn't create");
}

// Line counts exist only for a task without a pending or failed state. The text starts with two
// spaces that set it off from the subtitle: 12 added and 3 removed gives "  +12 −3", and only 3
// removed gives "  −3".
QString SidebarWorktreeRow::counts() const {
    if (!task || task->state || !task->lines) return {};
    QString text = QStringLiteral("  ");
    if (task->lines->added > 0) text += u'+' + QString::number(task->lines->added);
    if (task->lines->removed > 0)
        text += (task->lines->added > 0 ? QStringLiteral(" ") : QString()) + u'\u2212' +
                QString::number(task->lines->removed);
    return text;
}

QString SidebarWorktreeRow::tooltip() const {
    if (!task) return worktree.branch ? visibleName(*worktree.branch) + u'\n' + worktree.path : worktree.path;
    // Only a failed task replaces the branch and path with its message; one still being prepared
    // shows them already.
    if (task->state && task->state->kind == TaskState::Kind::failed) return task->state->message;
    return visibleName(task->task.branch) + u'\n' + worktree.path;
}

QString SidebarWorktreeRow::accessibleName() const {
    return task ? QStringLiteral("Task ") + task->task.name : QStringLiteral("Worktree ") + worktree.folderName();
}

// The condition has to match hasSecondLine in paint, or a second line would be drawn in a row too
// low for it.
int SidebarWorktreeRow::height() const { return subtitle() || !counts().isEmpty() ? 40 : SidebarRow::height; }

// The empty rectangle of a row without the button is what paint checks to give the text the full
// width.
QRectF SidebarWorktreeRow::newTerminalButton(const QRectF& rect) const {
    if (!offersNewTerminal) return {};
    return QRectF(rect.right() - buttonSide, rect.center().y() - buttonSide / 2, buttonSide, buttonSide);
}

void SidebarWorktreeRow::paint(QPainter& painter, const QRectF& rect, const SidebarPaint& paint, bool isHovering,
                               bool isOverButton) const {
    const QFont titleFont = paint.sized(titleSize, QFont::Medium);
    const QFont subtitleFont = paint.sized(subtitleSize);
    const QFontMetricsF titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    const std::optional<QString> second = subtitle();
    const QString lineCounts = counts();
    const bool hasSecondLine = second || !lineCounts.isEmpty();
    const qreal textHeight = titleMetrics.height() + (hasSecondLine ? 1 + subtitleMetrics.height() : 0);
    const qreal contentHeight = std::max(iconSide, textHeight);
    // The text block is centred as a whole and the icon starts at its top, beside the title. With
    // a title 16 high and a subtitle 15, the block is 16 + 1 + 15 = 32, so in a row of 40 it
    // starts at 4 and the icon covers 4 to 20.
    const qreal top = rect.top() + (rect.height() - contentHeight) / 2;
    const QRectF icon(rect.left(), top, iconSide, iconSide);

    // The line runs from under the icon to 6 past the text block, towards the guides of the rows
    // below.
    if (hasRows)
        painter.fillRect(QRectF(rect.left() + guideShift, top + iconSide, 1, contentHeight - iconSide + 6),
                         paint.guide);

    const bool failed = task && task->state && task->state->kind == TaskState::Kind::failed;
    const bool preparing = task && task->state && task->state->kind == TaskState::Kind::preparing;
    const QRectF glyph = centredSquare(icon.center(), 10);
    // The task's own state wins over the progress of its agents, so a check mark appears only for
    // a task that is neither being prepared nor failed. Everything else falls through to the
    // branch symbol.
    if (preparing) {
        SpinningArc::paint(painter, centredSquare(icon.center(), 9), paint.ink.secondary, 1.6, paint.clock.seconds());
    } else if (failed) {
        ControlPainting::drawSymbol(painter, QStringLiteral("exclamationmark.triangle.fill"), glyph,
                                    paint.status(AgentStatus::failed), paint.pixelRatio);
    } else if (task && progress != SidebarTaskProgress::working) {
        const QColor colour =
            progress == SidebarTaskProgress::unread ? paint.status(AgentStatus::done) : paint.ink.secondary;
        ControlPainting::drawSymbol(painter, QStringLiteral("checkmark.circle.fill"), glyph, colour, paint.pixelRatio);
    } else {
        ControlPainting::drawSymbol(painter, QStringLiteral("arrow.triangle.branch"), glyph, paint.ink.secondary,
                                    paint.pixelRatio);
    }

    const qreal textLeft = icon.right() + gap;
    const QRectF button = newTerminalButton(rect);
    // The text stops at the button even while the button is hidden, so hovering doesn't change
    // where the title is cut.
    const qreal textRight = button.isEmpty() ? rect.right() : button.left();
    const qreal width = std::max<qreal>(textRight - textLeft, 0);
    painter.setFont(titleFont);
    painter.setPen(paint.ink.primary);
    const QRectF titleLine(textLeft, top, width, titleMetrics.height());
    painter.drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleMetrics.elidedText(title(), Qt::ElideRight, width));
    if (hasSecondLine) {
        const QRectF line(textLeft, titleLine.bottom() + 1, width, subtitleMetrics.height());
        // The counts stay whole; the subtitle gives way in its middle.
        const qreal countsWidth = subtitleMetrics.horizontalAdvance(lineCounts);
        const QString shown = subtitleMetrics.elidedText(second.value_or(QString()), Qt::ElideMiddle,
                                                         std::max<qreal>(width - countsWidth, 0));
        painter.setFont(subtitleFont);
        painter.setPen(failed ? paint.status(AgentStatus::failed) : paint.ink.secondary);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        // The counts follow the subtitle as it was cut, not the full one, so they stay right
        // beside it.
        qreal x = line.left() + subtitleMetrics.horizontalAdvance(shown);
        // "  +12 −3": the added count in the done colour, the removed one in the failed colour.
        for (const QString& piece : lineCounts.split(u' ', Qt::KeepEmptyParts)) {
            if (piece.isEmpty()) {
                x += subtitleMetrics.horizontalAdvance(u' ');
                continue;
            }
            painter.setPen(paint.status(piece.front() == u'+' ? AgentStatus::done : AgentStatus::failed));
            painter.drawText(QRectF(x, line.top(), line.right() - x, line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
            x += subtitleMetrics.horizontalAdvance(piece) + subtitleMetrics.horizontalAdvance(u' ');
        }
    }
    if (!button.isEmpty() && isHovering)
        paintSidebarIconButton(painter, button, QStringLiteral("plus"), 0, isOverButton, paint);
}

void paintSidebarIconButton(QPainter& painter, const QRectF& rect, const QString& symbol, qreal rotation,
                            bool isHovered, const SidebarPaint& paint) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The background is filled before the rotation, so only the symbol turns.
    if (isHovered)
        ControlPainting::fillRounded(painter, rect, QuietIconButton::cornerRadius(int(rect.width())),
                                     withOpacity(paint.ink.primary, Style::Quiet::iconHoverFill));
    // With the origin moved to the button's centre, the symbol turns in place and is drawn in a
    // square around zero.
    painter.translate(rect.center());
    painter.rotate(rotation);
    ControlPainting::drawSymbol(painter, symbol, centredSquare({}, 9),
                                isHovered ? paint.ink.primary : paint.ink.secondary, paint.pixelRatio);
    painter.restore();
}

// Resizes the widget it is given to its size hint, so callers pass one made for this single
// drawing.
void stampWidget(QPainter& painter, QWidget& widget, const QPointF& at) {
    // Polishing comes first because the style can change the font and with it the size hint, and
    // this widget has never been shown.
    widget.ensurePolished();
    widget.resize(widget.sizeHint());
    // Drawn apart first: rendering straight into a painter on another widget places it by
    // that widget's window, not by the painter.
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The pixmap takes the target's pixel ratio to stay sharp: a widget of 16 by 16 becomes 32 by
    // 32 pixels at a ratio of 2 but is still drawn 16 wide.
    QPixmap pixmap(widget.size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before anything is rendered into it.
    pixmap.fill(Qt::transparent);
    // Passing only DrawChildren leaves out the window background, so the row shows through around
    // the indicator.
    widget.render(&pixmap, {}, {}, QWidget::DrawChildren);
    painter.drawPixmap(at, pixmap);
}

// A centre of (8, 8) and a side of 10 give a square from (3, 3) to (13, 13). A default point gives
// one around the origin, as the rotated button symbol needs.
QRectF centredSquare(const QPointF& centre, qreal side) {
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}
